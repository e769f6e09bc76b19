#pragma once

#include <QString>
#include <QStringList>

class QTableWidget;
class QWidget;

// A string grid in the manner of the hub's documents: cells are addressed by column and row, row 0 is
// the fixed header row (shown as the table's header, so it stays in sight while the rows scroll) and
// the first `fixedColumns` columns are shaded and cannot be chosen. The user cannot edit any cell.
QTableWidget *MakeStringGrid(QWidget *parent, const QString &name, const QStringList &headerRow, int rowCount,
                             int fixedColumns, int rowHeight);

// Text of cell (col, row); row 0 is the header row. A cell never written reads empty.
QString Cells(const QTableWidget *grid, int col, int row);
void SetCells(QTableWidget *grid, int col, int row, const QString &text);

// The grid's current cell in the same numbering, or -1 when there is none.
int GridCol(const QTableWidget *grid);
int GridRow(const QTableWidget *grid);
