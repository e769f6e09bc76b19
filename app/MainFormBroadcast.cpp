// Broadcast entries: the secondary references of each port and the broadcast table.
#include "MainFormCode.h"

#include "FormWidgets.h"
#include "Mbaxp.h"
#include "SysUtils.h"
#include "TextGrid.h"
#include "Utilities1.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

namespace {
// The first register of secondary reference k, 0-based.
int secRefAddress(int secRef) {
    return Hub::Addr_BroadcastTable + Hub::SecRefStride * secRef;
}
// Register numbers as the user sees them: the entry's first and second word.
int secRefFirstNumber(int secRef) {
    return secRefAddress(secRef) + 1;
}

constexpr int PollBit = 15;
} // namespace

int TForm1::ChosenSecRef(int port) const {
    const QComboBox *choice = BroadcastEditors[port - 1].secRef;
    return choice->findText(choice->currentText(), Qt::MatchExactly);
}

void TForm1::relabelBroadcastEditor(int port, int secRef) {
    const BroadcastEditor &e = BroadcastEditors[port - 1];
    const int first = secRefFirstNumber(secRef);
    e.poll->setText(QStringLiteral("Poll Bit (Bit ") + QString::number(first) + QStringLiteral(".15)"));
    e.lengthLabel->setText(QStringLiteral("Length (") + QString::number(first) + QStringLiteral(")"));
    e.replyerLabel->setText(QStringLiteral("Respond From (") + QString::number(first + 1) +
                            QStringLiteral(")"));
}

void TForm1::readSecondaryRef(int port, int secRef) {
    fireRead(Hub::PortHandle(Hub::Handle_SecRef, port), Hub::UnitPort(port), secRefAddress(secRef),
             Hub::Qty_SecRef);
}

void TForm1::ReadSecondaryRefs() {
    // A port whose choice box names no reference reads nothing.
    for (int port = 1; port <= Hub::PortCount; ++port)
        if (const int secRef = ChosenSecRef(port); secRef >= 0)
            readSecondaryRef(port, secRef);
}

void TForm1::SecRefP1Change(int port) {
    const int secRef = ChosenSecRef(port);
    if (secRef < 0)
        return;
    forgetTypedEntry(port);
    relabelBroadcastEditor(port, secRef);
    readSecondaryRef(port, secRef);
}

void TForm1::DecodeSecondaryRef(int portIndex) {
    const short handle = Hub::PortHandle(Hub::Handle_SecRef, portIndex + 1);
    // All three words first: a short reply changes nothing.
    const int word0 = Mbaxp1->Register(handle, 0) & 0xFFFF;
    const int word1 = Mbaxp1->Register(handle, 1) & 0xFFFF;
    const int word2 = Mbaxp1->Register(handle, 2) & 0xFFFF;

    const BroadcastEditor &e = BroadcastEditors[portIndex];
    const HubFill fill(*this);
    const short lock = BCDataLock[portIndex];
    if (e.poll->window()->focusWidget() != e.poll && !e.pollClicked)
        e.poll->setChecked(Useful->IsBitOn(word0, PollBit));
    if (lock == 0) {
        if (!e.lengthTyped)
            e.length->setText(QString::number(Useful->LowByte(word0)));
        if (!e.replyerTyped)
            e.replyer->setText(QString::number(Useful->LowByte(word1)));
    }
    e.lastReplyer->setText(QString::number(Useful->HighByte(word2)));
    e.quantityRec->setText(QString::number(Useful->LowByte(word2)));
}

namespace {
// The lock slot of the port whose unit id a control carries in its Tag, or nullptr for any other Tag.
short *lockOf(short (&locks)[7], const QObject *sender, short firstUnit) {
    const int portIndex = Tag(sender) - firstUnit;
    return (portIndex >= 0 && portIndex < Hub::PortCount) ? &locks[portIndex] : nullptr;
}
} // namespace

void TForm1::BroadCastLengthP1Enter(QObject *Sender) {
    if (short *lock = lockOf(BCDataLock, Sender, BCDataLockFirstUnit))
        *lock = 1;
}

