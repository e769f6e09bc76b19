// Allocation tables and table counts: their decoders, the page's refresh and the sending of one entry.
#include "MainFormCode.h"

#include "Mbaxp.h"
#include "SysUtils.h"
#include "TextGrid.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace {
// The grid's first value column holds port 1; the columns of ports 2 to 4 follow it.
constexpr int FirstPortColumn = 2;
// The caption names the chosen entry's register as 40001 plus its address.
constexpr int SendCaptionBase = Hub::Addr_Allocations + 1;
} // namespace

void TForm1::DecodeAllocations(int portIndex) {
    short *const tables[Hub::PortCount] = {AllocationsP1, AllocationsP2, AllocationsP3, AllocationsP4};
    const short handle = Hub::PortHandle(Hub::Handle_Allocations, portIndex + 1);
    short entries[Hub::Qty_Allocations];
    // Read the whole table before storing it, so a short reply leaves the stored table whole.
    for (short entry = 0; entry < Hub::Qty_Allocations; ++entry)
        entries[entry] = Mbaxp1->Register(handle, entry);
    std::copy(std::begin(entries), std::end(entries), tables[portIndex]);
}

void TForm1::DecodeTableCounts() {
    short *const counts[] = {&P1Tables, &P2Tables, &P3Tables, &P4Tables, &TotalTables};
    short values[Hub::Qty_TableCounts];
    // Read every count before storing any, so a short reply leaves the stored block whole.
    for (short i = 0; i < Hub::Qty_TableCounts; ++i)
        values[i] = Mbaxp1->Register(Hub::Handle_TableCounts, i);
    for (int i = 0; i < Hub::Qty_TableCounts; ++i)
        *counts[i] = values[i];
}

void TForm1::refreshDataPage() {
    const short *const tables[Hub::PortCount] = {AllocationsP1, AllocationsP2, AllocationsP3, AllocationsP4};
    for (int r = 1; r <= Hub::Qty_Allocations; ++r)
        for (int portIndex = 0; portIndex < Hub::PortCount; ++portIndex)
            SetGridCell(SGAllocationP1, FirstPortColumn + portIndex, r,
                        QString::number(tables[portIndex][r - 1]));

    QLabel *const used[Hub::PortCount] = {Label28, Label31, Label32, Label33};
    const short counts[Hub::PortCount] = {P1Tables, P2Tables, P3Tables, P4Tables};
    for (int port = 1; port <= Hub::PortCount; ++port)
        used[port - 1]->setText(QStringLiteral("Tables Used by Port %1: %2").arg(port).arg(counts[port - 1]));

    if (TotalTables >= 0)
        Label36->setText(QStringLiteral("Tables available to be allocated: ") + QString::number(TotalTables));
    else
        Label36->setText(QStringLiteral("Too many tables allocated! Maximum amount excedeed by: ") +
                         QString::number(std::abs(static_cast<int>(TotalTables))) +
                         QStringLiteral(" Tables please reduce some allocations"));
}

void TForm1::SGAllocationP1Click() {
    const int col = SGAllocationP1->currentColumn();
    const int row = GridCurrentRow(SGAllocationP1);
    const bool chosen = col >= FirstPortColumn && row >= 1;
    AllocationOffset =
        chosen ? static_cast<short>((row - 1) + Hub::AllocationStride * (col - FirstPortColumn)) : short(-1);
    Edit26->setVisible(chosen);
    Button4->setVisible(chosen);
    Label65->setVisible(chosen);
    Label65->setText(QStringLiteral("Send value to: 40") +
                     QString::number(AllocationOffset + SendCaptionBase));
}

void TForm1::Button4Click() {
    // The button is only on view while an entry is chosen; without one there is nothing to address.
    if (AllocationOffset < 0)
        return;
    Mbaxp1->PresetMultipleRegisters(Hub::Handle_Write, Hub::UnitHub, Hub::Addr_Allocations + AllocationOffset,
                                    1, Hub::WriteRateFast);
    const int value = StrToInt(Edit26->text());
    Mbaxp1->SetRegister(Hub::Handle_Write, 0, Hub::LowWord(value));
    Mbaxp1->UpdateOnce(Hub::Handle_Write);
    Edit26->setVisible(false);
    Button4->setVisible(false);
    Label65->setVisible(false);
}
