/*
 * Builds the list of register blocks each simulated unit answers. The hub itself gets its fixed
 * blocks, a statistics block sized by firmware, and one allocation table per port. Each port unit
 * gets the port blocks, and any other unit gets none.
 */
#include "HubRegisters.h"

namespace HubRegisters {

// Any firmware other than 22 or 23 falls back to the 24-register block, including 0 and negative
// numbers.
int StatsLength(int firmware) {
    switch (firmware) {
    case 22:
        return 35;
    case 23:
        return 37;
    default:
        return 24;
    }
}

QVector<Block> BlocksOf(int unit, int firmware) {
    if (unit == UnitHub) {
        QVector<Block> blocks = {
            {"general settings", General, GeneralLength, true},
            {"unit information", Info, InfoLength, false},
            {"statistics", Stats, StatsLength(firmware), true},
            {"table counts", TableCounts, TableCountsLength, false},
            {"run-time error report", RunTimeError, RunTimeErrorLength, true},
            {"unit name", UnitName, UnitNameLength, true},
        };
        // Tables start 70 registers apart but are only 66 long, so no block covers the 4 registers
        // between them. For example, port 1 covers 699 to 764 and port 2 starts at 769.
        for (int port = 1; port <= PortCount; ++port)
            blocks.append({"allocation table", AllocationTable(port), AllocationLength, true});
        return blocks;
    }
    // Units 17 to 20, one per port, all get the same list; the port number does not shift any
    // address.
    if (unit > UnitHub && unit <= UnitHub + PortCount) {
        return {
            {"port settings", PortSettings, PortSettingsLength, true},
            {"link statistics", LinkStats, LinkStatsLength, true},
            {"user control", UserControl, UserControlLength, true},
            {"user-control test areas", TestAreas, TestAreasLength, true},
            {"table-exchange transmit tables", TransmitTables, TransmitTablesLength, true},
            // Filled by the link partners; a master only reads them.
            {"table-exchange receive tables", ReceiveTables, ReceiveTablesLength, false},
            {"secondary references", SecondaryRefs, SecondaryRefsLength, true},
        };
    }
    // Unknown units, such as 0 or 21 and up, answer no block at all.
    return {};
}

} // namespace HubRegisters
