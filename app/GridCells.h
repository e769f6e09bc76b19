#pragma once

#include <QString>
#include <QStringList>

class QTableWidget;
class QWidget;

// A read-only string grid whose fixed row stays in sight: cells are addressed by column and row as in
// StringGrid.h, but row 0 is the table's header, so it does not scroll away with long tables, and the
// first `fixedColumns` columns are shaded and cannot be chosen.
QTableWidget *MakeHeaderedGrid(QWidget *parent, const QString &name, const QStringList &headerRow,
                               int rowCount, int fixedColumns, int rowHeight);

// Text of cell (col, row); row 0 is the header row. A cell never written reads empty.
QString Cells(const QTableWidget *grid, int col, int row);
void SetCells(QTableWidget *grid, int col, int row, const QString &text);

// The grid's current cell in the same numbering, or -1 when there is none.
int GridCol(const QTableWidget *grid);
int GridRow(const QTableWidget *grid);
