// "Data" page, sub-page "TableExchange": per port the table choices, the read quantity, the status
// lines, the grid of both tables and "Write Array".
#include "MainFormCode.h"

#include "FormWidgets.h"
#include "Line.h"
#include "TextGrid.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTableWidget>

namespace {
// Over the transmit labels and values, then the receive values and labels.
const QStringList ExchangeGridCaptions = {QStringLiteral("Reg 1"), QStringLiteral("1"), QStringLiteral("2"),
                                          QStringLiteral("Reg 2")};
constexpr int ExchangeGridRows = 1 + Hub::Qty_TExRxMax;
constexpr int ExchangeColumnWidth = 49;
constexpr int ExchangeRowHeight = 24;
constexpr int QuantityEditWidth = 50;
// Room left and right of port 1's controls for the brackets that tie each choice to its grid columns.
constexpr int BracketMargin = 16;
constexpr int BracketReach = 8;
constexpr int BracketWidth = 2;
const QColor Lime(0, 255, 0);

// Keeps the two brackets of port 1 (each a top stroke, a stroke down and a bottom stroke) joined to the
// ends of the transmit choice, the receive choice and the grid's header row, wherever the layout puts
// them.
class ExchangeBrackets : public QObject {
public:
    ExchangeBrackets(QWidget *transmit, QWidget *receive, QTableWidget *grid, TLine *const left[3],
                     TLine *const right[3])
        : QObject(grid), transmit(transmit), receive(receive), grid(grid) {
        std::copy(left, left + 3, this->left);
        std::copy(right, right + 3, this->right);
        for (QWidget *watched : {transmit, receive, static_cast<QWidget *>(grid)})
            watched->installEventFilter(this);
    }

    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Show)
            place();
        return false;
    }

private:
    // A stroke from (x1, y1) to (x2, y2), horizontal or vertical; the box is twice the pen wide since
    // the control draws its stroke in the box's upper (or left) half.
    static void stroke(TLine *line, int x1, int y1, int x2, int y2) {
        const int box = 2 * BracketWidth;
        if (y1 == y2)
            line->setGeometry(std::min(x1, x2), y1 - BracketWidth / 2, std::abs(x2 - x1) + 1, box);
        else
            line->setGeometry(x1 - BracketWidth / 2, std::min(y1, y2), box, std::abs(y2 - y1) + 1);
    }

    void place() {
        const int headerY = grid->y() + grid->horizontalHeader()->height() / 2 + grid->frameWidth();
        const int leftX = transmit->x() - BracketReach;
        const int transmitY = transmit->geometry().center().y();
        stroke(left[0], leftX, transmitY, transmit->x(), transmitY);
        stroke(left[1], leftX, transmitY, leftX, headerY);
        stroke(left[2], leftX, headerY, grid->x(), headerY);

        const int receiveEnd = receive->geometry().right();
        const int gridEnd = grid->geometry().right();
        const int rightX = std::max(receiveEnd, gridEnd) + BracketReach;
        const int receiveY = receive->geometry().center().y();
        stroke(right[0], receiveEnd, receiveY, rightX, receiveY);
        stroke(right[1], rightX, receiveY, rightX, headerY);
        stroke(right[2], gridEnd, headerY, rightX, headerY);
    }

    QWidget *transmit;
    QWidget *receive;
    QTableWidget *grid;
    TLine *left[3] = {};
    TLine *right[3] = {};
};

// A table choice as wide as its grid, so the brackets of port 1 meet both ends; its drop-down is wide
// enough for the longest item.
QComboBox *tableChoice(QWidget *parent, const QString &name, int width) {
    auto *choice = new QComboBox(parent);
    choice->setObjectName(name);
    choice->setPlaceholderText(QStringLiteral("Select Item"));
    choice->setFixedWidth(width);
    int widest = 0;
    for (bool transmit : {true, false})
        for (int mode : {0, 1})
            for (const QString &item : TForm1::TableExchangeItems(transmit, mode))
                widest = std::max(widest, choice->fontMetrics().horizontalAdvance(item));
    choice->view()->setMinimumWidth(widest + 2 * choice->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    return choice;
}
} // namespace

