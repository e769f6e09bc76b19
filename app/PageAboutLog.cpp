// The "About" page (version, settings path) and the "Log" page (the event log with its popup menu).
#include "MainFormCode.h"

#include "FormWidgets.h"

#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QVBoxLayout>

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
    column->addWidget(title);
    column->addWidget(Label60);
    column->addWidget(Label85);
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
