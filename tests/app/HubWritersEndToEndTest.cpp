// The writers and commands against the hub simulator: what the window sends lands in the simulator's
// registers and comes back through the poll.
#include "HubWritersFixture.h"

#include "ILLed.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTimer>

namespace {
constexpr int ReplyWaitMs = 15000;

// A second Modbus master on the simulator, to read its registers behind the window's back.
class SimulatorProbe {
public:
    explicit SimulatorProbe(quint16 port) {
        probe.SetConnection(0);
        probe.SetIPAddr1(127);
        probe.SetIPAddr2(0);
        probe.SetIPAddr3(0);
        probe.SetIPAddr4(1);
        probe.SetTCPIPPort(port);
        probe.SetTimeout(2000);
        open = probe.OpenConnection();
    }

    bool IsOpen() const { return open; }

    // The registers as signed values, or an empty list when the read failed.
    QVector<int> Read(short unit, int address, short quantity) {
        constexpr short Slot = 1;
        bool done = false, good = false;
        const auto ok = QObject::connect(&probe, &TMbaxp::ResultOk, [&](short) { done = good = true; });
        const auto error = QObject::connect(&probe, &TMbaxp::ResultError, [&](short, short) { done = true; });
        probe.ReadHoldingRegisters(Slot, unit, address, quantity, 1000);
        probe.UpdateOnce(Slot);
        WaitFor([&] { return done; }, ReplyWaitMs);
        QObject::disconnect(ok);
        QObject::disconnect(error);
        QVector<int> values;
        if (good)
            for (short i = 0; i < quantity; ++i)
                values.append(probe.Register(Slot, i));
        return values;
    }

private:
    TMbaxp probe;
    bool open = false;
};

QVector<int> Characters(const QString &text) {
    QVector<int> codes;
    for (QChar c : text)
        codes.append(c.unicode());
    return codes;
}
} // namespace

class HubWritersEndToEndTest : public HubWritersFixture {
protected:
    // The window on the simulator with its real clock and timers, as the program runs.
    TForm1 &StartOn(quint16 port) {
        WriteDataFile("Settings.ini", "[TForm1]\r\n" + LoopbackUnitSettings(port));
        TForm1 &started = Start();
        started.Now = [] { return QDateTime::currentDateTime(); };
        QObject::connect(started.Mbaxp1, &TMbaxp::ResultOk, &started,
                         [this](short h) { okHandles.insert(h); });
        started.Timer3->start();
        started.Timer2->start();
        return started;
    }

    QSet<short> okHandles;
};

TEST_F(HubWritersEndToEndTest, AFactoryResetLeavesTheHubAndItsPortsAtTheDefaults) {
    HubSimProcess sim({"--tcp", "0"});
    ASSERT_TRUE(sim.Start()) << sim.Output();
    const quint16 port = sim.TcpPort();
    TForm1 &form = StartOn(port);
    ASSERT_TRUE(WaitFor([&] { return okHandles.contains(1); }, ReplyWaitMs));

    dialogs.yesNoAnswers = {true};
    form.Button24->click();
    ASSERT_TRUE(WaitFor([&] { return okHandles.contains({191, 192, 193, 194, 195}); }, ReplyWaitMs));

    SimulatorProbe probe(port);
    ASSERT_TRUE(probe.IsOpen());
    EXPECT_EQ(probe.Read(16, 105, 21),
              (QVector<int>{0, 0, 0, 0, 502, 3000, 0, 1, 192, 168, 1, 101, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    for (short unit = 17; unit <= 20; ++unit)
        EXPECT_EQ(probe.Read(unit, 1000, 8), (QVector<int>{0, 1, 0, -1, -1, -1, 0, 0})) << "unit " << unit;

    // The next poll shows the defaults on the page.
    EXPECT_TRUE(WaitFor(
        [&] {
            return form.IP4->text() == "101" && form.IPTimeout->text() == "3000" &&
                   form.edtMask1->text() == "0";
        },
        ReplyWaitMs))
        << form.IP4->text() << " " << form.IPTimeout->text() << " " << form.edtMask1->text();
    EXPECT_TRUE(form.CheckBox1->isChecked());
    EXPECT_EQ(form.Label150->text(), "Enable bits (40126): 0 $0");
}

TEST_F(HubWritersEndToEndTest, AnAppliedUnitNameReachesTheHubAndShowsOnceTheEditorIsLeft) {
    HubSimProcess sim({"--tcp", "0"});
    ASSERT_TRUE(sim.Start()) << sim.Output();
    const quint16 port = sim.TcpPort();
    TForm1 &form = StartOn(port);
    ShowPage(form.TabSheet8);
    ASSERT_TRUE(WaitFor([&] { return okHandles.contains(10); }, ReplyWaitMs));

    Enter(form.Edit15);
    TypeOver(form.Edit15, "Well 7");
    form.Button38->click();

    SimulatorProbe probe(port);
    ASSERT_TRUE(probe.IsOpen());
    const QVector<int> expected = Characters("Well 7" + QString(9, ' '));
    EXPECT_TRUE(WaitFor([&] { return probe.Read(16, 8999, 15) == expected; }, ReplyWaitMs));
    EXPECT_EQ(form.Edit15->text(), "Well 7") << "the editor still has the focus";

    Enter(form.Button8);
    EXPECT_TRUE(WaitFor([&] { return form.Edit15->text() == "Well 7" + QString(9, ' '); }, ReplyWaitMs))
        << form.Edit15->text();
}

TEST_F(HubWritersEndToEndTest, ResetAllZeroesTheHubsCounters) {
    HubSimProcess sim({"--tcp", "0"});
    ASSERT_TRUE(sim.Start()) << sim.Output();
    const quint16 port = sim.TcpPort();
    TForm1 &form = StartOn(port);
    SimulatorProbe probe(port);
    ASSERT_TRUE(probe.IsOpen());
    // Some traffic first, so that the counters have something to lose.
    ASSERT_TRUE(WaitFor([&] { return probe.Read(16, 599, 1).value(0) > 20; }, ReplyWaitMs));
    const QVector<int> before = probe.Read(16, 599, 8);
    ASSERT_EQ(before.size(), 8);

    okHandles.remove(0);
    form.Button8->click();
    ASSERT_TRUE(WaitFor([&] { return okHandles.contains(0); }, ReplyWaitMs));
    const QVector<int> after = probe.Read(16, 599, 8);
    ASSERT_EQ(after.size(), 8);
    // The traffic counters start again from zero with the requests since; the others stay at zero.
    EXPECT_LT(after[0], before[0]);
    EXPECT_LT(after[1], before[1]);
    for (int i = 2; i < 8; ++i)
        EXPECT_LE(after[i], i == 6 ? 2 : 0) << "address " << 599 + i;
    EXPECT_TRUE(WaitFor([&] { return form.Label17->text() == "Power on Counter: 0"; }, ReplyWaitMs))
        << form.Label17->text();
}