void TForm1::buildTableExchangePage() {
    auto *exchangeRow = new QHBoxLayout(TableExchange);
    QComboBox **transmitChoices[] = {&TabExTxP1, &TabExTxP2, &TabExTxP3, &TabExTxP4};
    QComboBox **receiveChoices[] = {&TabExRxP1, &TabExRxP2, &TabExRxP3, &TabExRxP4};
    QLabel **transmitStatus[] = {&TabExCommessageTxP1, &TabExCommessageTxP2, &TabExCommessageTxP3,
                                 &TabExCommessageTxP4};
    QLabel **receiveStatus[] = {&TabExCommessageRxP1, &TabExCommessageRxP2, &TabExCommessageRxP3,
                                &TabExCommessageRxP4};
    QLabel **transmitContent[] = {&Label24, &Label74, &Label77, &Label80};
    const char *transmitContentNames[] = {"Label24", "Label74", "Label77", "Label80"};
    QLabel **receiveContent[] = {&Label103, &Label104, &Label105, &Label106};
    QLineEdit **quantities[] = {&Edit27, &Edit28, &Edit29, &Edit30};
    QPushButton **writeArrays[] = {&Button16, &Button9, &Button10, &Button11};
    const char *writeArrayNames[] = {"Button16", "Button9", "Button10", "Button11"};
    void (TForm1::*writeArrayClicks[])() = {&TForm1::Button16Click, &TForm1::Button9Click,
                                            &TForm1::Button10Click, &TForm1::Button11Click};
    QTableWidget **grids[] = {&StringGridTExTxP1, &StringGridTExTxP2, &StringGridTExTxP3, &StringGridTExTxP4};

    QGroupBox *port1Group = nullptr;
    for (int port = 1; port <= Hub::PortCount; ++port) {
        const int i = port - 1;
        auto *group = MakeGroup(TableExchange, QStringLiteral("GroupBoxTEx%1").arg(port),
                                QStringLiteral("Port %1").arg(port));
        if (port == 1)
            port1Group = group;
        auto *column = new QGridLayout(group);
        column->setContentsMargins(BracketMargin, 6, BracketMargin, 6);

        *grids[i] = MakeTextGrid(group, QStringLiteral("StringGridTExTxP%1").arg(port),
                                 static_cast<int>(ExchangeGridCaptions.size()), ExchangeGridRows,
                                 ExchangeRowHeight, CaptionRow::Stays, GridUse::Choose);
        QTableWidget *grid = *grids[i];
        SetGridRow(grid, 0, ExchangeGridCaptions);
        grid->setAccessibleName(QStringLiteral("Port %1 exchanged tables").arg(port));
        grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        // The label columns are widened when the font would cut their first row, "4131[0]" at most.
        const int labelWidth = std::max(ExchangeColumnWidth,
                                        grid->fontMetrics().horizontalAdvance(QStringLiteral("4131[0]")) +
                                            2 * grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 4);
        for (int col = 0; col < grid->columnCount(); ++col)
            grid->setColumnWidth(col, col == 0 || col == 3 ? labelWidth : ExchangeColumnWidth);
        grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        const int gridWidth = 2 * labelWidth + 2 * ExchangeColumnWidth +
                              grid->verticalScrollBar()->sizeHint().width() + 2 * grid->frameWidth();
        grid->setFixedWidth(gridWidth);

        *transmitChoices[i] = tableChoice(group, QStringLiteral("TabExTxP%1").arg(port), gridWidth);
        *receiveChoices[i] = tableChoice(group, QStringLiteral("TabExRxP%1").arg(port), gridWidth);
        // The page shows no caption over the choices; the brackets tie them to the grid's columns.
        UnshownCaptionFor(*transmitChoices[i], QStringLiteral("Port %1 transmit table").arg(port));
        UnshownCaptionFor(*receiveChoices[i], QStringLiteral("Port %1 receive table").arg(port));
        *transmitContent[i] =
            MakeLabel(group, QString::fromLatin1(transmitContentNames[i]), QStringLiteral("Message Content"));
        *receiveContent[i] =
            MakeLabel(group, QStringLiteral("Label%1").arg(102 + port), QStringLiteral("Message Content"));
        *transmitStatus[i] = MakeLabel(group, QStringLiteral("TabExCommessageTxP%1").arg(port),
                                       QStringLiteral("Communications Status"));
        *receiveStatus[i] = MakeLabel(group, QStringLiteral("TabExCommessageRxP%1").arg(port),
                                      QStringLiteral("Communications Status"));
        *quantities[i] =
            MakeEdit(group, QStringLiteral("Edit%1").arg(27 + i), QStringLiteral("0"), QuantityEditWidth);
        *writeArrays[i] =
            MakeButton(group, QString::fromLatin1(writeArrayNames[i]), QStringLiteral("Write Array"));
        (*writeArrays[i])->setEnabled(false);

        auto *quantityRow = new QHBoxLayout;
        quantityRow->addWidget(CaptionFor(*quantities[i], QStringLiteral("Quantity:")));
        quantityRow->addWidget(*quantities[i]);
        quantityRow->addStretch();
        quantityRow->addWidget(*writeArrays[i]);

        int row = 0;
        column->addWidget(*transmitChoices[i], row++, 0);
        column->addWidget(*transmitContent[i], row++, 0);
        column->addWidget(*transmitStatus[i], row++, 0);
        column->addWidget(*receiveChoices[i], row++, 0);
        column->addWidget(*receiveContent[i], row++, 0);
        column->addWidget(*receiveStatus[i], row++, 0);
        column->addLayout(quantityRow, row++, 0);
        column->addWidget(grid, row, 0);
        column->setRowStretch(row, 1);
        exchangeRow->addWidget(group);

        QComboBox *transmit = *transmitChoices[i];
        connect(transmit, &QComboBox::currentIndexChanged, this,
                [this, port] { Guarded(&TForm1::TabExTxChange, port); });
        connect(*writeArrays[i], &QPushButton::clicked, this,
                [this, click = writeArrayClicks[i]] { Guarded(click); });
    }
    exchangeRow->addStretch();

    TLine **lines[] = {&Line1, &Line2, &Line3, &Line4, &Line5, &Line6};
    for (int n = 1; n <= 6; ++n) {
        auto *line = new TLine(port1Group);
        line->setObjectName(QStringLiteral("Line%1").arg(n));
        line->SetLineColourOff(Lime);
        line->SetLineWidth(BracketWidth);
        *lines[n - 1] = line;
    }
    for (TLine *down : {Line5, Line6})
        down->SetDirection(drUpDown);
    TLine *const left[3] = {Line2, Line5, Line4};
    TLine *const right[3] = {Line1, Line6, Line3};
    new ExchangeBrackets(TabExTxP1, TabExRxP1, StringGridTExTxP1, left, right);
}
