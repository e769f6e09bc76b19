// Decoders of the general settings block and the hub clock.
#include "MainFormCode.h"

#include "ControlEvents.h"
#include "FormWidgets.h"
#include "Mbaxp.h"
#include "RadioGroup.h"
#include "Regional.h"
#include "Utilities1.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

namespace {
// Values the hub keeps in a transmission-control register besides 0..2; the radio group shows them on
// positions past its last item, which it clamps to "auto enabled after power cycle".
constexpr short LinkControlValue10 = 10;
constexpr short LinkControlValue12321 = 12321;

// The hub stores the year without its century.
constexpr short CenturyBase = 2000;

const QString GeneralSettingsClockPrefix = QStringLiteral("Vorelix Date and Time: ");
const QString HubTimeClockPrefix = QStringLiteral("Zendor Hub Date and Time: ");

int linkControlPosition(short value) {
    if (value == LinkControlValue12321)
        return 4;
    if (value == LinkControlValue10)
        return 3;
    return value;
}

// A refresh rewrites an edit only when its text really changes, so an unchanged value leaves the
// cursor and selection alone and raises no change event.
void showNumber(QLineEdit *edit, int value) {
    const QString text = QString::number(value);
    if (edit->text() != text)
        edit->setText(text);
}

void showNumberUnlessFocused(QLineEdit *edit, int value) {
    if (!IsFocusWidget(edit))
        showNumber(edit, value);
}

// Short date and long time; a clock at exactly midnight shows its date alone.
QString clockText(const QDate &date, const QTime &time) {
    if (time == QTime(0, 0))
        return RegionalShortDate(date);
    return RegionalShortDate(date) + QLatin1Char(' ') + RegionalLongTime(time);
}
} // namespace

void TForm1::decodeClock(short handle, const QString &prefix) {
    Gen_Day = Mbaxp1->Register(handle, 0);
    Gen_Month = Mbaxp1->Register(handle, 1);
    Gen_Year = Mbaxp1->Register(handle, 2);
    Gen_Hour = Mbaxp1->Register(handle, 3);
    Gen_Minute = Mbaxp1->Register(handle, 4);
    Gen_Second = Mbaxp1->Register(handle, 5);
    if (Gen_Year < CenturyBase)
        Gen_Year = static_cast<short>(Gen_Year + CenturyBase);

    // Negative registers become large numbers here and fail the range tests.
    const auto word = [](short value) { return static_cast<int>(static_cast<quint16>(value)); };
    const int year = word(Gen_Year);
    const bool valid = year >= 1 && year <= 9999 && QDate::isValid(year, word(Gen_Month), word(Gen_Day)) &&
                       QTime::isValid(word(Gen_Hour), word(Gen_Minute), word(Gen_Second));
    if (!valid) {
        Label1->setText(QStringLiteral("Not Decoded"));
        return;
    }
    const QDate date(year, word(Gen_Month), word(Gen_Day));
    const QTime time(word(Gen_Hour), word(Gen_Minute), word(Gen_Second));
    Gen_TimeDate = LocalDateTime(date, time);
    // Shown from its parts: a local time that a daylight-saving change skips is still the hub's time.
    Label1->setText(prefix + clockText(date, time));
}

void TForm1::keepClockSize() {
    // The clock changes every second. Its label keeps the room of the widest stamp either caption can
    // show: any month, a morning and an evening time (a 12-hour format adds AM or PM).
    QStringList widest{QStringLiteral("Not Decoded")};
    for (int month = 1; month <= 12; ++month)
        for (const QTime &time : {QTime(10, 58, 58), QTime(23, 58, 58)})
            for (const QString &prefix : {GeneralSettingsClockPrefix, HubTimeClockPrefix})
                widest << prefix + clockText(QDate(2088, month, 28), time);
    KeepLabelSize(Label1, widest);
}

void TForm1::DecodeHubTime() {
    HubFill fill(*this);
    decodeClock(Hub::Handle_HubTime, HubTimeClockPrefix);
}

