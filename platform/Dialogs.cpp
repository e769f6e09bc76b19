/*
 * Implements the dialog service twice: QtDialogs shows real Qt dialogs, and ScriptedDialogs
 * records each call and answers from queues filled beforehand. Dialogs() hands out whatever
 * SetDialogService installed and otherwise falls back to one shared QtDialogs made on first use.
 * QtFileFilter turns Windows-style "|" filters into Qt's ";;" form for the real file dialogs; the
 * scripted file dialogs ignore filter and suffix entirely.
 */
#include "Dialogs.h"

#include <QDialog>

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>

namespace {

// The file chosen in a file dialog of the given kind; empty when the user cancels. The program's save
// dialogs replace an existing file without asking.
QString chooseFile(QWidget *parent, const QString &title, const QString &initialPath, const QString &filter,
                   const QString &defaultSuffix, QFileDialog::AcceptMode mode) {
    // The filter is converted here, so callers may pass either the Windows "|" form or Qt's own.
    QFileDialog dialog(parent, title, initialPath, QtFileFilter(filter));
    dialog.setAcceptMode(mode);
    // AnyFile lets the open dialog accept a typed name whether or not that file exists.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(defaultSuffix);
    // Without this option Qt would ask before replacing an existing file.
    if (mode == QFileDialog::AcceptSave)
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    // Cancelling, or accepting with nothing selected, gives an empty string; otherwise the first
    // selected path is returned.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

class QtDialogs : public DialogService {
public:
    void ShowMessage(QWidget *parent, const QString &title, const QString &text, MsgIcon icon) override {
        QMessageBox box(messageIcon(icon), title, text, QMessageBox::Ok, parent);
        // Plain text keeps characters such as "<" in a message from being taken as markup.
        box.setTextFormat(Qt::PlainText);
        box.exec();
    }

    bool AskYesNo(QWidget *parent, const QString &title, const QString &text) override {
        QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
        box.setTextFormat(Qt::PlainText);
        // The one question is the factory reset's; a stray Enter must not confirm it.
        box.setDefaultButton(QMessageBox::No);
        return box.exec() == QMessageBox::Yes;
    }

    bool InputQuery(QWidget *parent, const QString &title, const QString &prompt, QString &value) override {
        QInputDialog dialog(parent);
        dialog.setInputMode(QInputDialog::TextInput);
        dialog.setWindowTitle(title);
        dialog.setLabelText(prompt);
        // The dialog has no setting for its prompt's format; its one label is the prompt.
        if (auto *label = dialog.findChild<QLabel *>(QString(), Qt::FindDirectChildrenOnly))
            label->setTextFormat(Qt::PlainText);
        dialog.setTextValue(value);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        // The value changes only on acceptance, so a cancelled query leaves the caller's text as
        // it was.
        value = dialog.textValue();
        return true;
    }

    QString GetOpenFileName(QWidget *parent, const QString &title, const QString &initialPath,
                            const QString &filter, const QString &defaultSuffix) override {
        return chooseFile(parent, title, initialPath, filter, defaultSuffix, QFileDialog::AcceptOpen);
    }

    QString GetSaveFileName(QWidget *parent, const QString &title, const QString &initialPath,
                            const QString &filter, const QString &defaultSuffix) override {
        return chooseFile(parent, title, initialPath, filter, defaultSuffix, QFileDialog::AcceptSave);
    }

    bool ExecPrintDialog(QWidget *parent, QPrinter *printer) override {
        // A null printer is refused without showing a dialog.
        if (!printer)
            return false;
        QPrintDialog dialog(printer, parent);
        return dialog.exec() == QDialog::Accepted;
    }

    void Beep() override { QApplication::beep(); }

    // A null dialog counts as rejected and nothing is shown.
    int ExecModal(QDialog *dialog) override { return dialog ? dialog->exec() : QDialog::Rejected; }

private:
    static QMessageBox::Icon messageIcon(MsgIcon icon) {
        switch (icon) {
        case MsgIcon::Error:
            return QMessageBox::Critical;
        case MsgIcon::Warning:
            return QMessageBox::Warning;
        case MsgIcon::Question:
            return QMessageBox::Question;
        case MsgIcon::Information:
            break;
        }
        // Information, and any value outside the enum, ends up with the information icon.
        return QMessageBox::Information;
    }
};

QtDialogs &realDialogs() {
    // A function-local static, built on the first call and shared by every later one.
    static QtDialogs service;
    return service;
}

// Null while the real dialogs are in use; the service pointed to is not owned here.
DialogService *installed = nullptr;

template <typename T> T takeFirst(QList<T> &queue, const T &whenEmpty) {
    // An exhausted queue gives the caller's cancel value instead of failing.
    return queue.isEmpty() ? whenEmpty : queue.takeFirst();
}

} // namespace

QString QtFileFilter(const QString &filter) {
    if (!filter.contains(QLatin1Char('|')))
        return filter;
    // Parts come in description/pattern pairs, and a trailing odd part has no pattern and is
    // dropped: "Text|*.txt;*.log|All|*.*" gives "Text (*.txt *.log);;All (*)".
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts.at(i + 1);
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        // "*.*" means every file on Windows; Qt's "*.*" would skip names without a dot.
        patterns.replace(QLatin1String("*.*"), QLatin1String("*"));
        // simplified collapses any run of blanks left by the ";" replacement; the description is
        // trimmed.
        filters.append(QStringLiteral("%1 (%2)").arg(parts.at(i).trimmed(), patterns.simplified()));
    }
    return filters.join(QLatin1String(";;"));
}

