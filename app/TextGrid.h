#pragma once

#include <QString>
#include <QStringList>

class QTableWidget;
class QWidget;

// A table of text cells addressed as (column, row), the way the program's register grids are: row 0
// and column 0 hold captions, shaded and never editable or chosen, and row 1 is the first row of values.

// Where the caption row stands.
enum class CaptionRow {
    Scrolls, // a row of cells that scrolls away with the values
    Stays,   // the table's header, in sight however far a long table scrolls
};

// What the user does with the value cells.
enum class GridUse {
    Display, // only reads them: the grid takes no focus and nothing can be chosen
    Choose,  // moves to a cell and chooses it
    Edit,    // types values into them
};

// `rows` counts the caption row.
QTableWidget *MakeTextGrid(QWidget *parent, const QString &name, int columns, int rows, int rowHeight,
                           CaptionRow captionRow, GridUse use);

// A cell outside the grid reads empty and takes no text.
QString GridCell(const QTableWidget *grid, int column, int row);
void SetGridCell(QTableWidget *grid, int column, int row, const QString &text);
// The texts of one row, from column 0 on.
void SetGridRow(QTableWidget *grid, int row, const QStringList &texts);

// The current cell's row in the same numbering, or -1 when there is none. Columns are numbered as the
// table numbers them, so its currentColumn() needs no counterpart.
int GridCurrentRow(const QTableWidget *grid);