void TForm1::BroadCastReplyerP1Enter(QObject *Sender) {
    if (short *lock = lockOf(BCDataLock, Sender, BCDataLockFirstUnit))
        *lock = 2;
}

void TForm1::BroadCastPollP1Enter(QObject *Sender) {
    if (short *lock = lockOf(BCDataLock, Sender, BCDataLockFirstUnit))
        *lock = 3;
}

void TForm1::BroadCastLengthP1Exit(QObject *Sender) {
    if (short *lock = lockOf(BCDataLock, Sender, BCDataLockFirstUnit))
        *lock = 0;
}

void TForm1::BroadCastPollP1Exit(QObject *Sender) {
    if (short *lock = lockOf(BCDataLock, Sender, BCDataLockFirstUnit))
        *lock = 0;
}

void TForm1::SendBroadcastEntry(int port) {
    const int secRef = ChosenSecRef(port);
    if (secRef < 0) {
        LogEvent(
            QStringLiteral("Broadcast entry of port %1 not sent: no secondary reference chosen").arg(port));
        return;
    }
    const BroadcastEditor &e = BroadcastEditors[port - 1];
    const int length = Useful->LowByte(StrToIntDef(e.length->text(), 0));
    const int word0 = Useful->SetBit(length, PollBit, e.poll->isChecked());
    const int word1 = Useful->LowByte(StrToIntDef(e.replyer->text(), 0));

    // Only the two words the user sets; the hub keeps the replier and the count it reports.
    Mbaxp1->PresetMultipleRegisters(Hub::Handle_Write, Hub::UnitPort(port), secRefAddress(secRef),
                                    Hub::Qty_LoadSecRef, Hub::WriteRateFast);
    Mbaxp1->SetRegister(Hub::Handle_Write, 0, static_cast<short>(word0));
    Mbaxp1->SetRegister(Hub::Handle_Write, 1, static_cast<short>(word1));
    Mbaxp1->UpdateOnce(Hub::Handle_Write);
    forgetTypedEntry(port);
}

void TForm1::forgetTypedEntry(int port) {
    BroadcastEditor &e = BroadcastEditors[port - 1];
    e.lengthTyped = e.replyerTyped = e.pollClicked = false;
}

void TForm1::Button23Click() {
    if (EndBroadcastSave)
        EndBroadcastSave();
    ReadBroadcastTables();
}

void TForm1::ReadBroadcastTables() {
    for (int port = 1; port <= Hub::PortCount; ++port)
        fireRead(Hub::PortHandle(Hub::Handle_BroadcastTable, port), Hub::UnitPort(port),
                 Hub::Addr_BroadcastTable, Hub::Qty_BroadcastTable);
}

void TForm1::StoreBroadcastTable(int portIndex) {
    const int port = portIndex + 1;
    const short handle = Hub::PortHandle(Hub::Handle_BroadcastTable, port);
    // The whole reply first: a short one leaves the column as it was.
    QList<short> table;
    table.reserve(Hub::Qty_BroadcastTable);
    for (int i = 0; i < Hub::Qty_BroadcastTable; ++i)
        table.append(Mbaxp1->Register(handle, static_cast<short>(i)));

    // The save goes first: when it cannot store the table, the column keeps what it showed.
    if (SaveBroadcastTable)
        SaveBroadcastTable(portIndex, table);
    // Signed, as the hub keeps them: a word with the poll bit set shows negative.
    for (int i = 0; i < Hub::Qty_BroadcastTable; ++i)
        SetGridCell(StringGrid1, port, i + 1, QString::number(table[i]));
}

void TForm1::fillBroadcastGridCaptions() {
    SetGridCell(StringGrid1, 0, 0, QStringLiteral("Register"));
    for (int port = 1; port <= Hub::PortCount; ++port)
        SetGridCell(StringGrid1, port, 0, QStringLiteral("Port%1").arg(port));
    for (int row = 1; row <= Hub::Qty_BroadcastTable; ++row)
        SetGridCell(StringGrid1, 0, row, QString::number(Hub::Addr_BroadcastTable + row));
}
