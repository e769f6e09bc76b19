#pragma once

// The hub's register map and the request handles of the program: every block, address, quantity and
// handle is written here once and used everywhere else by name. Addresses are 0-based as on the wire;
// the user sees register numbers one higher.

#include <cstdint>

namespace Hub {

// What a 16-bit register (or a 16-bit property of the control) carries of a number: its low 16 bits, so
// 70000 goes out as 4464 and -1 as 0xFFFF.
constexpr short LowWord(int value) {
    return static_cast<short>(static_cast<std::uint16_t>(value));
}

// Unit ids: the hub itself, and serial ports 1 to 4.
constexpr short UnitHub = 16;
constexpr short UnitPort(int port) {
    return static_cast<short>(UnitHub + port);
}
constexpr int PortCount = 4;

// Update rates (ms) go with every request definition. The control repeats a slot at its rate only while
// the slot is set repeating, which only "Read Time Constantly" does for the hub clock; every other request
// is fired once and its rate has no effect, but is still given as the hub's documents give it.
// The rate of every read that names no other.
constexpr short ReadUpdateRate = 2500;
// One-shot writes: the per-port settings controls, user control, broadcast and allocation entries use
// the fast rate, every other write the slow one.
constexpr int WriteRateFast = 100;
constexpr int WriteRateSlow = 1000;

// Request handles. Per-port groups are given by their first handle (port 1); port p uses First + p - 1.
enum Handle : short {
    Handle_Write = 0,
    Handle_GeneralSettings = 1,
    Handle_UnitInfo = 2,
    Handle_Statistics = 3,
    Handle_HubTime = 4,
    Handle_TableCounts = 5,
    Handle_RunTimeError = 9,
    Handle_UnitName = 10,
    Handle_PortSettings = 17,    // 17..20: equal to the port's unit id
    Handle_LinkStats = 27,       // 27..30
    Handle_Allocations = 47,     // 47..50
    Handle_LoadSecRef = 57,      // 57..60
    Handle_TExTx = 87,           // 87..90
    Handle_TExRx = 97,           // 97..100
    Handle_SecRef = 107,         // 107..110
    Handle_UserControl = 117,    // 117..120
    Handle_UCArea = 121,         // 121, 122: test areas 1 and 2
    Handle_BroadcastTable = 127, // 127..130
    Handle_LoadGeneral = 136,
    Handle_LoadPort = 137, // 137..140
    Handle_ResetGeneral = 191,
    Handle_ResetPort = 192, // 192..195
};

// The handle of port p (1..4) in a per-port group.
constexpr short PortHandle(Handle first, int port) {
    return static_cast<short>(first + port - 1);
}
// The port (1..4) of a handle in a per-port group, or 0 when the handle is not in that group.
constexpr int PortOfHandle(Handle first, int handle) {
    return (handle >= first && handle < first + PortCount) ? handle - first + 1 : 0;
}
// Blocks of the hub (unit 16).
constexpr int Addr_HubTime = 99; // day, month, year, hour, minute, second
constexpr short Qty_HubTime = 6;
constexpr int HubTimeRate = 1000; // the hub-time read repeats at this rate
constexpr int Addr_GeneralSettings = 99;
constexpr short Qty_GeneralSettings = 108; // 99..206
constexpr int Addr_LinkControl = 105;      // transmission control of port p at 105 + p - 1
constexpr int Addr_IPPort = 109;
constexpr int Addr_IPTimeout = 110;
constexpr int Addr_TimeoutAction = 111;
constexpr int Addr_DefineIP = 112;
constexpr int Addr_IP = 113;     // 113..116
constexpr int Addr_Router = 117; // 117..120
constexpr int Addr_Mask = 121;   // 121..124
constexpr int Addr_RangeEnable = 125;
constexpr int Addr_Ranges = 126; // 16 ranges of 5 registers: 126..205
constexpr int RangeCount = 16;
constexpr int RangeEdits = 80;
constexpr int Addr_LEDTest = 206;

constexpr int Addr_UnitInfo = 499;
constexpr short Qty_UnitInfo = 31; // 499..529

constexpr int Addr_Statistics = 599;
constexpr short Qty_StatisticsFw22 = 35;
constexpr short Qty_StatisticsFw23 = 37;
constexpr short Qty_StatisticsOther = 24;
constexpr short Qty_HubCounters = 8;       // 599..606: the counters of the status page
constexpr int Addr_BlockedIP = 617;        // count of blocked connections, then the last blocked client
constexpr short Qty_BlockedIP = 6;         // 617..622
constexpr int Addr_EthernetCounters = 624; // "receiving when transmitting" .. address allocations
constexpr short Qty_EthernetCounters = 10; // 624..633

constexpr int Addr_Allocations = 699; // port p at 699 + 70 * (p - 1)
constexpr int AllocationStride = 70;
constexpr short Qty_Allocations = 66;
constexpr int AllocationAddress(int port) {
    return Addr_Allocations + AllocationStride * (port - 1);
}

constexpr int Addr_TableCounts = 979;
constexpr short Qty_TableCounts = 5;

constexpr int Addr_RunTimeError = 6999;
constexpr short Qty_RunTimeError = 10;

constexpr int Addr_UnitName = 8999;
constexpr short Qty_UnitName = 15;

// Blocks of each serial port (units 17..20).
constexpr int Addr_PortSettings = 999;
constexpr short Qty_PortSettings = 11; // 999..1009
constexpr int Addr_LinkStats = 1099;
constexpr short Qty_LinkStats = 72;    // 1099..1170
constexpr int Addr_UserControl = 1899; // the state of both requests, as the status read takes it
constexpr short Qty_UserControl = 20;  // 1899..1918
// The requests the user sends are fields of that block: each is written where its state is read.
constexpr int Addr_UCSend = Addr_UserControl; // request flag, partner, transmit register, length, port
constexpr int Addr_UCReceive = Addr_UserControl + 10; // 1909: flag, partner, receive register, length
constexpr int Addr_UCAreaFirst = 1999;                // test areas: first register 2000..3999 as typed
constexpr int Addr_UCAreaLast = 3998;
constexpr short Qty_UCAreaMax = 125;
constexpr int UCAreaCount = 2;   // test areas 1 and 2
constexpr int Addr_TExTx = 3999; // transmit table k at 3999 + k
constexpr short Qty_TExTxMax = 111;
constexpr int Addr_TExRx = 4099; // receive table k at 4099 + k
constexpr short Qty_TExRxMax = 112;
constexpr int TableExchangeTables = 32;
// The broadcast table: its entries are the secondary references, k at 4199 + 4k.
constexpr int Addr_BroadcastTable = 4199;
constexpr short Qty_BroadcastTable = 123; // 4199..4321, as the broadcast grid reads it
constexpr int SecRefStride = 4;
constexpr short Qty_SecRef = 3;
constexpr short Qty_LoadSecRef = 2;
constexpr int SecRefCount = 32;

// Block writes of the settings-file load and the factory reset. Both write the hub's settings from the
// ports' transmission control on, the reset one register further.
constexpr int Addr_GeneralBlockWrite = Addr_LinkControl;
constexpr short Qty_LoadGeneral = 20;  // 105..124
constexpr short Qty_ResetGeneral = 21; // 105..125
constexpr int Addr_PortBlockWrite = 1000;
constexpr short Qty_PortBlockWrite = 8; // 1000..1007

} // namespace Hub
