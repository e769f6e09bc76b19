// The unit-name editor of the status page with its "Apply" and "Cancel", and the unit-name write.
#include "MainFormCode.h"

#include "Mbaxp.h"

#include <QLineEdit>
#include <QPushButton>

void TForm1::Edit15KeyDown() {
    OriginalText = Edit15->text();
}

void TForm1::Edit15KeyPress() {
    Button38->setVisible(true);
    Button25->setVisible(true);
}

void TForm1::Button25Click() {
    // Takes back the last key only: the text as it was before that key went down.
    Edit15->setText(OriginalText);
    Button38->setVisible(false);
    Button25->setVisible(false);
}

void TForm1::Button38Click() {
    Button38->setVisible(false);
    Button25->setVisible(false);
    WriteUnitName();
}

void TForm1::WriteUnitName() {
    const QString name = Edit15 ? Edit15->text() : QString();
    // Fifteen registers, one character each; a shorter name is padded with blanks, a longer one cut.
    QVector<int> registers;
    for (int i = 0; i < Hub::Qty_UnitName; ++i)
        registers.append(i < name.size() ? name.at(i).unicode() : u' ');
    writeHubRegisters(Hub::Addr_UnitName, registers);
}
