#pragma once

#include "XlsxPackage.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

class QXmlStreamWriter;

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
    QByteArray mergedSheet() const;

    QString fileName;
    QList<Xlsx::Part> parts; // in container order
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

// A cell holding `text` as an inline string, in the given cell format (none when empty); characters that
// XML cannot carry become U+FFFD, and blanks at either end are kept.
void WriteInlineStringCell(QXmlStreamWriter &writer, int row, int column, const QString &text,
                           const QString &style);
// "AE" for column 31.
QString ColumnName(int column);
