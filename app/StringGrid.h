#pragma once

#include <QString>

class QTableWidget;
class QWidget;

// A table of text cells addressed as (column, row) like the program's register grids: the first rows
// and columns may be fixed captions, drawn like buttons and never editable, and they count in the
// addressing, so row 1 is the first row of values.
QTableWidget *MakeStringGrid(QWidget *parent, const QString &name, int columns, int rows, int fixedColumns,
                             int fixedRows, bool editable);
QString GridCell(const QTableWidget *grid, int column, int row);
void SetGridCell(QTableWidget *grid, int column, int row, const QString &text);
