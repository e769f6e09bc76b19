#include "WriteData.h"

#include "FormWidgets.h"
#include "MainFormCode.h"
#include "Mbaxp.h"
#include "SysUtils.h"
#include "TextGrid.h"
#include "Utilities1.h"

#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableWidget>
#include <QVBoxLayout>

TDataWrite *DataWrite = nullptr;

namespace {
constexpr int ClientWidth = 799;
constexpr int ClientHeight = 455;
constexpr int CaptionPointSize = 14;
constexpr int QuantityDigits = 3;
constexpr int RegisterColumnWidth = 64;
constexpr int ValueColumnWidth = 97;
constexpr int RowHeight = 20;
constexpr int ScrollBarRoom = 24;

QLabel *captionLabel(QWidget *parent, const QString &name) {
    QLabel *label = MakeLabel(parent, name, QString());
    QFont font(QStringLiteral("Calibri"), CaptionPointSize);
    font.setBold(true);
    label->setFont(font);
    return label;
}

QLabel *noteLabel(QWidget *parent, const QString &name, const QString &text) {
    QLabel *label = MakeLabel(parent, name, text);
    label->setWordWrap(true);
    return label;
}

QPushButton *dialogButton(QWidget *parent, const QString &name, const QString &caption) {
    QPushButton *button = MakeButton(parent, name, caption);
    // Return in the grid or an edit must not press a button: only a click writes or closes.
    button->setAutoDefault(false);
    return button;
}
} // namespace

