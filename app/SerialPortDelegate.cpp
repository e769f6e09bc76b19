#include "SerialPortDelegate.h"

#include "FormWidgets.h"

#include <QFontMetrics>
#include <QPainter>

namespace {
constexpr int TextIndent = 2;
constexpr int RowPadding = 2;
} // namespace

void SerialPortDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const {
    const QString text = index.data(Qt::DisplayRole).toString();
    const bool usb = text.toLower().contains(QLatin1String("usb"));

    painter->save();
    painter->fillRect(option.rect, usb ? Colors::MoneyGreen : Colors::White);
    painter->setPen(usb ? Colors::Maroon : Colors::Black);
    painter->setFont(option.font);
    painter->drawText(option.rect.adjusted(TextIndent, 0, 0, 0),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    painter->restore();
}

// Every entry is one line of text high, whatever it holds.
QSize SerialPortDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const {
    const QFontMetrics metrics(option.font);
    const QString text = index.data(Qt::DisplayRole).toString();
    return {metrics.horizontalAdvance(text) + 2 * TextIndent, metrics.height() + RowPadding};
}
