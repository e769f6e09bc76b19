// The spreadsheet application: shows a filled workbook with the desktop's application for it.
#include "Spreadsheet.h"

#include "Excerpt.h"
#include "SystemActions.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

namespace {
QStringList &searchPaths() {
    static QStringList folders;
    return folders;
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

void TSpreadsheetApplication::ShowWorkbook(const QString &path) {
    ActiveWorkbook().SaveAs(path);
    if (!visible)
        return;
    SystemActions &system = SystemActions::Current();
    if (system.OpenWithDefaultApplication(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath())))
        return;
    const QString shown = Excerpt(QDir::toNativeSeparators(path));
    for (const QString &name : ProgramNames()) {
        const QString program = QStandardPaths::findExecutable(name, searchPaths());
        if (program.isEmpty())
            continue;
        if (!system.StartDetached(program, {path}, QFileInfo(path).absolutePath()))
            throw ESpreadsheetError(QStringLiteral("%1 could not be started to show \"%2\"")
                                        .arg(Excerpt(QDir::toNativeSeparators(program)), shown));
        return;
    }
    throw ESpreadsheetError(
        QStringLiteral("The desktop could not open \"%1\", and no spreadsheet application "
                       "is installed (looked for %2)")
            .arg(shown, ProgramNames().join(QStringLiteral(", "))));
}
