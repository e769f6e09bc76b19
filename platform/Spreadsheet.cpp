// The spreadsheet application: shows a filled workbook with the desktop's application for it.
#include "Spreadsheet.h"

#include "SystemActions.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
QStringList &searchPaths() {
    static QStringList folders;
    return folders;
}

// The fallback for a desktop that cannot open the workbook: the first installed program of the list.
void showWithProgramOfTheList(const QString &path) {
    const QString shown = QDir::toNativeSeparators(path);
    for (const QString &name : TSpreadsheetApplication::ProgramNames()) {
        const QString program = QStandardPaths::findExecutable(name, searchPaths());
        if (program.isEmpty())
            continue;
        if (!SystemActions::Current().StartDetached(program, {path}, QFileInfo(path).absolutePath()))
            throw ESpreadsheetError(QStringLiteral("%1 could not be started to show \"%2\"")
                                        .arg(QDir::toNativeSeparators(program), shown));
        return;
    }
    throw ESpreadsheetError(
        QStringLiteral("The desktop could not open \"%1\", and no spreadsheet application "
                       "is installed (looked for %2)")
            .arg(shown, TSpreadsheetApplication::ProgramNames().join(QStringLiteral(", "))));
}
} // namespace

QStringList TSpreadsheetApplication::ProgramNames() {
    return {QStringLiteral("localc"),         QStringLiteral("libreoffice"),
            QStringLiteral("soffice"),        QStringLiteral("gnumeric"),
            QStringLiteral("calligrasheets"), QStringLiteral("onlyoffice-desktopeditors")};
}

void TSpreadsheetApplication::SetSearchPaths(const QStringList &folders) {
    searchPaths() = folders;
}

std::shared_ptr<TSpreadsheetApplication> TSpreadsheetApplication::Create() {
    return std::shared_ptr<TSpreadsheetApplication>(new TSpreadsheetApplication());
}

void TSpreadsheetApplication::OpenWorkbook(const QString &path) {
    workbook = std::make_unique<TWorkbook>(TWorkbook::Open(path));
}

const TWorkbook &TSpreadsheetApplication::ActiveWorkbook() const {
    if (!workbook)
        throw ESpreadsheetError(QStringLiteral("No workbook is open"));
    return *workbook;
}

void TSpreadsheetApplication::SetCell(int row, int column, const QString &text) {
    if (!workbook)
        throw ESpreadsheetError(QStringLiteral("No workbook is open"));
    workbook->SetCell(row, column, text);
}

void TSpreadsheetApplication::ShowWorkbook(const QString &path,
                                           std::function<void(const ESpreadsheetError &)> lateFailure) {
    ActiveWorkbook().SaveAs(path);
    if (!visible)
        return;
    // The opener may answer only when this has long returned, and this application object may be gone.
    const auto openerFailed = [path, lateFailure] {
        try {
            showWithProgramOfTheList(path);
        } catch (const ESpreadsheetError &e) {
            if (lateFailure)
                lateFailure(e);
        }
    };
    if (!SystemActions::Current().OpenDocument(path, openerFailed))
        showWithProgramOfTheList(path);
}
