/*
 * Simulates the register memory of one hub: five units of 65536 16-bit registers, filled at
 * construction with fixed sample values, then served to a master through accepts, read and write,
 * which do no range checks of their own. The clock lives as an offset from system time and is
 * copied into the clock registers only when a read or write overlaps them; a write over those
 * registers moves the offset or, if it spells REBOOT, runs the reboot steps. tick is run once a
 * second to advance the watchdog, link and user-control counters, and the count methods update the
 * traffic statistics as requests and connections come and go.
 */
#include "HubModel.h"

#include "HubRegisters.h"

namespace {

using namespace HubRegisters;

// Bits of the hub status word: bit 0 is tested at start and cleared by a valid clock write, bit 3
// is set by a network-settings write and cleared by reboot.
constexpr int StatusDateTimeNeeded = 1 << 0;
constexpr int StatusRebootRequest = 1 << 3;
// A LinkControl value of 1 enables a port's transmission only until reboot, which resets it to 0.
constexpr quint16 LinkEnabledUntilPowerCycle = 1;

// Packs colour into the low byte and flash mode into the high byte, so Led(2, 11) is 0x0B02.
constexpr quint16 Led(int colour, int flashMode) {
    return static_cast<quint16>(colour | (flashMode << 8));
}

// Colour code shown by every LED for each LED test (1 green, 2 red, 3 yellow, 4 cycle): the LED
// registers code 1 green, 2 yellow, 3 red, 4 three-colour cycle.
constexpr int LedTestColour[5] = {0, 1, 3, 2, 4};

// The word the reboot command writes over the clock.
const QVector<quint16> RebootWord = {'R', 'E', 'B', 'O', 'O', 'T'};

} // namespace