DialogService &Dialogs() {
    return installed ? *installed : realDialogs();
}

void SetDialogService(DialogService *service) {
    installed = service;
}

int ScriptedDialogs::Count(const QString &kind) const {
    int count = 0;
    // Kinds are compared exactly, so "Message" would count nothing; the recorded kinds are the
    // lowercase names set below.
    for (const Call &call : calls) {
        if (call.kind == kind)
            ++count;
    }
    return count;
}

void ScriptedDialogs::ShowMessage(QWidget *, const QString &title, const QString &text, MsgIcon icon) {
    calls.append(Call{QStringLiteral("message"), title, text, icon});
}

bool ScriptedDialogs::AskYesNo(QWidget *, const QString &title, const QString &text) {
    calls.append(Call{QStringLiteral("yesno"), title, text, MsgIcon::Question});
    // Each call is recorded before its answer is taken, so a question left unanswered still shows
    // in calls.
    return takeFirst(yesNoAnswers, false);
}

bool ScriptedDialogs::InputQuery(QWidget *, const QString &title, const QString &prompt, QString &value) {
    calls.append(Call{QStringLiteral("input"), title, prompt, MsgIcon::Question});
    const QString answer = takeFirst(inputAnswers, QString());
    // A null entry, or an exhausted queue, cancels and leaves value untouched; an empty but
    // non-null entry is accepted and clears it.
    if (answer.isNull())
        return false;
    value = answer;
    return true;
}

QString ScriptedDialogs::GetOpenFileName(QWidget *, const QString &title, const QString &initialPath,
                                         const QString &, const QString &) {
    // The initial path is recorded in the call's text field; filter and suffix are not kept.
    calls.append(Call{QStringLiteral("open"), title, initialPath, MsgIcon::Information});
    return takeFirst(openFileAnswers, QString());
}

QString ScriptedDialogs::GetSaveFileName(QWidget *, const QString &title, const QString &initialPath,
                                         const QString &, const QString &) {
    calls.append(Call{QStringLiteral("save"), title, initialPath, MsgIcon::Information});
    return takeFirst(saveFileAnswers, QString());
}

bool ScriptedDialogs::ExecPrintDialog(QWidget *, QPrinter *printer) {
    // The answer is taken before recording so the call can hold the PDF path; with a path and a
    // printer, the printer is set to write a PDF file there.
    const QString pdfPath = takeFirst(printToPdfAnswers, QString());
    calls.append(Call{QStringLiteral("print"), QString(), pdfPath, MsgIcon::Information});
    if (pdfPath.isEmpty() || !printer)
        return false;
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(pdfPath);
    return true;
}

void ScriptedDialogs::Beep() {
    calls.append(Call{QStringLiteral("beep"), QString(), QString(), MsgIcon::Information});
}

int ScriptedDialogs::ExecModal(QDialog *dialog) {
    // The dialog's window title is recorded; a null dialog or an empty script list rejects without
    // running anything, else the next script is used up and its return value is the result.
    calls.append(Call{QStringLiteral("modal"), dialog ? dialog->windowTitle() : QString(), QString(),
                      MsgIcon::Information});
    if (modalScripts.isEmpty() || !dialog)
        return QDialog::Rejected;
    return modalScripts.takeFirst()(dialog);
}
