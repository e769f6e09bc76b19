// The port pages against the hub simulator: a choice made on a port page lands in the hub's register,
// and clearing a port's statistics shows zeros once the hub has answered again.
#include "PortFixture.h"

#include "RadioGroup.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimer>

namespace {
constexpr int ReplyWaitMs = 15000;
constexpr int Port2 = 2;
} // namespace

class PortEndToEndTest : public PortFixture {
protected:
    // Starts the window on "TCP/IP Unit 1" at the simulator, with its real clock and timers, as the
    // program runs, and waits until it counts as started and has heard from port 2.
    TForm1 &StartAgainst(quint16 port) {
        WriteDataFile("Settings.ini", "[TForm1]\r\n" + LoopbackUnitSettings(port));
        TForm1 &form = Start();
        form.Now = [] { return QDateTime::currentDateTime(); };
        QObject::connect(form.Mbaxp1, &TMbaxp::ResultOk, form.Mbaxp1, [this](short handle) {
            if (handle == Hub::PortHandle(Hub::Handle_LinkStats, Port2))
                ++linkStatsReplies;
        });
        form.Timer3->start();
        form.Timer2->start();
        EXPECT_TRUE(WaitFor([&] { return form.AppStared && linkStatsReplies > 0; }, ReplyWaitMs));
        return form;
    }

    // The user opens port 2's page, with the settings-change lock open, and chooses an item.
    void Choose(TRadioGroup *TForm1::PortPageControls::*group, int item) {
        form->PageControl1->setCurrentWidget(form->Port2);
        Controls(Port2).Settings->setEnabled(true);
        (Controls(Port2).*group)->Button(item)->click();
    }

    short Stored(TForm1::PortSetting setting) const { return form->LinkSettings[Port2 - 1][setting]; }

    // Waits for a link statistics reply of port 2 that comes after this moment, and one more tick.
    bool NextStatsShown() {
        const int seen = linkStatsReplies;
        if (!WaitFor([&] { return linkStatsReplies > seen; }, ReplyWaitMs))
            return false;
        form->Timer3Timer();
        return true;
    }

    int linkStatsReplies = 0;
};

TEST_F(PortEndToEndTest, ATransmitModeChosenOnThePortPageLandsInTheHub) {
    HubSimProcess sim({"--tcp", "0"});
    ASSERT_TRUE(sim.Start()) << sim.Output();
    const quint16 port = sim.TcpPort();
    StartAgainst(port);

    Choose(&TForm1::PortPageControls::TransmitMode, 1);
    EXPECT_TRUE(WaitFor([&] { return Stored(TForm1::TransmitMode) == -1; }, ReplyWaitMs))
        << "the hub reports Overwrite back";
    Choose(&TForm1::PortPageControls::TransmitMode, 0);
    EXPECT_TRUE(WaitFor([&] { return Stored(TForm1::TransmitMode) == 0; }, ReplyWaitMs))
        << "the hub reports Queue back";
    EXPECT_EQ(Controls(Port2).TransmitMode->ItemIndex(), 0) << "the page on view keeps the user's choice";
    EXPECT_EQ(form->Label4->text(), "No Issues");
}

TEST_F(PortEndToEndTest, ClearedStatisticsShowZerosAfterTheNextReply) {
    HubSimProcess sim({"--tcp", "0"});
    ASSERT_TRUE(sim.Start()) << sim.Output();
    const quint16 port = sim.TcpPort();
    StartAgainst(port);

    // A port that is out of use counts nothing more, so the zeros stay.
    Choose(&TForm1::PortPageControls::ChannelType, 0);
    ASSERT_TRUE(WaitFor([&] { return Stored(TForm1::ChannelType) == 0; }, ReplyWaitMs));
    ASSERT_TRUE(NextStatsShown());
    QTableWidget *stats = Controls(Port2).Stats;
    QTableWidget *activity = Controls(Port2).Activity;
    ASSERT_NE(stats->item(1, 1)->text(), "0") << "the simulator's port 2 has sent frames";
    ASSERT_NE(activity->item(1, 1)->text(), "0");

    Controls(Port2).ClearStats->click();
    ASSERT_TRUE(NextStatsShown());
    ASSERT_TRUE(NextStatsShown()) << "a reply already under way when the button was pressed";
    for (int row = 1; row <= 30; ++row)
        EXPECT_EQ(stats->item(row, 1)->text(), "0") << stats->item(row, 0)->text();
    EXPECT_NE(activity->item(1, 1)->text(), "0") << "the activity is cleared on its own";

    Controls(Port2).ClearActivity->click();
    ASSERT_TRUE(NextStatsShown());
    ASSERT_TRUE(NextStatsShown());
    for (int row = 1; row <= 32; ++row)
        EXPECT_EQ(activity->item(row, 1)->text(), "0") << activity->item(row, 0)->text();
}
