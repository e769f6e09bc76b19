#include "HubModel.h"

#include "HubMap.h"

namespace {

// Positions inside the blocks of the register map that the simulator gives life to.
constexpr int Info_Version = Hub::Addr_UnitInfo;
constexpr int Info_Checksum = Hub::Addr_UnitInfo + 4;
constexpr int Info_Mac = Hub::Addr_UnitInfo + 8;
constexpr int Info_Status = Hub::Addr_UnitInfo + 11;
constexpr int Info_AddressesInUse = Hub::Addr_UnitInfo + 13; // IP, router, mask: 12 registers
constexpr int Info_Leds = Hub::Addr_UnitInfo + 25;

constexpr int Stats_TxCount = Hub::Addr_Statistics;
constexpr int Stats_RxCount = Hub::Addr_Statistics + 1;
constexpr int Stats_TxErrors = Hub::Addr_Statistics + 2;
constexpr int Stats_PowerOn = Hub::Addr_Statistics + 5;
constexpr int Stats_Watchdog = Hub::Addr_Statistics + 6;
constexpr int Stats_BlockedCount = Hub::Addr_Statistics + 18;
constexpr int Stats_ActiveConnections = Hub::Addr_Statistics + 24;
constexpr int Stats_TotalConnections = Hub::Addr_Statistics + 26;
constexpr int Stats_ModbusTx = Hub::Addr_Statistics + 27;
constexpr int Stats_TotalAcks = Hub::Addr_Statistics + 29;
constexpr int Stats_ModbusRx = Hub::Addr_Statistics + 30;
constexpr int Stats_Closings = Hub::Addr_Statistics + 32;
constexpr int Stats_AddressAllocations = Hub::Addr_Statistics + 34;
constexpr int Stats_FlashWrites = Hub::Addr_Statistics + 35;

constexpr int Port_ChannelType = Hub::Addr_PortSettings + 3;

constexpr int Link_FramesSent = Hub::Addr_LinkStats; // 32 bits
constexpr int Link_FramesAcked = Hub::Addr_LinkStats + 2;
constexpr int Link_MessagesAcked = Hub::Addr_LinkStats + 3;
constexpr int Link_AcksSent = Hub::Addr_LinkStats + 4;
constexpr int Link_FramesReceived = Hub::Addr_LinkStats + 5;
constexpr int Link_FramesProcessed = Hub::Addr_LinkStats + 6; // 32 bits
constexpr int Link_CrcErrors = Hub::Addr_LinkStats + 10;
constexpr int Link_LastCrcPartner = Hub::Addr_LinkStats + 11;
constexpr int Link_ActivityPrimary = Hub::Addr_LinkStats + 40;

constexpr int UC_SendState = Hub::Addr_UserControl;
constexpr int UC_SendLength = Hub::Addr_UserControl + 3;
constexpr int UC_RegistersTx = Hub::Addr_UserControl + 6;
constexpr int UC_ReceiveState = Hub::Addr_UserControl + 10;
constexpr int UC_ReceiveLength = Hub::Addr_UserControl + 13;
constexpr int UC_RegistersRx = Hub::Addr_UserControl + 16;

constexpr int StatusDateTimeNeeded = 1 << 0;
constexpr int StatusRebootRequest = 1 << 3;

constexpr quint16 Led(int colour, int flashMode) {
    return static_cast<quint16>(colour | (flashMode << 8));
}

// The word the reboot command writes over the clock.
const QVector<quint16> RebootWord = {'R', 'E', 'B', 'O', 'O', 'T'};

} // namespace