void TForm1::DecodeGeneralSettings() {
    HubFill fill(*this);
    const auto reg = [this](int address) {
        return Mbaxp1->Register(Hub::Handle_GeneralSettings,
                                static_cast<short>(address - Hub::Addr_GeneralSettings));
    };

    decodeClock(Hub::Handle_GeneralSettings, GeneralSettingsClockPrefix);

    short *const linkControls[Hub::PortCount] = {&Gen_Link1Control, &Gen_Link2Control, &Gen_Link3Control,
                                                 &Gen_Link4Control};
    for (int port = 1; port <= Hub::PortCount; ++port)
        *linkControls[port - 1] = reg(Hub::Addr_LinkControl + port - 1);
    Gen_Port = reg(Hub::Addr_IPPort);
    Gen_Timeout = reg(Hub::Addr_IPTimeout);
    Gen_TimeoutAction = reg(Hub::Addr_TimeoutAction);
    Gen_DefineIP = reg(Hub::Addr_DefineIP);

    struct NetworkField {
        short *field;
        QLineEdit *edit;
        int address;
    };
    const NetworkField network[] = {
        {&Gen_IP1, IP1, Hub::Addr_IP},
        {&Gen_IP2, IP2, Hub::Addr_IP + 1},
        {&Gen_IP3, IP3, Hub::Addr_IP + 2},
        {&Gen_IP4, IP4, Hub::Addr_IP + 3},
        {&Gen_R1, edtRouter1, Hub::Addr_Router},
        {&Gen_R2, edtRouter2, Hub::Addr_Router + 1},
        {&Gen_R3, edtRouter3, Hub::Addr_Router + 2},
        {&Gen_R4, edtRouter4, Hub::Addr_Router + 3},
        {&Mask_1, edtMask1, Hub::Addr_Mask},
        {&Mask_2, edtMask2, Hub::Addr_Mask + 1},
        {&Mask_3, edtmask3, Hub::Addr_Mask + 2},
        {&Mask_4, edtMask4, Hub::Addr_Mask + 3},
    };
    for (const NetworkField &n : network)
        *n.field = reg(n.address);
    LimitIPRangeSelection = static_cast<quint16>(reg(Hub::Addr_RangeEnable));
    Gen_LEDTest = reg(Hub::Addr_LEDTest);

    // What the user is typing into a network edit stays; the next reply after they leave it shows the hub.
    for (const NetworkField &n : network)
        showNumberUnlessFocused(n.edit, *n.field);
    CheckBox1->setChecked(Gen_DefineIP == 1);
    showNumberUnlessFocused(IP_Port, Gen_Port);
    showNumberUnlessFocused(IPTimeout, Gen_Timeout);

    TRadioGroup *const linkGroups[Hub::PortCount] = {Link1Control, Link2Control, Link3Control, Link4Control};
    for (int port = 1; port <= Hub::PortCount; ++port)
        linkGroups[port - 1]->SetItemIndex(linkControlPosition(*linkControls[port - 1]));

    // While the user is in any edit of the table the whole table is held back, so a range being typed in
    // is not overwritten between keystrokes.
    if (!RangeTableInUse())
        for (int k = 1; k <= Hub::RangeEdits; ++k)
            showNumber(RangeEdits[k - 1], reg(Hub::Addr_RangeEnable + k));

    for (int r = 1; r <= Hub::RangeCount; ++r)
        UserRBoxes[r - 1]->setChecked(Useful->IsBitOn(LimitIPRangeSelection, r - 1));
    Label150->setText(QStringLiteral("Enable bits (%1): %2 $%3")
                          .arg(40001 + Hub::Addr_RangeEnable)
                          .arg(LimitIPRangeSelection)
                          .arg(QString::number(LimitIPRangeSelection, 16).toUpper()));

    LEDTest->SetItemIndex(Gen_LEDTest);
}
