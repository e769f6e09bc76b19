#pragma once

#include "SysUtils.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <memory>

// The spreadsheet application could not do what it was asked: there is none, or a workbook could not be
// opened, written to or saved.
class ESpreadsheetError : public Exception {
public:
    using Exception::Exception;
    QString ClassName() const override { return QStringLiteral("ESpreadsheetError"); }
};

// An Office Open XML workbook (.xlsx) in memory: the parts of its zip container as read, and the cells
// written to its active sheet since. Saving merges those cells into the sheet as text (inline strings),
// so a text that looks like a formula stays a text; every other part is written back byte for byte.
class TWorkbook {
public:
    // Reads the workbook; raises ESpreadsheetError when the file is missing, no zip or no workbook.
    static TWorkbook Open(const QString &path);

    QString FileName() const { return fileName; }
    QString ActiveSheetName() const { return activeSheetName; }

    // Cells[row, column] := text, both 1-based; raises ESpreadsheetError outside the sheet's grid.
    void SetCell(int row, int column, const QString &text);
    // What SetCell put into the cell, or a null text.
    QString Cell(int row, int column) const;

    // Writes the workbook under a new name; the file it was opened from is never replaced.
    void SaveAs(const QString &path) const;

    // "AE13" for row 13, column 31.
    static QString CellReference(int row, int column);

private:
    struct Part {
        QString name;
        QByteArray data;
    };
    QByteArray mergedSheet() const;

    QString fileName;
    QList<Part> parts; // in container order
    QString workbookPart;
    int activeSheetPart = -1;
    QString activeSheetName;
    QMap<QPair<int, int>, QString> cells; // (row, column) -> text
};

// A workbook made from scratch: one sheet of text cells in a few styles, column widths, and a print area
// that fits one portrait page. Used for the template that the export fills.
struct SheetDesign {
    enum Style { Plain, Title, Heading, Label, Value, Note };
    struct Cell {
        int row;
        int column;
        QString text;
        Style style;
    };
    QString sheetName = QStringLiteral("Sheet1");
    QList<Cell> cells;
    double defaultColumnWidth = 3.0; // in characters
    QMap<int, double> columnWidths;  // column -> width
    int lastRow = 1, lastColumn = 1; // the print area runs from A1 to here
    bool landscape = false;
};
// Writes the design as a new workbook; raises ESpreadsheetError when the file cannot be written.
void WriteWorkbook(const QString &path, const SheetDesign &design);

// The spreadsheet application, as the export drives it: a new application object per export opens a
// workbook, has its active sheet's cells written and shows the result to the user, who keeps, prints or
// discards it. Showing saves the filled workbook as a file of its own and opens that, through the system
// actions (so tests never start anything), with the application the desktop has for .xlsx files; only
// when the desktop cannot open it does the first installed program of ProgramNames() show it.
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
    bool HasWorkbook() const { return workbook != nullptr; }
    const TWorkbook &ActiveWorkbook() const;

    // ActiveSheet.Cells[row, column] := text.
    void SetCell(int row, int column, const QString &text);

    // Saves the active workbook as `path` and, while the application is visible, opens it there; raises
    // ESpreadsheetError when nothing could show it (the file stays saved).
    void ShowWorkbook(const QString &path);

private:
    TSpreadsheetApplication() = default;

    bool visible = false;
    std::unique_ptr<TWorkbook> workbook;
};
