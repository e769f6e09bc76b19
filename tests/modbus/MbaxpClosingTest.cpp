// Writes fired just before the control goes (the program writes the unit name as its window closes)
// still reach the hub, whether the link was idle or busy with the poll.
#include "HubMap.h"
#include "HubSimServer.h"
#include "ModbusTestSupport.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

constexpr int WaitMs = 3000;

void FireUnitName(TMbaxp &control, const QString &name) {
    control.PresetMultipleRegisters(Hub::Handle_Write, Hub::UnitHub, Hub::Addr_UnitName, Hub::Qty_UnitName,
                                    1000);
    for (short i = 0; i < Hub::Qty_UnitName; ++i)
        control.SetRegister(Hub::Handle_Write, i, static_cast<short>(name.at(i).unicode()));
    control.UpdateOnce(Hub::Handle_Write);
}

QString UnitName(HubModel &hub) {
    QString name;
    for (quint16 unit : hub.read(Hub::UnitHub, Hub::Addr_UnitName, Hub::Qty_UnitName))
        name += QChar(unit);
    return name;
}

} // namespace

TEST(MbaxpClosingTest, WritesFiredJustBeforeTheControlGoesReachTheHubOverTcp) {
    for (const bool busy : {false, true}) {
        HubSimOptions options;
        options.tcpPort = 0;
        options.replyDelayMs = 50;
        HubSimServer sim(options);
        QString error;
        ASSERT_TRUE(sim.start(&error)) << error;
        auto control = std::make_unique<TMbaxp>();
        PointAtLoopback(*control, sim.tcpPort());
        ASSERT_TRUE(control->OpenConnection());
        if (busy) {
            for (short handle = 1; handle <= 5; ++handle) {
                control->ReadHoldingRegisters(handle, Hub::UnitHub, 99, 10, 2500);
                control->UpdateOnce(handle);
            }
        }
        FireUnitName(*control, "CLOSING UNIT   ");
        control->PresetSingleRegister(Hub::Handle_Write, Hub::UnitPort(1), Hub::Addr_PortSettings + 1, 100);
        control->SetRegister(Hub::Handle_Write, 0, 12);
        control->UpdateOnce(Hub::Handle_Write);
        control.reset();

        EXPECT_TRUE(WaitFor([&] { return UnitName(sim.model()) == "CLOSING UNIT   "; }, WaitMs))
            << "busy " << busy;
        EXPECT_TRUE(WaitFor(
            [&] { return sim.model().value(Hub::UnitPort(1), Hub::Addr_PortSettings + 1) == 12; }, WaitMs))
            << "busy " << busy;
    }
}
