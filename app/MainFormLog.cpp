// The event log, its popup menu on the "Log" page, and the exception report.
#include "MainFormCode.h"

#include "Dialogs.h"
#include "Regional.h"
#include "RegularFile.h"
#include "SysUtils.h"
#include "TextFile.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextBlock>

namespace {
// The log holds at most this many lines before an addition removes the oldest.
constexpr int LogBound = 1000;
constexpr int SaveEveryLines = 10;
// A longer "Events.txt" keeps its length, up to this much of it. Start-up shows the whole log and every
// tenth entry writes it to disk, so these bound what a log costs: a file larger still has its newest
// lines loaded, and the file itself is set aside whole. The log never holds more than it would load, so
// the file it saves loads whole at the next start, in whichever encoding it is kept.
constexpr int LoadedLinesMax = 10000;
constexpr qint64 LoadedCharactersMax = 2 * 1024 * 1024;

qint64 charactersIn(const QStringList &log) {
    qint64 characters = 0;
    for (const QString &line : log)
        characters += line.size();
    return characters;
}

// Adds a line to a log as the log's bound allows; returns how many of the oldest lines made room for it.
// A long line in place of short ones may take more than one.
int appendBounded(QStringList &log, const QString &line) {
    int removed = 0;
    if (log.size() > LogBound) {
        log.removeFirst();
        ++removed;
    }
    log.append(line);
    for (qint64 characters = charactersIn(log); characters > LoadedCharactersMax && log.size() > 1; ++removed)
        characters -= log.takeFirst().size();
    return removed;
}
} // namespace

bool TForm1::loadEventLog() {
    FaultLog.clear();
    if (!QFileInfo::exists(EventsFilePath()))
        return true;
    TextFileTail events;
    try {
        events = ReadTextFileTail(EventsFilePath(), LoadedLinesMax, LoadedCharactersMax);
    } catch (const EFOpenError &) {
        return false;
    }
    FaultLog = events.lines;
    FaultLogEncoding = events.encoding;
    if (events.olderLinesLeftOut)
        setEventsFileAside();
    return true;
}

void TForm1::setEventsFileAside() {
    // The log's first save would write only the lines it loaded: before that can happen, the whole file
    // takes a name of its own beside it, and the log goes on in a new "Events.txt".
    const QString bound =
        QStringLiteral("(%1 lines or %2 characters)").arg(LoadedLinesMax).arg(LoadedCharactersMax);
    const QString name =
        QStringLiteral("Events-until-%1.txt").arg(Now().toString(QStringLiteral("yyyy-MM-dd-HHmmss")));
    try {
        const QString aside = SetFileAside(EventsFilePath(), name);
        eventsFileNote =
            QStringLiteral("\"%1\" held more than the log loads %2: it is kept whole as \"%3\", and "
                           "the log goes on with its newest %4 lines")
                .arg(EventsFilePath(), bound, aside)
                .arg(FaultLog.size());
    } catch (const EFCreateError &e) {
        eventsFileHeld = true;
        eventsFileNote =
            QStringLiteral("\"%1\" holds more than the log loads %2 and could not be set aside (%3): "
                           "it stays as it is, and this run's log is not saved to it")
                .arg(EventsFilePath(), bound, ExceptionMessage(e));
    }
}

void TForm1::logEventsFileSetAside() {
    if (eventsFileNote.isEmpty())
        return;
    LogEvent(eventsFileNote);
    eventsFileNote.clear();
    // The new "Events.txt" holds the log from the start, not only from its next tenth entry on.
    saveEventLog();
}

QString TForm1::logLine(const QString &text) const {
    // One entry is one line, whatever text from the hub it carries.
    return RegionalDateTime(Now()) + QStringLiteral(" : ") + VisibleControlCharacters(text);
}

void TForm1::LogEvent(const QString &text, bool saveNow, bool clearFirst) {
    if (clearFirst)
        FaultLog.clear();
    addLogLine(logLine(clearFirst ? QStringLiteral("Log Cleared") : text), saveNow);
}

void TForm1::addLogLine(const QString &line, bool saveNow) {
    const int removed = appendBounded(FaultLog, line);
    // A full log keeps its length, so its line count no longer says when a tenth entry has come (it would
    // say never, or, for a loaded log of a round length, always): the entries since the last save are
    // counted instead. Either way a crash loses at most the last nine entries.
    ++entriesSinceSave;
    const bool tenth =
        removed > 0 ? entriesSinceSave >= SaveEveryLines : FaultLog.size() % SaveEveryLines == 0;
    showLog(removed);
    if (saveNow || tenth)
        saveEventLog();
}

void TForm1::saveEventLog() {
    entriesSinceSave = 0;
    if (eventsFileHeld)
        return;
    // Whatever logged the line goes on when "Events.txt" cannot be written (start-up, a reply, a
    // button): the log stays in memory and the next save tries again. A full disk fails every save, so
    // the failure is reported once, and again only after a save has gone through in between.
    try {
        WriteTextFile(EventsFilePath(), FaultLog, FaultLogEncoding);
        eventLogSaveFailed = false;
    } catch (const std::exception &e) {
        if (eventLogSaveFailed)
            return;
        eventLogSaveFailed = true;
        ApplicationEvents1Exception(this, e);
    }
}