HubModel::HubModel(const HubIdentity &identity) {
    for (auto &space : units)
        space = QVector<quint16>(RegisterCount, 0);
    fillHub(identity);
    for (int port = 1; port <= Hub::PortCount; ++port)
        fillPort(port);
    // A hub that reports its clock as not set starts counting from the turn of the century.
    if (identity.status & StatusDateTimeNeeded)
        clockOffsetMs = QDateTime::currentDateTime().msecsTo(QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
}

void HubModel::fillHub(const HubIdentity &identity) {
    const int hub = Hub::UnitHub;
    const quint16 linkControl[Hub::PortCount] = {2, 2, 1, 0};
    for (int p = 0; p < Hub::PortCount; ++p)
        reg(hub, Hub::Addr_LinkControl + p) = linkControl[p];
    reg(hub, Hub::Addr_IPPort) = 502;
    reg(hub, Hub::Addr_IPTimeout) = 1000;
    reg(hub, Hub::Addr_DefineIP) = 1;
    const quint16 ip[4] = {192, 168, 1, 10}, router[4] = {192, 168, 1, 1}, mask[4] = {255, 255, 255, 0};
    for (int i = 0; i < 4; ++i) {
        reg(hub, Hub::Addr_IP + i) = ip[i];
        reg(hub, Hub::Addr_Router + i) = router[i];
        reg(hub, Hub::Addr_Mask + i) = mask[i];
    }
    reg(hub, Hub::Addr_RangeEnable) = 0x0003;
    for (int r = 0; r < Hub::RangeCount; ++r) {
        const int first = Hub::Addr_Ranges + 5 * r;
        const quint16 range[5] = {192, 168, 1, static_cast<quint16>(10 * (r + 1)),
                                  static_cast<quint16>(10 * (r + 1) + 9)};
        for (int i = 0; i < 5; ++i)
            reg(hub, first + i) = range[i];
    }

    for (int i = 0; i < 4; ++i)
        reg(hub, Info_Version + i) = identity.version[i];
    reg(hub, Info_Checksum) = 0x3C5A;
    reg(hub, Info_Checksum + 1) = 0x0012;
    // 02:56:4F:52:00:10, two bytes per register, the first in the low byte.
    reg(hub, Info_Mac) = 0x5602;
    reg(hub, Info_Mac + 1) = 0x524F;
    reg(hub, Info_Mac + 2) = 0x1000;
    reg(hub, Info_Status) = identity.status;
    copyAddressesInUse();
    const quint16 leds[6] = {Led(1, 0), Led(1, 3), Led(1, 2), Led(2, 11), Led(3, 0), Led(0, 0)};
    for (int i = 0; i < 6; ++i)
        reg(hub, Info_Leds + i) = leds[i];

    reg(hub, Stats_PowerOn) = 3;
    reg(hub, Stats_BlockedCount) = 1;
    const quint16 blocked[5] = {192, 168, 1, 77, 502};
    for (int i = 0; i < 5; ++i)
        reg(hub, Stats_BlockedCount + 1 + i) = blocked[i];
    reg(hub, Stats_AddressAllocations) = 1;
    reg(hub, Stats_FlashWrites) = 12;

    for (int port = 1; port <= Hub::PortCount; ++port) {
        const int table = Hub::AllocationAddress(port);
        reg(hub, table) = 10;     // user control send
        reg(hub, table + 1) = 10; // user control receive
        if (port == 1) {
            for (int entry = 4; entry < 8; ++entry)
                reg(hub, table + entry) = 16; // secondaries 1 and 2
        }
    }
    const quint16 tables[Hub::Qty_TableCounts] = {4, 2, 2, 0, 248};
    for (int i = 0; i < Hub::Qty_TableCounts; ++i)
        reg(hub, Hub::Addr_TableCounts + i) = tables[i];

    // An old run-time error report, already cleared: count 0, but line and file name still there.
    reg(hub, Hub::Addr_RunTimeError + 1) = 417;
    const QByteArray file("hub_main.c");
    for (int i = 0; i < file.size(); i += 2) {
        const quint8 low = static_cast<quint8>(file.at(i));
        const quint8 high = i + 1 < file.size() ? static_cast<quint8>(file.at(i + 1)) : 0;
        reg(hub, Hub::Addr_RunTimeError + 2 + i / 2) = static_cast<quint16>(low | (high << 8));
    }

    const QString name = identity.unitName.leftJustified(Hub::Qty_UnitName, QLatin1Char(' '), true);
    for (int i = 0; i < Hub::Qty_UnitName; ++i)
        reg(hub, Hub::Addr_UnitName + i) = name.at(i).unicode();
}

void HubModel::fillPort(int port) {
    const int unit = Hub::UnitPort(port);
    const int i = port - 1;
    const qint16 channelType[Hub::PortCount] = {1, 11, 18, 0};
    const qint16 receiveMode[Hub::PortCount] = {0, -1, 0, 0};
    const qint16 interfaceMode[Hub::PortCount] = {0, -1, 1, 0};
    const qint16 timeoutAction[Hub::PortCount] = {0, 1, 0, 0};
    const qint16 settings[Hub::Qty_PortSettings] = {static_cast<qint16>(port),
                                                    static_cast<qint16>(port),
                                                    2,
                                                    channelType[i],
                                                    0,
                                                    receiveMode[i],
                                                    interfaceMode[i],
                                                    0,
                                                    timeoutAction[i],
                                                    0,
                                                    0};
    for (int k = 0; k < Hub::Qty_PortSettings; ++k)
        reg(unit, Hub::Addr_PortSettings + k) = static_cast<quint16>(settings[k]);

    if (channelType[i] != 0) {
        // Counters that have run for a while, frames sent already past 16 bits.
        add32(unit, Link_FramesSent, 70000u * port);
        reg(unit, Link_FramesAcked) = static_cast<quint16>(4000 * port);
        reg(unit, Link_FramesReceived) = static_cast<quint16>(4100 * port);
        add32(unit, Link_FramesProcessed, 69000u * port);
        reg(unit, Link_CrcErrors) = static_cast<quint16>(port);
        reg(unit, Link_LastCrcPartner) = 2;
    }

    const quint16 userControl[Hub::Qty_UserControl] = {
        0, 2, 1, 10, static_cast<quint16>(port), 0, 0, 0, 0, 0, 0, 2, 1, 10, 0, 0, 0, 0, 0, 0};
    for (int k = 0; k < Hub::Qty_UserControl; ++k)
        reg(unit, Hub::Addr_UserControl + k) = userControl[k];

    // Data areas hold a pattern that tells port and position apart.
    for (int a = Hub::Addr_UCAreaFirst; a <= Hub::Addr_UCAreaLast; ++a)
        reg(unit, a) = static_cast<quint16>((port << 12) | ((a - Hub::Addr_UCAreaFirst) & 0x0FFF));
    for (int a = Hub::Addr_TExTx; a < Hub::Addr_BroadcastTable; ++a)
        reg(unit, a) = static_cast<quint16>((port << 12) | 0x0800 | (a - Hub::Addr_TExTx));

    for (int k = 0; k < 4; ++k) {
        const int entry = Hub::Addr_BroadcastTable + Hub::SecRefStride * k;
        reg(unit, entry) = static_cast<quint16>(0x8000 | (8 + k));
        reg(unit, entry + 1) = static_cast<quint16>(k + 1);
        reg(unit, entry + 2) = static_cast<quint16>(((k + 1) << 8) | (8 + k));
    }
}

void HubModel::add32(int unit, int address, quint32 amount) {
    const quint32 value = (reg(unit, address) | (quint32(reg(unit, address + 1)) << 16)) + amount;
    reg(unit, address) = static_cast<quint16>(value & 0xFFFF);
    reg(unit, address + 1) = static_cast<quint16>(value >> 16);
}

void HubModel::copyAddressesInUse() {
    const int hub = Hub::UnitHub;
    for (int i = 0; i < 12; ++i)
        reg(hub, Info_AddressesInUse + i) = reg(hub, Hub::Addr_IP + i);
}

QDateTime HubModel::clock() const {
    return QDateTime::currentDateTime().addMSecs(clockOffsetMs);
}

void HubModel::refreshClock() {
    const QDateTime now = clock();
    const quint16 fields[Hub::Qty_HubTime] = {
        static_cast<quint16>(now.date().day()),         static_cast<quint16>(now.date().month()),
        static_cast<quint16>(now.date().year() - 2000), static_cast<quint16>(now.time().hour()),
        static_cast<quint16>(now.time().minute()),      static_cast<quint16>(now.time().second())};
    for (int i = 0; i < Hub::Qty_HubTime; ++i)
        reg(Hub::UnitHub, Hub::Addr_HubTime + i) = fields[i];
}

QVector<quint16> HubModel::read(int unit, int address, int quantity) {
    if (unit == Hub::UnitHub && address < Hub::Addr_HubTime + Hub::Qty_HubTime &&
        address + quantity > Hub::Addr_HubTime)
        refreshClock();
    return units[unit - FirstUnit].mid(address, quantity);
}

void HubModel::write(int unit, int address, const QVector<quint16> &values) {
    const bool overClock = unit == Hub::UnitHub && address < Hub::Addr_HubTime + Hub::Qty_HubTime &&
                           address + values.size() > Hub::Addr_HubTime;
    // A write of part of the clock changes only those fields of the running clock.
    if (overClock)
        refreshClock();
    for (int i = 0; i < values.size(); ++i)
        reg(unit, address + i) = values[i];
    if (unit != Hub::UnitHub)
        return;
    if (overClock)
        applyClockWrite();
    // New network settings take effect at the next start, so the hub asks for one.
    if (address <= Hub::Addr_Mask + 3 && address + values.size() > Hub::Addr_IPPort)
        reg(unit, Info_Status) |= StatusRebootRequest;
    // Hub-wide settings are kept in flash.
    if (address <= Hub::Addr_LEDTest && address + values.size() > Hub::Addr_LinkControl)
        reg(unit, Stats_FlashWrites) += 1;
}

void HubModel::applyClockWrite() {
    const QVector<quint16> fields = units[0].mid(Hub::Addr_HubTime, Hub::Qty_HubTime);
    if (fields == RebootWord) {
        reboot();
        return;
    }
    const int year = fields[2] < 2000 ? fields[2] + 2000 : fields[2];
    const QDate date(year, fields[1], fields[0]);
    const QTime time(fields[3], fields[4], fields[5]);
    // A clock that makes no date is not taken; the next read shows the running clock again.
    if (!date.isValid() || !time.isValid())
        return;
    clockOffsetMs = QDateTime::currentDateTime().msecsTo(QDateTime(date, time));
    reg(Hub::UnitHub, Info_Status) &= static_cast<quint16>(~StatusDateTimeNeeded);
}

void HubModel::reboot() {
    const int hub = Hub::UnitHub;
    reg(hub, Info_Status) &= static_cast<quint16>(~StatusRebootRequest);
    reg(hub, Stats_PowerOn) += 1;
    copyAddressesInUse();
}

void HubModel::tick() {
    ++secondsAlive;
    const int hub = Hub::UnitHub;
    reg(hub, Stats_Watchdog) += 1;
    for (int port = 1; port <= Hub::PortCount; ++port) {
        const int unit = Hub::UnitPort(port);
        if (value(unit, Port_ChannelType) != 0) {
            add32(unit, Link_FramesSent, 25);
            reg(unit, Link_FramesAcked) += 25;
            reg(unit, Link_MessagesAcked) += 5;
            reg(unit, Link_AcksSent) += 25;
            reg(unit, Link_FramesReceived) += 25;
            add32(unit, Link_FramesProcessed, 25);
            if (secondsAlive % 37 == 0)
                reg(unit, Link_CrcErrors) += 1;
            const int partners = qBound(0, static_cast<qint16>(value(unit, Hub::Addr_PortSettings + 2)), 31);
            for (int a = 0; a <= partners; ++a)
                reg(unit, Link_ActivityPrimary + a) += 1;
        }
        // A user-control request is carried out within the second and its flag falls back to ready.
        if (value(unit, UC_SendState) == 1) {
            reg(unit, UC_SendState) = 0;
            reg(unit, UC_RegistersTx) += value(unit, UC_SendLength);
        }
        if (value(unit, UC_ReceiveState) == 1) {
            reg(unit, UC_ReceiveState) = 0;
            reg(unit, UC_RegistersRx) += value(unit, UC_ReceiveLength);
        }
    }
}

void HubModel::countRequest(bool tcp) {
    reg(Hub::UnitHub, Stats_RxCount) += 1;
    if (tcp)
        reg(Hub::UnitHub, Stats_ModbusRx) += 1;
}

void HubModel::countReply(bool tcp, bool exception) {
    reg(Hub::UnitHub, Stats_TxCount) += 1;
    if (exception)
        reg(Hub::UnitHub, Stats_TxErrors) += 1;
    if (tcp) {
        reg(Hub::UnitHub, Stats_ModbusTx) += 1;
        reg(Hub::UnitHub, Stats_TotalAcks) += 1;
    }
}

void HubModel::countConnectionOpened() {
    reg(Hub::UnitHub, Stats_ActiveConnections) = static_cast<quint16>(++activeConnections);
    reg(Hub::UnitHub, Stats_TotalConnections) += 1;
}

void HubModel::countConnectionClosed() {
    activeConnections = qMax(0, activeConnections - 1);
    reg(Hub::UnitHub, Stats_ActiveConnections) = static_cast<quint16>(activeConnections);
    reg(Hub::UnitHub, Stats_Closings) += 1;
}
