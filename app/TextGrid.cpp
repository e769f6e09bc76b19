#include "TextGrid.h"

#include <QHeaderView>
#include <QTableWidget>

namespace {
// Row 0 lives in the header where the grid shows one, and the rows of items start with row 1.
bool captionsInHeader(const QTableWidget *grid) {
    return !grid->horizontalHeader()->isHidden();
}

int itemRow(const QTableWidget *grid, int row) {
    return captionsInHeader(grid) ? row - 1 : row;
}

QTableWidgetItem *cellItem(const QTableWidget *grid, int column, int row) {
    if (row == 0 && captionsInHeader(grid))
        return grid->horizontalHeaderItem(column);
    return grid->item(itemRow(grid, row), column);
}
} // namespace

QTableWidget *MakeTextGrid(QWidget *parent, const QString &name, int columns, int rows, int rowHeight,
                           CaptionRow captionRow, GridUse use) {
    const bool header = captionRow == CaptionRow::Stays;
    auto *grid = new QTableWidget(header ? rows - 1 : rows, columns, parent);
    grid->setObjectName(name);
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->verticalHeader()->setDefaultSectionSize(rowHeight);
    grid->setWordWrap(false);
    if (header) {
        grid->horizontalHeader()->setHighlightSections(false);
        for (int column = 0; column < columns; ++column)
            grid->setHorizontalHeaderItem(column, new QTableWidgetItem);
    } else {
        grid->horizontalHeader()->hide();
    }
    grid->setEditTriggers(use == GridUse::Edit
                              ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                    QAbstractItemView::AnyKeyPressed
                              : QAbstractItemView::NoEditTriggers);
    if (use == GridUse::Display) {
        grid->setSelectionMode(QAbstractItemView::NoSelection);
        grid->setFocusPolicy(Qt::NoFocus);
    } else {
        grid->setSelectionMode(QAbstractItemView::SingleSelection);
    }

    const Qt::ItemFlags valueFlags = use == GridUse::Edit
                                         ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable
                                         : Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const QBrush captionBrush = grid->palette().button();
    for (int row = header ? 1 : 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            auto *item = new QTableWidgetItem;
            if (row == 0 || column == 0) {
                item->setFlags(Qt::ItemIsEnabled);
                item->setBackground(captionBrush);
            } else {
                item->setFlags(valueFlags);
            }
            grid->setItem(itemRow(grid, row), column, item);
        }
    }
    // Typing starts on the first value cell, never on a caption.
    if (use == GridUse::Edit && rows > 1 && columns > 1)
        grid->setCurrentCell(itemRow(grid, 1), 1);
    return grid;
}

QString GridCell(const QTableWidget *grid, int column, int row) {
    const QTableWidgetItem *item = cellItem(grid, column, row);
    return item ? item->text() : QString();
}

void SetGridCell(QTableWidget *grid, int column, int row, const QString &text) {
    if (QTableWidgetItem *item = cellItem(grid, column, row))
        item->setText(text);
}

void SetGridRow(QTableWidget *grid, int row, const QStringList &texts) {
    for (int column = 0; column < texts.size(); ++column)
        SetGridCell(grid, column, row, texts[column]);
}

int GridCurrentRow(const QTableWidget *grid) {
    const int row = grid->currentRow();
    if (row < 0)
        return -1;
    return captionsInHeader(grid) ? row + 1 : row;
}