void TForm1::showLog(int removed) {
    // The page shows the whole log after every entry. A dead link can add many entries a second, so
    // when the page still holds the log as last shown, only the oldest lines go and the newest comes;
    // after a user's edit (or a refresh that was missed) the whole text is replaced.
    // A page that shows nothing still counts one (empty) block, so the count alone cannot tell it from
    // a page that shows a log of one line: the last line shown must be the log's last but one too.
    // Lines loaded from "Events.txt" keep their characters in the log; on the page each is one line,
    // with its control characters and line separators shown as stand-ins, as a new entry's are.
    QTextDocument *document = Memo2->document();
    const int shownBefore = FaultLog.size() - 1 + removed;
    const bool inStep =
        !document->isModified() && shownBefore > 0 && document->blockCount() == shownBefore &&
        FaultLog.size() >= 2 &&
        document->lastBlock().text() == VisibleControlCharacters(FaultLog.at(FaultLog.size() - 2));
    if (inStep) {
        QTextCursor cursor(document);
        if (removed > 0) {
            cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, removed);
            cursor.removeSelectedText();
        }
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(QLatin1Char('\n') + VisibleControlCharacters(FaultLog.last()));
    } else {
        QStringList shown;
        shown.reserve(FaultLog.size());
        for (const QString &line : FaultLog)
            shown << VisibleControlCharacters(line);
        Memo2->setPlainText(shown.join(QLatin1Char('\n')));
    }
    document->setModified(false);
    Memo2->verticalScrollBar()->setValue(Memo2->verticalScrollBar()->maximum());
}

void TForm1::Clear1Click() {
    // The first line of an error that still repeats goes with the rest, so its next repetition is logged
    // afresh.
    repeatedErrors.clear();
    LogEvent(QStringLiteral("Clear Log"), true, true);
}

void TForm1::Save1Click() {
    const QString proposed =
        SaveTextFileDialogFileName.isEmpty() ? QStringLiteral("Stats") : SaveTextFileDialogFileName;
    const QString path = Dialogs().GetSaveFileName(this, QStringLiteral("Save Statistics"), proposed,
                                                   QStringLiteral("Text (*.txt)"), QStringLiteral("txt"));
    if (path.isEmpty())
        return;
    SaveTextFileDialogFileName = path;
    // The copy ends with the line that says it was saved, and that line joins the log only once the
    // copy is on disk: a copy that could not be written adds nothing but its report.
    const QString saved = logLine(QStringLiteral("Log saved: ") + path);
    QStringList copy = FaultLog;
    appendBounded(copy, saved);
    WriteTextFile(path, copy, FaultLogEncoding);
    addLogLine(saved, false);
}

void TForm1::Print1Click() {
    QPrinter printer;
    if (!Dialogs().ExecPrintDialog(this, &printer))
        return;

    QPainter painter;
    if (!painter.begin(&printer))
        throw Exception(QStringLiteral("The printer could not be opened"));
    QFont font = Memo2->font();
    if (font.pointSizeF() <= 0)
        font.setPointSizeF(8);
    painter.setFont(font);

    // One printed line per memo line, from the top left of the printable area; a line wider than the
    // page wraps, and a new page starts when the next line no longer fits.
    const QRect page = painter.viewport();
    int y = 0;
    for (QTextBlock block = Memo2->document()->begin(); block.isValid(); block = block.next()) {
        const QString line = block.text().isEmpty() ? QStringLiteral(" ") : block.text();
        const QRect needed = painter.boundingRect(QRect(0, 0, page.width(), page.height()),
                                                  Qt::TextWordWrap | Qt::AlignLeft, line);
        if (y > 0 && y + needed.height() > page.height()) {
            printer.newPage();
            y = 0;
        }
        painter.drawText(QRect(0, y, page.width(), needed.height()), Qt::TextWordWrap | Qt::AlignLeft, line);
        y += needed.height();
    }
    if (!painter.end())
        throw Exception(QStringLiteral("The print job could not be finished"));
}

void TForm1::Copy1Click() {
    Memo2->selectAll();
    Memo2->copy();
    QTextCursor cursor = Memo2->textCursor();
    cursor.clearSelection();
    Memo2->setTextCursor(cursor);
}

void TForm1::ApplicationEvents1Exception(QObject *, const std::exception &e) {
    try {
        const QString text = ExceptionClassName(e) + QStringLiteral(" : ") + ExceptionMessage(e);
        LogEvent(QStringLiteral(" - Exception: ") + text);
        Label149->setVisible(true);
        Label149->setText(QStringLiteral("Exception: ") + text);
        if (CheckBox4->isChecked())
            SelectPage(PageControl1, TabSheet7);
    } catch (...) {
        Dialogs().Beep();
    }
}
