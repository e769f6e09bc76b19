// The slot's registers: a good read holds exactly its reply, and a position past it raises EModbusError
// rather than reading outside the reply.
#include "HubSimServer.h"
#include "ModbusTestSupport.h"
#include "SysUtils.h"

#include <gtest/gtest.h>

namespace {

// Returns the message of the EModbusError that Register throws, or an empty QString when the read
// succeeds, so an empty result means the position is readable.
QString RegisterFailure(const TMbaxp &control, short handle, short index) {
    try {
        control.Register(handle, index);
    } catch (const EModbusError &e) {
        return e.Message();
    }
    return QString();
}

} // namespace

TEST(MbaxpRegisterTest, AReplyIsReadableUpToItsCountAndNoFurther) {
    TMbaxp control;
    QVector<quint16> reply(24);
    for (int i = 0; i < reply.size(); ++i)
        reply[i] = static_cast<quint16>(100 + i);
    // Stored as an unsigned 0xFFFF, but Register returns a short, so this one position reads back
    // as -1.
    reply[5] = 0xFFFF;
    control.InjectResultOk(3, reply);

    EXPECT_EQ(control.Register(3, 0), 100);
    EXPECT_EQ(control.Register(3, 23), 123);
    EXPECT_EQ(control.Register(3, 5), -1) << "registers read as signed 16-bit";

    // Index 24 is one past the last of 24 registers, and the message is expected to name the
    // index, the handle and the count held.
    const QString message = RegisterFailure(control, 3, 24);
    EXPECT_TRUE(message.contains("24")) << message;
    EXPECT_TRUE(message.contains("handle 3")) << message;
    EXPECT_TRUE(message.contains("holds 24")) << message;
    EXPECT_FALSE(RegisterFailure(control, 3, -1).isEmpty());
    EXPECT_FALSE(RegisterFailure(control, 99, 0).isEmpty()) << "a handle with no registers";

    // A shorter reply later shrinks what the slot holds.
    control.InjectResultOk(3, QVector<quint16>(2, 1));
    // Index 2 was readable in the 24-register reply; after this 2-register reply it must fail.
    EXPECT_FALSE(RegisterFailure(control, 3, 2).isEmpty());
}

TEST(MbaxpRegisterTest, AWriteSlotHoldsItsQuantityAndAReadDefinitionKeepsTheLastReply) {
    TMbaxp control;
    // A write slot of quantity 3 makes indexes 0 to 2 readable, starting at 0; index 3 and an
    // unknown handle 42 throw.
    control.PresetMultipleRegisters(0, 16, 300, 3, 1000);
    EXPECT_EQ(control.Register(0, 2), 0);
    control.SetRegister(0, 2, -5);
    EXPECT_EQ(control.Register(0, 2), -5);
    EXPECT_THROW(control.SetRegister(0, 3, 1), EModbusError);
    EXPECT_THROW(control.SetRegister(42, 0, 1), EModbusError);

    control.InjectResultOk(1, {9, 8, 7});
    // Defining a read of 108 registers does not replace the 3 registers already held, so index 2
    // still reads 7.
    control.ReadHoldingRegisters(1, 16, 99, 108, 2500);
    EXPECT_EQ(control.Register(1, 2), 7);
}

TEST(MbaxpRegisterTest, EachResultHandlerReadsTheReplyItIsAbout) {
    HubSimOptions options;
    // Port 0, with the port actually in use read back through sim.tcpPort().
    options.tcpPort = 0;
    HubSimServer sim(options);
    QString error;
    ASSERT_TRUE(sim.start(&error)) << error;
    TMbaxp control;
    PointAtLoopback(control, sim.tcpPort());
    ASSERT_TRUE(control.OpenConnection());

    // Two reads on one handle with different lengths: each handler sees the registers of its own reply.
    QList<QPair<int, short>> seen;
    QObject::connect(&control, &TMbaxp::ResultOk, [&](short handle) {
        int count = 0;
        // Probes indexes upward until one fails, so count is the length of the reply held when
        // ResultOk is emitted.
        while (RegisterFailure(control, handle, static_cast<short>(count)).isEmpty())
            ++count;
        seen.append({count, control.Register(handle, 0)});
    });
    control.ReadHoldingRegisters(10, 16, 499, 4, 2500);
    control.UpdateOnce(10);
    // Same handle with 11 registers instead of 4, so a handler reading a stale reply would count
    // the wrong length.
    control.ReadHoldingRegisters(10, 17, 999, 11, 2500);
    control.UpdateOnce(10);
    ASSERT_TRUE(WaitFor([&] { return seen.size() == 2; }, 5000));
    EXPECT_EQ(seen[0], qMakePair(4, short(1)));
    EXPECT_EQ(seen[1], qMakePair(11, short(1)));
}
