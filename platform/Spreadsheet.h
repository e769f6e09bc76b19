#pragma once

#include "Workbook.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

// The spreadsheet application, as the export drives it: a new application object per export opens a
// workbook, has its active sheet's cells written and shows the result to the user, who keeps, prints or
// discards it. Showing saves the filled workbook as a file of its own and opens that, through the system
// actions (so tests never start anything), with the application the desktop has for .xlsx files; only
// when the desktop cannot open it, at once or by a later answer of its opener, does the first installed
// program of ProgramNames() show it.
class TSpreadsheetApplication {
public:
    static std::shared_ptr<TSpreadsheetApplication> Create();
    // The programs looked for when the desktop cannot open a workbook, in order of preference.
    static QStringList ProgramNames();
    // Folders searched for them; empty (the default) means the system's search path. Tests point it
    // at folders of their own.
    static void SetSearchPaths(const QStringList &folders);

    bool Visible() const { return visible; }
    void SetVisible(bool value) { visible = value; }

    // Workbooks.Open: the opened workbook becomes the active one.
    void OpenWorkbook(const QString &path);
    const TWorkbook &ActiveWorkbook() const;

    // ActiveSheet.Cells[row, column] := text.
    void SetCell(int row, int column, const QString &text);

    // Saves the active workbook as `path` and, while the application is visible, opens it there; raises
    // ESpreadsheetError when nothing could show it (the file stays saved). When the desktop's opener
    // fails only later, the fallback runs then, and its failure goes to `lateFailure`.
    void ShowWorkbook(const QString &path, std::function<void(const ESpreadsheetError &)> lateFailure = {});

private:
    TSpreadsheetApplication() = default;

    bool visible = false;
    std::unique_ptr<TWorkbook> workbook;
};
