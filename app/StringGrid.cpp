#include "StringGrid.h"

#include <QHeaderView>
#include <QTableWidget>

namespace {
constexpr int RowHeight = 20;
}

QTableWidget *MakeStringGrid(QWidget *parent, const QString &name, int columns, int rows, int fixedColumns,
                             int fixedRows, bool editable) {
    auto *grid = new QTableWidget(rows, columns, parent);
    grid->setObjectName(name);
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(RowHeight);
    grid->setEditTriggers(editable ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                         QAbstractItemView::AnyKeyPressed
                                   : QAbstractItemView::NoEditTriggers);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    const QBrush fixedBrush = grid->palette().button();
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            auto *item = new QTableWidgetItem;
            if (row < fixedRows || column < fixedColumns) {
                item->setFlags(Qt::ItemIsEnabled);
                item->setBackground(fixedBrush);
            } else {
                item->setFlags(editable ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable
                                        : Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            }
            grid->setItem(row, column, item);
        }
    }
    // Typing starts on the first value cell, never on a caption.
    if (editable && rows > fixedRows && columns > fixedColumns)
        grid->setCurrentCell(fixedRows, fixedColumns);
    return grid;
}

QString GridCell(const QTableWidget *grid, int column, int row) {
    const QTableWidgetItem *item = grid->item(row, column);
    return item ? item->text() : QString();
}

void SetGridCell(QTableWidget *grid, int column, int row, const QString &text) {
    if (QTableWidgetItem *item = grid->item(row, column))
        item->setText(text);
}
