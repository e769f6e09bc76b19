#pragma once

#include <QStyledItemDelegate>

// Draws the entries of the serial-port list: USB adapters stand out in maroon on money green, other
// ports are black on white. A selected entry looks like any other, so the colours always tell the kind.
class SerialPortDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
