// "Data" page, sub-page "Contol && Status": the broadcast entries of each port and the broadcast table.
#include "MainFormCode.h"

#include "FormWidgets.h"
#include "TextGrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
constexpr int EntryDigits = 3;
constexpr int GridColumns = 1 + Hub::PortCount;
constexpr int GridRows = 130;
constexpr int GridRowHeight = 20;
constexpr int GridScrollBarRoom = 24;

// Tells the window when the user enters or leaves one of the editor's fields. Moving to another window
// or opening a context menu is no leaving: the user is still in the field when he comes back.
class FocusWatcher : public QObject {
public:
    FocusWatcher(QObject *parent, std::function<void(QObject *)> entered, std::function<void(QObject *)> left)
        : QObject(parent), entered(std::move(entered)), left(std::move(left)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::FocusIn) {
            entered(watched);
        } else if (event->type() == QEvent::FocusOut) {
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                left(watched);
        }
        return false;
    }

private:
    std::function<void(QObject *)> entered, left;
};

QLineEdit *entryEdit(QWidget *parent, const QString &name) {
    QLineEdit *edit = MakeEdit(parent, name, QStringLiteral("0"), 50);
    edit->setMaxLength(EntryDigits);
    edit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("\\d{0,%1}").arg(EntryDigits)), edit));
    return edit;
}
} // namespace