TDataWrite::TDataWrite(TForm1 *mainForm)
    : QDialog(mainForm), mainForm(mainForm), Useful(std::make_unique<TUtilities>()) {
    setObjectName(QStringLiteral("DataWrite"));
    setWindowTitle(QStringLiteral("Data Write"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    build();
    DataWrite = this;
}

TDataWrite::~TDataWrite() {
    if (DataWrite == this)
        DataWrite = nullptr;
}

void TDataWrite::build() {
    resize(ClientWidth, ClientHeight);

    StringGrid1 = MakeTextGrid(this, QStringLiteral("StringGrid1"), 2, ValueRows + 1, RowHeight,
                               CaptionRow::Scrolls, GridUse::Edit);
    StringGrid1->setColumnWidth(0, RegisterColumnWidth);
    StringGrid1->setColumnWidth(1, ValueColumnWidth);
    StringGrid1->setFixedWidth(RegisterColumnWidth + ValueColumnWidth + ScrollBarRoom);
    StringGrid1->setAccessibleName(QStringLiteral("Registers to write"));

    Label1 = captionLabel(this, QStringLiteral("Label1"));
    Label2 = captionLabel(this, QStringLiteral("Label2"));
    Label3 = captionLabel(this, QStringLiteral("Label3"));
    Label4 = captionLabel(this, QStringLiteral("Label4"));

    const auto digits = [this](const QString &pattern) {
        return new QRegularExpressionValidator(QRegularExpression(pattern), this);
    };
    Label8 = noteLabel(this, QStringLiteral("Label8"),
                       QStringLiteral("Quantity of Register to use for the operations below"));
    Edit2 = MakeEdit(this, QStringLiteral("Edit2"), QStringLiteral("0"), 50);
    Edit2->setMaxLength(QuantityDigits);
    Edit2->setValidator(digits(QStringLiteral("\\d{0,%1}").arg(QuantityDigits)));
    Edit2->installEventFilter(this);
    Label9 = MakeLabel(this, QStringLiteral("Label9"), QStringLiteral("(1 - 123)"));
    Label8->setBuddy(Edit2);

    Label7 = noteLabel(this, QStringLiteral("Label7"),
                       QStringLiteral("From the first register set all to the specified value"));
    Button4 = dialogButton(this, QStringLiteral("Button4"), QStringLiteral("Set all To"));
    Edit1 = MakeEdit(this, QStringLiteral("Edit1"), QStringLiteral("0"), 80);
    Edit1->setValidator(digits(QStringLiteral("\\d*")));
    Edit1->setAccessibleName(QStringLiteral("Value to set all to"));

    Label6 = noteLabel(this, QStringLiteral("Label6"),
                       QStringLiteral("Start at 1 and increment each value until quantity is reached"));
    Button5 = dialogButton(this, QStringLiteral("Button5"), QStringLiteral("Increment"));

    Label5 = noteLabel(this, QStringLiteral("Label5"), QStringLiteral("Write grid values to Vorelix Unit"));
    Button3 = dialogButton(this, QStringLiteral("Button3"), QStringLiteral("Write"));

    Button1 = dialogButton(this, QStringLiteral("Button1"), QStringLiteral("Close"));

    auto *middle = new QGridLayout;
    middle->setVerticalSpacing(4);
    middle->addWidget(Label8, 0, 0, 1, 2);
    middle->addWidget(Edit2, 1, 0);
    middle->addWidget(Label9, 1, 1);
    middle->setRowMinimumHeight(2, 16);
    middle->addWidget(Label7, 3, 0, 1, 2);
    middle->addWidget(Button4, 4, 0);
    middle->addWidget(Edit1, 4, 1, Qt::AlignLeft);
    middle->setRowMinimumHeight(5, 16);
    middle->addWidget(Label6, 6, 0, 1, 2);
    middle->addWidget(Button5, 7, 0);
    middle->setRowMinimumHeight(8, 16);
    middle->addWidget(Label5, 9, 0, 1, 2);
    middle->addWidget(Button3, 10, 0);
    middle->setRowStretch(11, 1);
    middle->setColumnStretch(1, 1);

    auto *captions = new QVBoxLayout;
    captions->addWidget(Label1);
    captions->addWidget(Label2);
    captions->addWidget(Label3);
    captions->addStretch(1);
    captions->addWidget(Button1, 0, Qt::AlignRight);

    auto *frame = new QGridLayout(this);
    frame->addWidget(StringGrid1, 0, 0);
    frame->addLayout(middle, 0, 1);
    frame->addLayout(captions, 0, 2);
    frame->addWidget(Label4, 1, 0, 1, 3);
    frame->setColumnStretch(1, 1);
    frame->setColumnStretch(2, 1);
    frame->setRowStretch(0, 1);

    // The main window's exception report takes what escapes a handler of this dialog too.
    connect(Button3, &QPushButton::clicked, this, [this] { mainForm->Guarded([this] { Button3Click(); }); });
    connect(Button4, &QPushButton::clicked, this, [this] { mainForm->Guarded([this] { Button4Click(); }); });
    connect(Button5, &QPushButton::clicked, this, [this] { mainForm->Guarded([this] { Button5Click(); }); });
    connect(Button1, &QPushButton::clicked, this, [this] { mainForm->Guarded([this] { Button1Click(); }); });
}

bool TDataWrite::eventFilter(QObject *watched, QEvent *event) {
    // Leaving for another window is no exit: the quantity is taken when the focus moves within the
    // dialog, so a quantity typed just before a button click counts for that click.
    if (watched == Edit2 && event->type() == QEvent::FocusOut &&
        static_cast<QFocusEvent *>(event)->reason() != Qt::ActiveWindowFocusReason)
        mainForm->Guarded([this] { Edit2Exit(); });
    return QDialog::eventFilter(watched, event);
}

void TDataWrite::PopulateGrid() {
    if (Quantity > PrefillRowsMax)
        Quantity = PrefillRowsMax;
    Label1->setText(QStringLiteral("Register: ") + QString::number(StartAddress + 1) +
                    QStringLiteral(" Onward"));
    Label2->setText(QStringLiteral("Port: ") + QString::number(PortNumber - Hub::UnitHub) +
                    QStringLiteral(" (") + QString::number(PortNumber) + QStringLiteral(")"));
    Label3->setText(QStringLiteral("Quantity of Registers: "));
    Label4->setText(WhereFrom);
    Edit2->setText(QString::number(Quantity));

    SetGridRow(StringGrid1, 0, {QStringLiteral("Register"), QStringLiteral("Value to write")});
    for (int i = 0; i < Quantity; ++i) {
        SetGridCell(StringGrid1, 0, i + 1, QStringLiteral("[%1]").arg(i));
        SetGridCell(StringGrid1, 1, i + 1, QString::number(OriginalData[i]));
    }
    // The first row names the first register itself; the others give their offsets from it.
    SetGridCell(StringGrid1, 0, 1, QString::number(StartAddress + 1) + QStringLiteral("[0]"));
}

void TDataWrite::Button3Click() {
    TMbaxp *const modbus = mainForm->Mbaxp1;
    modbus->PresetMultipleRegisters(Hub::Handle_Write, PortNumber, StartAddress, Quantity,
                                    Hub::WriteRateSlow);
    for (int k = 0; k < Quantity; ++k) {
        // A cell that holds no number is written as 0.
        const int value = StrToIntDef(GridCell(StringGrid1, 1, k + 1), 0);
        modbus->SetRegister(Hub::Handle_Write, static_cast<short>(k), Hub::LowWord(value));
    }
    modbus->UpdateOnce(Hub::Handle_Write);
}

void TDataWrite::Button4Click() {
    const QString value = Edit1->text();
    for (int row = 1; row <= Quantity; ++row)
        SetGridCell(StringGrid1, 1, row, value);
}

void TDataWrite::Button5Click() {
    for (int i = 0; i < ValueRows; ++i)
        SetGridCell(StringGrid1, 1, i + 1, QString::number(i));
}

void TDataWrite::Edit2Exit() {
    Quantity = static_cast<short>(Useful->Limit(1, ValueRows, StrToIntDef(Edit2->text(), 1), 1));
    Edit2->setText(QString::number(Quantity));
}

void TDataWrite::Button1Click() {
    close();
}