// firmware is the fourth version word (23 with the default identity) and selects the register
// blocks accepts allows; every unit is zeroed before filling, so any register not set below reads
// 0.
HubModel::HubModel(const HubIdentity &identity) : firmware(identity.version[3]) {
    for (auto &space : units)
        space = QVector<quint16>(RegisterCount, 0);
    fillHub(identity);
    for (int port = 1; port <= PortCount; ++port)
        fillPort(port);
    // A hub that reports its clock as not set starts counting from the turn of the century.
    if (identity.status & StatusDateTimeNeeded)
        clockOffsetMs = QDateTime::currentDateTime().msecsTo(QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
}

void HubModel::fillHub(const HubIdentity &identity) {
    const int hub = UnitHub;
    // One LinkControl word per port: ports 1 and 2 get 2, port 3 gets 1 and port 4 gets 0, so tick
    // never moves frames on port 4.
    const quint16 linkControl[PortCount] = {2, 2, 1, 0};
    for (int portIndex = 0; portIndex < PortCount; ++portIndex)
        reg(hub, LinkControl + portIndex) = linkControl[portIndex];
    reg(hub, TcpPort) = 502;
    reg(hub, EthernetTimeout) = 1000;
    reg(hub, FixedIp) = 1;
    const quint16 ip[4] = {192, 168, 1, 10}, router[4] = {192, 168, 1, 1}, mask[4] = {255, 255, 255, 0};
    for (int i = 0; i < 4; ++i) {
        reg(hub, RequestedIp + i) = ip[i];
        reg(hub, Router + i) = router[i];
        reg(hub, Mask + i) = mask[i];
    }
    reg(hub, ClientAccessEnable) = 0x0003;
    for (int r = 0; r < ClientRangeCount; ++r) {
        const int first = ClientRanges + 5 * r;
        const quint16 range[5] = {192, 168, 1, static_cast<quint16>(10 * (r + 1)),
                                  static_cast<quint16>(10 * (r + 1) + 9)};
        for (int i = 0; i < 5; ++i)
            reg(hub, first + i) = range[i];
    }

    for (int i = 0; i < 4; ++i)
        reg(hub, InfoVersion + i) = identity.version[i];
    reg(hub, InfoChecksum) = 0x3C5A;
    reg(hub, InfoChecksum + 1) = 0x0012;
    // 02:56:4F:52:00:10, two bytes per register, the first in the low byte.
    reg(hub, InfoMac) = 0x5602;
    reg(hub, InfoMac + 1) = 0x524F;
    reg(hub, InfoMac + 2) = 0x1000;
    reg(hub, InfoStatus) = identity.status;
    // Runs only after the requested IP, router and mask are stored, because it copies the 12
    // registers from RequestedIp into the addresses-in-use block.
    copyAddressesInUse();
    // read replaces these six words during an LED test without changing what is stored.
    const quint16 leds[6] = {Led(1, 0), Led(1, 3), Led(1, 2), Led(2, 11), Led(3, 0), Led(0, 0)};
    for (int i = 0; i < 6; ++i)
        reg(hub, InfoLeds + i) = leds[i];

    reg(hub, StatsPowerOn) = 3;
    reg(hub, StatsBlockedCount) = 1;
    // The one blocked entry follows its count: four address octets, then 502, in the next five
    // registers.
    const quint16 blocked[5] = {192, 168, 1, 77, 502};
    for (int i = 0; i < 5; ++i)
        reg(hub, StatsBlockedCount + 1 + i) = blocked[i];
    reg(hub, StatsAddressAllocations) = 1;
    reg(hub, StatsFlashWrites) = 12;

    for (int port = 1; port <= PortCount; ++port) {
        const int table = AllocationTable(port);
        reg(hub, table) = 10;     // user control send
        reg(hub, table + 1) = 10; // user control receive
        if (port == 1) {
            for (int entry = 4; entry < 8; ++entry)
                reg(hub, table + entry) = 16; // secondaries 1 and 2
        }
    }
    const quint16 tables[TableCountsLength] = {4, 2, 2, 0, 248};
    for (int i = 0; i < TableCountsLength; ++i)
        reg(hub, TableCounts + i) = tables[i];

    // An old run-time error report, already cleared: count 0, but line and file name still there.
    reg(hub, RunTimeError + 1) = 417;
    const QByteArray file("hub_main.c");
    // Two characters per register, the first in the low byte; the ten characters of hub_main.c
    // fill five registers, and an odd length leaves the last high byte 0.
    for (int i = 0; i < file.size(); i += 2) {
        const quint8 low = static_cast<quint8>(file.at(i));
        const quint8 high = i + 1 < file.size() ? static_cast<quint8>(file.at(i + 1)) : 0;
        reg(hub, RunTimeError + 2 + i / 2) = static_cast<quint16>(low | (high << 8));
    }

    // Truncating leftJustified pads with spaces or cuts to exactly UnitNameLength, so every name
    // register is written, each with one UTF-16 code unit.
    const QString name = identity.unitName.leftJustified(UnitNameLength, QLatin1Char(' '), true);
    for (int i = 0; i < UnitNameLength; ++i)
        reg(hub, UnitName + i) = name.at(i).unicode();
}

void HubModel::fillPort(int port) {
    const int unit = UnitPort(port);
    const int portIndex = port - 1;
    // Per-port defaults indexed by port - 1; a channel type of 0 leaves port 4 without link
    // counters, and entries of -1 are stored as 0xFFFF by the cast below.
    const qint16 channelType[PortCount] = {1, 11, 18, 0};
    const qint16 receiveMode[PortCount] = {0, -1, 0, 0};
    const qint16 interfaceMode[PortCount] = {0, -1, 1, 0};
    const qint16 timeoutAction[PortCount] = {0, 1, 0, 0};
    const qint16 settings[PortSettingsLength] = {static_cast<qint16>(port),
                                                 static_cast<qint16>(port),
                                                 2,
                                                 channelType[portIndex],
                                                 0,
                                                 receiveMode[portIndex],
                                                 interfaceMode[portIndex],
                                                 0,
                                                 timeoutAction[portIndex],
                                                 0,
                                                 0};
    for (int k = 0; k < PortSettingsLength; ++k)
        reg(unit, PortSettings + k) = static_cast<quint16>(settings[k]);

    if (channelType[portIndex] != 0) {
        // Counters that have run for a while, frames sent already past 16 bits.
        add32(unit, LinkFramesSent, 70000u * port);
        reg(unit, LinkFramesAcked) = static_cast<quint16>(4000 * port);
        reg(unit, LinkFramesReceived) = static_cast<quint16>(4100 * port);
        add32(unit, LinkFramesProcessed, 69000u * port);
        reg(unit, LinkCrcErrors) = static_cast<quint16>(port);
        reg(unit, LinkLastCrcPartner) = 2;
    }

    const quint16 userControl[UserControlLength] = {
        0, 2, 1, 10, static_cast<quint16>(port), 0, 0, 0, 0, 0, 0, 2, 1, 10, 0, 0, 0, 0, 0, 0};
    for (int k = 0; k < UserControlLength; ++k)
        reg(unit, UserControl + k) = userControl[k];

    // Data areas hold a pattern that tells port and position apart.
    for (int a = TestAreas; a <= 3998; ++a)
        reg(unit, a) = static_cast<quint16>((port << 12) | ((a - TestAreas) & 0x0FFF));
    // Transmit tables also set bit 11, with the offset added unmasked.
    for (int a = TransmitTables; a < SecondaryRefs; ++a)
        reg(unit, a) = static_cast<quint16>((port << 12) | 0x0800 | (a - TransmitTables));

    // Four secondary references SecondaryRefStride apart; k = 0 writes 0x8008, 1 and 0x0108.
    for (int k = 0; k < 4; ++k) {
        const int entry = SecondaryRefs + SecondaryRefStride * k;
        reg(unit, entry) = static_cast<quint16>(0x8000 | (8 + k));
        reg(unit, entry + 1) = static_cast<quint16>(k + 1);
        reg(unit, entry + 2) = static_cast<quint16>(((k + 1) << 8) | (8 + k));
    }
}

// The 32-bit counter keeps its low word at address and its high word at address + 1; the sum wraps
// modulo 2^32.
void HubModel::add32(int unit, int address, quint32 amount) {
    const quint32 value = (reg(unit, address) | (quint32(reg(unit, address + 1)) << 16)) + amount;
    reg(unit, address) = static_cast<quint16>(value & 0xFFFF);
    reg(unit, address + 1) = static_cast<quint16>(value >> 16);
}

// Called at start and on reboot only, so network settings written meanwhile reach the
// addresses-in-use block after a reboot.
void HubModel::copyAddressesInUse() {
    const int hub = UnitHub;
    for (int i = 0; i < 12; ++i)
        reg(hub, InfoAddressesInUse + i) = reg(hub, RequestedIp + i);
}

QDateTime HubModel::clock() const {
    // Hub time is system time shifted by clockOffsetMs, so it keeps running between reads.
    return QDateTime::currentDateTime().addMSecs(clockOffsetMs);
}

void HubModel::refreshClock() {
    const QDateTime now = clock();
    // Fields go day, month, year minus 2000, hour, minute, second, so 2025 is stored as 25.
    const quint16 fields[ClockLength] = {
        static_cast<quint16>(now.date().day()),         static_cast<quint16>(now.date().month()),
        static_cast<quint16>(now.date().year() - 2000), static_cast<quint16>(now.time().hour()),
        static_cast<quint16>(now.time().minute()),      static_cast<quint16>(now.time().second())};
    for (int i = 0; i < ClockLength; ++i)
        reg(UnitHub, Clock + i) = fields[i];
}

bool HubModel::accepts(int unit, int address, int quantity, bool writing) const {
    // A range is accepted only when it fits inside a single block of the firmware's list for the
    // unit; a range spanning two adjacent blocks is refused, and a write also needs a writable
    // block.
    for (const HubRegisters::Block &block : HubRegisters::BlocksOf(unit, firmware)) {
        if ((block.writable || !writing) && address >= block.first &&
            address + quantity <= block.first + block.length)
            return true;
    }
    return false;
}

QVector<quint16> HubModel::read(int unit, int address, int quantity) {
    // The clock registers are refreshed only when the requested range overlaps them, so value()
    // can show an older time.
    if (unit == UnitHub && address < Clock + ClockLength && address + quantity > Clock)
        refreshClock();
    // The slice is a separate vector, so the LED override below never reaches the stored
    // registers.
    QVector<quint16> values = units[unit - FirstUnit].mid(address, quantity);
    // During an LED test the LED registers report the test colours; the hub's own states come back after.
    const quint16 test = value(UnitHub, LedTest);
    // An LED test value of 2, for example, maps through LedTestColour to 3, and each LED reads
    // Led(3, 0) = 3.
    if (unit == UnitHub && test >= 1 && test <= 4) {
        for (int led = InfoLeds; led < InfoLeds + LedCount; ++led) {
            if (led >= address && led < address + quantity)
                values[led - address] = Led(LedTestColour[test], 0);
        }
    }
    return values;
}

void HubModel::write(int unit, int address, const QVector<quint16> &values) {
    // Refreshing first lets the write overlay only the fields it carries; a write of the minute
    // alone keeps the running date, hour and second.
    const bool overClock =
        unit == UnitHub && address < Clock + ClockLength && address + values.size() > Clock;
    // A write of part of the clock changes only those fields of the running clock.
    if (overClock)
        refreshClock();
    for (int i = 0; i < values.size(); ++i)
        reg(unit, address + i) = values[i];
    // Port units only store values; the reactions below are for the hub unit alone.
    if (unit != UnitHub)
        return;
    if (overClock)
        applyClockWrite();
    // New network settings take effect at the next start, so the hub asks for one.
    if (address <= Mask + 3 && address + values.size() > TcpPort)
        reg(unit, InfoStatus) |= StatusRebootRequest;
    // Hub-wide settings are kept in flash.
    if (address <= LedTest && address + values.size() > LinkControl)
        reg(unit, StatsFlashWrites) += 1;
}

void HubModel::applyClockWrite() {
    // units[0] is unit FirstUnit; the six clock registers are compared as a whole against REBOOT,
    // whose letters stay in them until the next refresh.
    const QVector<quint16> fields = units[0].mid(Clock, ClockLength);
    if (fields == RebootWord) {
        reboot();
        return;
    }
    // Years below 2000 count from 2000, so 25 becomes 2025, while 2025 itself is kept.
    const int year = fields[2] < 2000 ? fields[2] + 2000 : fields[2];
    const QDate date(year, fields[1], fields[0]);
    const QTime time(fields[3], fields[4], fields[5]);
    // A clock that makes no date is not taken; the next read shows the running clock again.
    if (!date.isValid() || !time.isValid())
        return;
    // The new offset makes clock() read the written time now and run on from it.
    clockOffsetMs = QDateTime::currentDateTime().msecsTo(QDateTime(date, time));
    reg(UnitHub, InfoStatus) &= static_cast<quint16>(~StatusDateTimeNeeded);
}

void HubModel::reboot() {
    const int hub = UnitHub;
    // Clears the reboot request, counts one more power-on and publishes the requested network
    // settings as the addresses in use.
    reg(hub, InfoStatus) &= static_cast<quint16>(~StatusRebootRequest);
    reg(hub, StatsPowerOn) += 1;
    copyAddressesInUse();
    // Transmission enabled only until the next power cycle ends here; an LED test does not survive it.
    for (int portIndex = 0; portIndex < PortCount; ++portIndex) {
        if (value(hub, LinkControl + portIndex) == LinkEnabledUntilPowerCycle)
            reg(hub, LinkControl + portIndex) = 0;
    }
    reg(hub, LedTest) = 0;
}

void HubModel::tick() {
    ++secondsAlive;
    const int hub = UnitHub;
    reg(hub, StatsWatchdog) += 1;
    for (int port = 1; port <= PortCount; ++port) {
        const int unit = UnitPort(port);
        // A port in use moves frames only while its transmission is enabled.
        if (value(unit, PortChannelType) != 0 && value(hub, LinkControl + port - 1) != 0) {
            add32(unit, LinkFramesSent, 25);
            reg(unit, LinkFramesAcked) += 25;
            reg(unit, LinkMessagesAcked) += 5;
            reg(unit, LinkAcksSent) += 25;
            reg(unit, LinkFramesReceived) += 25;
            add32(unit, LinkFramesProcessed, 25);
            // secondsAlive makes this a CRC error every 37th tick on each active port.
            if (secondsAlive % 37 == 0)
                reg(unit, LinkCrcErrors) += 1;
            // PortPartners is read as signed and bounded to 0..31, so activity registers 0 through
            // partners, one to 32 of them, each move by one; 0xFFFF reads as -1 and moves just
            // one.
            const int partners = qBound(0, static_cast<qint16>(value(unit, PortPartners)), 31);
            for (int a = 0; a <= partners; ++a)
                reg(unit, LinkActivity + a) += 1;
        }
        // A user-control request is carried out within the second and its flag falls back to ready.
        if (value(unit, UCSendState) == 1) {
            // The request length is added to the running total as the state falls back to 0.
            reg(unit, UCSendState) = 0;
            reg(unit, UCRegistersTx) += value(unit, UCSendLength);
        }
        if (value(unit, UCReceiveState) == 1) {
            reg(unit, UCReceiveState) = 0;
            reg(unit, UCRegistersRx) += value(unit, UCReceiveLength);
        }
    }
}

void HubModel::countRequest(bool tcp) {
    reg(UnitHub, StatsRxCount) += 1;
    if (tcp)
        reg(UnitHub, StatsModbusRx) += 1;
}

void HubModel::countReply(bool tcp, bool exception) {
    // Every reply counts as sent, an exception reply also as an error, and a TCP reply also in the
    // Modbus and acknowledgement counters.
    reg(UnitHub, StatsTxCount) += 1;
    if (exception)
        reg(UnitHub, StatsTxErrors) += 1;
    if (tcp) {
        reg(UnitHub, StatsModbusTx) += 1;
        reg(UnitHub, StatsTotalAcks) += 1;
    }
}

void HubModel::countConnectionOpened() {
    // The live count is kept in activeConnections and copied into the register as 16 bits.
    reg(UnitHub, StatsActiveConnections) = static_cast<quint16>(++activeConnections);
    reg(UnitHub, StatsTotalConnections) += 1;
}

void HubModel::countConnectionClosed() {
    // qMax keeps the count at 0 if more closings than openings are reported.
    activeConnections = qMax(0, activeConnections - 1);
    reg(UnitHub, StatsActiveConnections) = static_cast<quint16>(activeConnections);
    reg(UnitHub, StatsClosings) += 1;
}
