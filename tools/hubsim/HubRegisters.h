#pragma once

#include <QVector>

// The simulated hub's own register map: the blocks a real hub answers, with their first address (0-based,
// as on the wire), their length and whether a master may write them. It is kept apart from the program's
// map on purpose, so that a wrong address on either side shows up as an exception instead of being copied.
namespace HubRegisters {

constexpr int UnitHub = 16;
constexpr int PortCount = 4;
constexpr int UnitPort(int port) {
    return UnitHub + port;
}

// Blocks of the hub (unit 16).
constexpr int Clock = 99; // day, month, year (less 2000), hour, minute, second
constexpr int ClockLength = 6;
constexpr int General = 99; // clock, port transmission control, network, client access, LED test
constexpr int GeneralLength = 108;
constexpr int LinkControl = 105; // transmission control of port p at 105 + p - 1
constexpr int TcpPort = 109;
constexpr int EthernetTimeout = 110;
constexpr int EthernetTimeoutAction = 111;
constexpr int FixedIp = 112;
constexpr int RequestedIp = 113; // 4 octets
constexpr int Router = 117;      // 4 octets
constexpr int Mask = 121;        // 4 octets
constexpr int ClientAccessEnable = 125;
constexpr int ClientRanges = 126; // 16 ranges of 5 registers
constexpr int ClientRangeCount = 16;
constexpr int LedTest = 206; // 0 none, 1 green, 2 red, 3 yellow, 4 cycle

constexpr int Info = 499;
constexpr int InfoLength = 31;
constexpr int InfoVersion = 499;  // 4 registers
constexpr int InfoChecksum = 503; // 2 registers
constexpr int InfoMac = 507;      // 3 registers
constexpr int InfoStatus = 510;
constexpr int InfoAddressesInUse = 512; // IP, router, mask: 12 registers
constexpr int InfoLeds = 524;           // power, network, ports 1 to 4
constexpr int LedCount = 6;

// The statistics block is as long as the firmware makes it: 35 registers on firmware 22, 37 on 23, else 24.
constexpr int Stats = 599;
constexpr int StatsTxCount = 599;
constexpr int StatsRxCount = 600;
constexpr int StatsTxErrors = 601;
constexpr int StatsPowerOn = 604;
constexpr int StatsWatchdog = 605;
constexpr int StatsBlockedCount = 617; // then the last blocked client, 5 registers
constexpr int StatsActiveConnections = 623;
constexpr int StatsTotalConnections = 625;
constexpr int StatsModbusTx = 626;
constexpr int StatsTotalAcks = 628;
constexpr int StatsModbusRx = 629;
constexpr int StatsClosings = 631;
constexpr int StatsAddressAllocations = 633;
constexpr int StatsFlashWrites = 634;
int StatsLength(int firmware);

constexpr int Allocations = 699; // port p at 699 + 70 * (p - 1)
constexpr int AllocationStride = 70;
constexpr int AllocationLength = 66;
constexpr int AllocationTable(int port) {
    return Allocations + AllocationStride * (port - 1);
}

constexpr int TableCounts = 979;
constexpr int TableCountsLength = 5;

constexpr int RunTimeError = 6999; // count, line, file name in 8 registers
constexpr int RunTimeErrorLength = 10;

constexpr int UnitName = 8999; // one character per register
constexpr int UnitNameLength = 15;

// Blocks of each serial port (units 17 to 20).
constexpr int PortSettings = 999; // port number, then the settings the program writes from 1000 on
constexpr int PortSettingsLength = 11;
constexpr int PortPartners = 1001;
constexpr int PortChannelType = 1002;

constexpr int LinkStats = 1099;
constexpr int LinkStatsLength = 72;
constexpr int LinkFramesSent = 1099; // 32 bits
constexpr int LinkFramesAcked = 1101;
constexpr int LinkMessagesAcked = 1102;
constexpr int LinkAcksSent = 1103;
constexpr int LinkFramesReceived = 1104;
constexpr int LinkFramesProcessed = 1105; // 32 bits
constexpr int LinkCrcErrors = 1109;
constexpr int LinkLastCrcPartner = 1110;
constexpr int LinkCounters = 1099; // "Clear Stats" zeroes these 32
constexpr int LinkCountersLength = 32;
constexpr int LinkActivity = 1139; // primary, then addresses 1 to 31
constexpr int LinkActivityLength = 32;

constexpr int UserControl = 1899;
constexpr int UserControlLength = 20;
constexpr int UCSendState = 1899;
constexpr int UCSendLength = 1902;
constexpr int UCRegistersTx = 1905;
constexpr int UCReceiveState = 1909;
constexpr int UCReceiveLength = 1912;
constexpr int UCRegistersRx = 1915;

// The data areas are windows the master slides: a test area starts anywhere from 1999 to 3998 and reads
// up to 125 registers, a transmit table k (0 to 31) starts at 3999 + k and reads up to 111, a receive
// table at 4099 + k up to 112. Each window reaches as far as its last start and longest read take it.
constexpr int TestAreas = 1999;
constexpr int TestAreasLength = 3998 + 125 - TestAreas;
constexpr int TableCount = 32;
constexpr int TransmitTables = 3999;
constexpr int TransmitTablesLength = TableCount - 1 + 111;
constexpr int ReceiveTables = 4099;
constexpr int ReceiveTablesLength = TableCount - 1 + 112;

constexpr int SecondaryRefs = 4199; // reference k at 4199 + 4k, 4 registers each
constexpr int SecondaryRefStride = 4;
constexpr int SecondaryRefCount = 32;
constexpr int SecondaryRefsLength = SecondaryRefStride * SecondaryRefCount;

struct Block {
    const char *name;
    int first;
    int length;
    bool writable;
};

// The blocks a unit answers; the hub's statistics block as long as the firmware makes it.
QVector<Block> BlocksOf(int unit, int firmware);

} // namespace HubRegisters
