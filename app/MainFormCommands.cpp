// Commands to the hub itself: the clock and the unit name.
#include "MainFormCode.h"

#include "Mbaxp.h"

#include <QLineEdit>

void TForm1::Btn_UpdateTimeClick() {}
void TForm1::CheckBox2Click() {}

void TForm1::WriteUnitName() {
    const QString name = Edit15 ? Edit15->text() : QString();
    Mbaxp1->PresetMultipleRegisters(Hub::Handle_Write, Hub::UnitHub, Hub::Addr_UnitName, Hub::Qty_UnitName,
                                    Hub::WriteRateSlow);
    // Fifteen registers, one character each; a shorter name is padded with blanks, a longer one cut.
    for (short i = 0; i < Hub::Qty_UnitName; ++i)
        Mbaxp1->SetRegister(Hub::Handle_Write, i, static_cast<short>(i < name.size() ? name.at(i).unicode() : u' '));
    Mbaxp1->UpdateOnce(Hub::Handle_Write);
}
