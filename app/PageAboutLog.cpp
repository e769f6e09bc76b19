// The "About" page (version, settings path, the web link) and the "Log" page (the event log with its
// popup menu).
#include "MainFormCode.h"

#include "FormWidgets.h"

#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {
const QString WebAddress = QStringLiteral("https://example.org/");

// The picture of the "About" page: the unit's face, drawn rather than shipped.
QPixmap aboutPicture() {
    QPixmap picture(220, 90);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0, 0, 128));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(2, 2, 216, 86), 10, 10);
    painter.setPen(Qt::white);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(28);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRectF(0, 8, 220, 44), Qt::AlignCenter, QStringLiteral("VORELIX"));
    // The four ports and the network socket along the bottom edge.
    for (int i = 0; i < 5; ++i) {
        painter.setBrush(i == 4 ? QColor(255, 200, 0) : QColor(0, 200, 0));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QRectF(40 + i * 30, 60, 12, 12));
    }
    return picture;
}
} // namespace

void TForm1::buildAboutPage() {
    auto *column = new QVBoxLayout(TabSheet6);
    auto *title = MakeLabel(TabSheet6, QStringLiteral("Label61"), QStringLiteral("Vorelix Interface"));
    QFont titleFont = title->font();
    titleFont.setPixelSize(20);
    titleFont.setBold(true);
    title->setFont(titleFont);
    SetFontColor(title, Colors::Navy);
    Label60 = MakeLabel(TabSheet6, QStringLiteral("Label60"), QStringLiteral("Version: "));
    Label85 = MakeLabel(TabSheet6, QStringLiteral("Label85"), QStringLiteral("Using Settings in: "));
    Label85->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The settings path is shown whole, however deep its folders: a long one goes on after a "/".
    Label85->setWordWrap(true);
    // The web link, as a picture and as the address.
    Image1 = MakeLabel(TabSheet6, QStringLiteral("Image1"), QString());
    Image1->setPixmap(aboutPicture());
    Label52 = MakeLabel(TabSheet6, QStringLiteral("Label52"), WebAddress);
    QFont linkFont = Label52->font();
    linkFont.setUnderline(true);
    Label52->setFont(linkFont);
    SetFontColor(Label52, QColor(0, 0, 255));
    column->addWidget(title);
    column->addWidget(Label60);
    column->addWidget(Label85);
    column->addWidget(Image1, 0, Qt::AlignLeft);
    column->addWidget(Label52, 0, Qt::AlignLeft);
    column->addStretch();
}

void TForm1::buildLogPage() {
    auto *column = new QVBoxLayout(TabSheet4);
    column->setContentsMargins(0, 0, 0, 0);
    Memo2 = new QPlainTextEdit(TabSheet4);
    Memo2->setObjectName(QStringLiteral("Memo2"));
    Memo2->setAccessibleName(QStringLiteral("Event log"));
    Memo2->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The log is rewritten after every entry; an undo history of that would only grow.
    Memo2->setUndoRedoEnabled(false);
    Memo2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo2->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    column->addWidget(Memo2);

    PopupMenuLog = new QMenu(Memo2);
    PopupMenuLog->setObjectName(QStringLiteral("PopupMenuLog"));
    Clear1 = PopupMenuLog->addAction(QStringLiteral("Clear"));
    Clear1->setObjectName(QStringLiteral("Clear1"));
    Save1 = PopupMenuLog->addAction(QStringLiteral("Save"));
    Save1->setObjectName(QStringLiteral("Save1"));
    Print1 = PopupMenuLog->addAction(QStringLiteral("Print"));
    Print1->setObjectName(QStringLiteral("Print1"));
    Copy1 = PopupMenuLog->addAction(QStringLiteral("Copy"));
    Copy1->setObjectName(QStringLiteral("Copy1"));
    Memo2->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Memo2, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupMenuLog->exec(Memo2->mapToGlobal(pos)); });
}