void TForm1::buildBroadcastPage() {
    auto *pageGrid = new QGridLayout(BroadCastControls);
    QLabel **portCaptions[] = {&Label140, &Label141, &Label142, &Label143};
    // The labels of the length and respond-from edits of ports 1 to 4.
    const int lengthLabels[] = {26, 67, 73, 79};
    const int replyerLabels[] = {66, 70, 76, 84};

    for (int port = 1; port <= Hub::PortCount; ++port) {
        const int i = port - 1;
        const int unit = Hub::UnitPort(port);
        BroadcastEditor &e = BroadcastEditors[i];
        *portCaptions[i] = MakeLabel(BroadCastControls, QStringLiteral("Label%1").arg(140 + i),
                                     QStringLiteral("Port%1").arg(port));

        e.group = MakeGroup(BroadCastControls, QStringLiteral("GroupBoxBroadcast%1").arg(port),
                            QStringLiteral("Port %1").arg(port));
        e.secRef = new QComboBox(e.group);
        e.secRef->setObjectName(QStringLiteral("SecRefP%1").arg(port));
        // The user may type over the text; only a text that names an item chooses it.
        e.secRef->setEditable(true);
        e.secRef->setInsertPolicy(QComboBox::NoInsert);
        e.secRef->setCompleter(nullptr);
        for (int k = 0; k < Hub::SecRefCount; ++k)
            e.secRef->addItem(QString::number(k));
        e.secRef->setCurrentIndex(0);
        e.secRef->setFixedWidth(60);
        e.poll = MakeCheck(e.group, QStringLiteral("BroadCastPollP%1").arg(port), QString());
        e.lengthLabel = MakeLabel(e.group, QStringLiteral("Label%1").arg(lengthLabels[i]), QString());
        e.length = entryEdit(e.group, QStringLiteral("BroadCastLengthP%1").arg(port));
        e.replyerLabel = MakeLabel(e.group, QStringLiteral("Label%1").arg(replyerLabels[i]), QString());
        e.replyer = entryEdit(e.group, QStringLiteral("BroadCastReplyerP%1").arg(port));
        e.send = MakeButton(e.group, QStringLiteral("Button%1").arg(12 + i), QStringLiteral("Send"));
        e.lastReplyer = entryEdit(e.group, QStringLiteral("BroadCastLastReplyerP%1").arg(port));
        e.quantityRec = entryEdit(e.group, QStringLiteral("BroadCastQuantityRecP%1").arg(port));
        e.lastReplyer->setReadOnly(true);
        e.quantityRec->setReadOnly(true);
        for (QObject *control : {static_cast<QObject *>(e.poll), static_cast<QObject *>(e.length),
                                 static_cast<QObject *>(e.replyer)})
            SetTag(control, unit);
        relabelBroadcastEditor(port, 0);
        e.lengthLabel->setBuddy(e.length);
        e.replyerLabel->setBuddy(e.replyer);

        auto *groupGrid = new QGridLayout(e.group);
        const QString secRefCaption = QStringLiteral("Secondary Ref");
        // The list's editor takes the focus, and a screen reader names what has the focus.
        e.secRef->lineEdit()->setAccessibleName(secRefCaption);
        groupGrid->addWidget(CaptionFor(e.secRef, secRefCaption), 0, 0);
        groupGrid->addWidget(e.secRef, 0, 1);
        groupGrid->addWidget(e.poll, 1, 0, 1, 2);
        groupGrid->addWidget(e.lengthLabel, 2, 0);
        groupGrid->addWidget(e.length, 2, 1);
        groupGrid->addWidget(e.replyerLabel, 3, 0);
        groupGrid->addWidget(e.replyer, 3, 1);
        groupGrid->addWidget(e.send, 4, 1);
        groupGrid->addWidget(CaptionFor(e.lastReplyer, QStringLiteral("Reply from:")), 5, 0);
        groupGrid->addWidget(e.lastReplyer, 5, 1);
        groupGrid->addWidget(CaptionFor(e.quantityRec, QStringLiteral("Quantity Received:")), 6, 0);
        groupGrid->addWidget(e.quantityRec, 6, 1);

        auto *cell = new QVBoxLayout;
        cell->addWidget(*portCaptions[i]);
        cell->addWidget(e.group);
        pageGrid->addLayout(cell, i / 2, i % 2);

        connect(e.secRef, &QComboBox::currentTextChanged, this,
                [this, port] { Guarded(&TForm1::SecRefP1Change, port); });
        connect(e.length, &QLineEdit::textEdited, this, [&e] { e.lengthTyped = true; });
        connect(e.replyer, &QLineEdit::textEdited, this, [&e] { e.replyerTyped = true; });
        connect(e.poll, &QCheckBox::clicked, this, [&e] { e.pollClicked = true; });
        connect(e.send, &QPushButton::clicked, this,
                [this, port] { Guarded(&TForm1::SendBroadcastEntry, port); });
    }

    // Entering a field locks it against the hub's replies; leaving it unlocks.
    auto *lengthWatcher = new FocusWatcher(
        this, [this](QObject *s) { Guarded(&TForm1::BroadCastLengthP1Enter, s); },
        [this](QObject *s) { Guarded(&TForm1::BroadCastLengthP1Exit, s); });
    auto *replyerWatcher = new FocusWatcher(
        this, [this](QObject *s) { Guarded(&TForm1::BroadCastReplyerP1Enter, s); },
        [this](QObject *s) { Guarded(&TForm1::BroadCastLengthP1Exit, s); });
    auto *pollWatcher = new FocusWatcher(
        this, [this](QObject *s) { Guarded(&TForm1::BroadCastPollP1Enter, s); },
        [this](QObject *s) { Guarded(&TForm1::BroadCastPollP1Exit, s); });
    for (BroadcastEditor &e : BroadcastEditors) {
        e.length->installEventFilter(lengthWatcher);
        e.replyer->installEventFilter(replyerWatcher);
        e.poll->installEventFilter(pollWatcher);
    }

    auto *tableColumn = new QVBoxLayout;
    Button23 = MakeButton(BroadCastControls, QStringLiteral("Button23"), QStringLiteral("Read"));
    StringGrid1 = MakeTextGrid(BroadCastControls, QStringLiteral("StringGrid1"), GridColumns, GridRows,
                               GridRowHeight, CaptionRow::Scrolls, GridUse::Choose);
    StringGrid1->setFixedWidth(GridColumns * StringGrid1->columnWidth(0) + GridScrollBarRoom);
    StringGrid1->setAccessibleName(QStringLiteral("Broadcast table"));
    tableColumn->addWidget(Button23, 0, Qt::AlignLeft);
    tableColumn->addWidget(StringGrid1, 1);
    // The editors keep their natural height at the top; the grid takes the page's height beside them.
    pageGrid->addLayout(tableColumn, 0, 2, 3, 1);
    pageGrid->setRowStretch(2, 1);
    pageGrid->setColumnStretch(3, 1);
    connect(Button23, &QPushButton::clicked, this, [this] { Guarded(&TForm1::Button23Click); });
}
