#pragma once

#include <QDateTime>
#include <QString>
#include <QVector>
#include <array>

// What the simulated hub says it is: version registers 499..502 (1, 2, 1, 23 is firmware 23; a second
// part of 60 plays the sibling product Carrowin), status word 510 and unit name.
struct HubIdentity {
    std::array<quint16, 4> version{{1, 2, 1, 23}};
    quint16 status = 0;
    QString unitName = QStringLiteral("HUBSIM UNIT 1");
};

// The registers of one simulated hub: unit 16 (the hub itself) and units 17 to 20 (its serial ports),
// each with its own 65536 holding registers, filled with plausible values at start. Some of them live:
// the clock runs, the watchdog counter and the link statistics move once a second (tick()), the
// request counters follow the traffic, and a few writes act the way the hub acts on them.
class HubModel {
public:
    static constexpr int FirstUnit = 16;
    static constexpr int LastUnit = 20;
    static constexpr int RegisterCount = 65536;

    explicit HubModel(const HubIdentity &identity = HubIdentity());

    static bool HasUnit(int unit) { return unit >= FirstUnit && unit <= LastUnit; }

    // Whether the range lies entirely inside one block of the unit that a master may read (or write).
    bool accepts(int unit, int address, int quantity, bool writing) const;
    // Registers as a master reads them: the clock registers show the hub clock at this moment, the LEDs
    // an LED test in progress. The range must lie inside the unit's space.
    QVector<quint16> read(int unit, int address, int quantity);
    // Stores the values, then lets the hub act on them: a write over the clock sets the clock (or,
    // spelling REBOOT, reboots the hub), a change of the network settings asks for a reboot, hub-wide
    // settings count a flash write. Zeros written over counters clear them.
    void write(int unit, int address, const QVector<quint16> &values);
    // The stored register, without refreshing the clock.
    quint16 value(int unit, int address) const { return units[unit - FirstUnit][address]; }

    // One second of the hub's life.
    void tick();
    // Traffic counters of the statistics block.
    void countRequest(bool tcp);
    void countReply(bool tcp, bool exception);
    void countConnectionOpened();
    void countConnectionClosed();

    QDateTime clock() const;

private:
    quint16 &reg(int unit, int address) { return units[unit - FirstUnit][address]; }
    void add32(int unit, int address, quint32 amount);
    void fillHub(const HubIdentity &identity);
    void fillPort(int port);
    void refreshClock();
    void applyClockWrite();
    void reboot();
    void copyAddressesInUse();

    std::array<QVector<quint16>, LastUnit - FirstUnit + 1> units;
    int firmware;
    qint64 clockOffsetMs = 0;
    int secondsAlive = 0;
    int activeConnections = 0;
};
