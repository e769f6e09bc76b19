// Commands to the hub itself: the clock and the unit name.
#include "MainFormCode.h"

#include "Mbaxp.h"

#include <QCheckBox>
#include <QLineEdit>

namespace {
// The hub keeps the year without its century.
constexpr int CenturyBase = 2000;
} // namespace

void TForm1::Btn_UpdateTimeClick() {
    const QDateTime now = Now();
    const QDate date = now.date();
    const QTime time = now.time();
    const int year = date.year() > CenturyBase ? date.year() - CenturyBase : date.year();
    const int clock[Hub::Qty_HubTime] = {date.day(),  date.month(),  year,
                                         time.hour(), time.minute(), time.second()};

    Mbaxp1->PresetMultipleRegisters(Hub::Handle_Write, Hub::UnitHub, Hub::Addr_HubTime, Hub::Qty_HubTime,
                                    Hub::WriteRateSlow);
    for (short i = 0; i < Hub::Qty_HubTime; ++i)
        Mbaxp1->SetRegister(Hub::Handle_Write, i, static_cast<short>(clock[i]));
    Mbaxp1->UpdateOnce(Hub::Handle_Write);
    LogEvent(QStringLiteral("Date and time sent to attached unit"));
}

void TForm1::CheckBox2Click() {
    if (CheckBox2->isChecked()) {
        Mbaxp1->ReadHoldingRegisters(Hub::Handle_HubTime, Hub::UnitHub, Hub::Addr_HubTime, Hub::Qty_HubTime,
                                     Hub::HubTimeRate);
        Mbaxp1->UpdateEnable(Hub::Handle_HubTime);
    } else {
        Mbaxp1->UpdateDisable(Hub::Handle_HubTime);
    }
}

void TForm1::WriteUnitName() {
    const QString name = Edit15 ? Edit15->text() : QString();
    Mbaxp1->PresetMultipleRegisters(Hub::Handle_Write, Hub::UnitHub, Hub::Addr_UnitName, Hub::Qty_UnitName,
                                    Hub::WriteRateSlow);
    // Fifteen registers, one character each; a shorter name is padded with blanks, a longer one cut.
    for (short i = 0; i < Hub::Qty_UnitName; ++i)
        Mbaxp1->SetRegister(Hub::Handle_Write, i,
                            static_cast<short>(i < name.size() ? name.at(i).unicode() : u' '));
    Mbaxp1->UpdateOnce(Hub::Handle_Write);
}
