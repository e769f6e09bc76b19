#include "GridCells.h"

#include <QHeaderView>
#include <QPalette>
#include <QTableWidget>

namespace {
// Property that tells SetCells how many leading columns are fixed.
constexpr char FixedColumnsProperty[] = "fixedColumns";
} // namespace

QTableWidget *MakeHeaderedGrid(QWidget *parent, const QString &name, const QStringList &headerRow,
                               int rowCount, int fixedColumns, int rowHeight) {
    auto *grid = new QTableWidget(rowCount - 1, static_cast<int>(headerRow.size()), parent);
    grid->setObjectName(name);
    grid->setProperty(FixedColumnsProperty, fixedColumns);
    grid->setHorizontalHeaderLabels(headerRow);
    grid->verticalHeader()->setVisible(false);
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->verticalHeader()->setDefaultSectionSize(rowHeight);
    grid->horizontalHeader()->setHighlightSections(false);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setWordWrap(false);
    for (int row = 1; row < rowCount; ++row)
        for (int col = 0; col < fixedColumns; ++col)
            SetCells(grid, col, row, QString());
    return grid;
}

QString Cells(const QTableWidget *grid, int col, int row) {
    if (row == 0) {
        const QTableWidgetItem *header = grid->horizontalHeaderItem(col);
        return header ? header->text() : QString();
    }
    const QTableWidgetItem *item = grid->item(row - 1, col);
    return item ? item->text() : QString();
}

void SetCells(QTableWidget *grid, int col, int row, const QString &text) {
    if (row == 0) {
        grid->setHorizontalHeaderItem(col, new QTableWidgetItem(text));
        return;
    }
    if (QTableWidgetItem *item = grid->item(row - 1, col)) {
        item->setText(text);
        return;
    }
    auto *item = new QTableWidgetItem(text);
    if (col < grid->property(FixedColumnsProperty).toInt()) {
        item->setFlags(Qt::ItemIsEnabled);
        item->setBackground(grid->palette().brush(QPalette::Button));
    }
    grid->setItem(row - 1, col, item);
}

int GridCol(const QTableWidget *grid) {
    return grid->currentColumn();
}

int GridRow(const QTableWidget *grid) {
    const int row = grid->currentRow();
    return row < 0 ? -1 : row + 1;
}
