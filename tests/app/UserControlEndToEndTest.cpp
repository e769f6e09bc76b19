// The "User Control" sub-page against the hub simulator: a ticked "Send" box lands its block in the
// simulator and the status read follows half a second later; a test area shows the simulator's registers.
#include "FormFixture.h"

#include "Mbaxp.h"
#include "TextGrid.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

namespace {
constexpr int ReplyWaitMs = 15000;

} // namespace

class UserControlEndToEndTest : public FormFixture {
protected:
    ~UserControlEndToEndTest() override { StopForm(); }

    // Starts the simulator and a window that talks to it over TCP/IP, with its real clock and timers.
    TForm1 &StartAgainstSimulator() {
        sim = std::make_unique<HubSimProcess>(QStringList{"--tcp", "0"});
        EXPECT_TRUE(sim->Start()) << sim->Output();
        simPort = sim->TcpPort();
        WriteDataFile("Settings.ini", "[TForm1]\r\n" + LoopbackUnitSettings(simPort));
        TForm1 &form = StartForm();
        form.Now = [] { return QDateTime::currentDateTime(); };
        sinceStart.start();
        QObject::connect(form.Mbaxp1, &TMbaxp::ResultOk, form.Mbaxp1,
                         [this](short h) { okHandles.insert(h); });
        QObject::connect(form.Mbaxp1, &TMbaxp::ResultError, form.Mbaxp1,
                         [this](short h, short) { errorHandles.insert(h); });
        QObject::connect(form.Mbaxp1, &TMbaxp::Fired, form.Mbaxp1, [this](const MbaxpRequest &r) {
            fired.append({sinceStart.elapsed(), r});
        });
        form.Timer3->start();
        form.Timer2->start();
        return form;
    }

    void ShowUserControl() {
        form->PageControl1->setCurrentWidget(form->TSAllocations);
        form->PageControl2->setCurrentWidget(form->UserControl);
    }

    struct Fired {
        qint64 atMs;
        MbaxpRequest request;
    };

    quint16 simPort = 0;
    std::unique_ptr<HubSimProcess> sim;
    QElapsedTimer sinceStart;
    QSet<short> okHandles, errorHandles;
    QList<Fired> fired;
};

TEST_F(UserControlEndToEndTest, TickingSendOnPort3LandsTheBlockAndTheStatusReadFollows) {
    TForm1 &form = StartAgainstSimulator();
    ASSERT_TRUE(WaitFor([&] { return okHandles.contains(2); }, ReplyWaitMs)) << "connected";
    ShowUserControl();
    // Whatever read showing the sub-page started is over before the box is ticked.
    ASSERT_TRUE(WaitFor([&] { return !form.UserControlDataTimer->isActive(); }, ReplyWaitMs));
    QTest::qWait(600);
    const TForm1::UserControlPort &p3 = form.UC[2];
    p3.UCPartner->setText("4");
    p3.UCTxReg->setText("2100");
    p3.UCLength->setText("7");
    p3.UCPort->setText("2");
    okHandles.clear();
    const int firedBefore = fired.size();

    p3.UCBusy->click();
    ASSERT_TRUE(WaitFor([&] { return okHandles.contains({0, 117, 118, 119, 120}); }, ReplyWaitMs));

    QList<Fired> writes, statusReads;
    for (const Fired &f : fired.mid(firedBefore)) {
        if (f.request.isWrite())
            writes.append(f);
        else if (f.request.handle >= 117 && f.request.handle <= 120)
            statusReads.append(f);
    }
    ASSERT_EQ(writes.size(), 1);
    EXPECT_EQ(writes[0].request.slaveId, 19);
    EXPECT_EQ(writes[0].request.address, 1899);
    EXPECT_EQ(writes[0].request.values, (QVector<quint16>{1, 4, 2100, 7, 2}));
    ASSERT_EQ(statusReads.size(), 4);
    const qint64 delay = statusReads[0].atMs - writes[0].atMs;
    EXPECT_GE(delay, 450);
    EXPECT_LT(delay, 1500);
    for (int port = 1; port <= 4; ++port)
        EXPECT_EQ(statusReads[port - 1].request.slaveId, 16 + port);

    // The simulator holds the block as written.
    EXPECT_EQ(p3.UCPartner->text(), "4");
    EXPECT_EQ(p3.UCTxReg->text(), "2100");
    EXPECT_EQ(p3.UCLength->text(), "7");
    EXPECT_EQ(p3.UCPort->text(), "2");
    EXPECT_EQ(form.UC[1].UCPort->text(), "2") << "port 2 keeps its own block";

    // Within its second the simulator sends the seven registers and is ready again; the reply that
    // unticks "Send" writes nothing back.
    EXPECT_TRUE(WaitFor(
        [&] {
            if (!form.UserControlDataTimer->isActive())
                form.Button30->click();
            return p3.UCDataSent->text() == "Registers Tx: 7" && p3.UCReady->isChecked();
        },
        ReplyWaitMs))
        << p3.UCDataSent->text();
    EXPECT_FALSE(p3.UCBusy->isChecked());
    int writesAfter = 0;
    for (const Fired &f : fired.mid(firedBefore))
        writesAfter += f.request.isWrite() ? 1 : 0;
    EXPECT_EQ(writesAfter, 1);
    EXPECT_FALSE(errorHandles.contains(0));
}

TEST_F(UserControlEndToEndTest, ATestAreaShowsTheSimulatorsRegisters) {
    TForm1 &form = StartAgainstSimulator();
    ASSERT_TRUE(WaitFor([&] { return okHandles.contains(2); }, ReplyWaitMs)) << "connected";

    // A second master puts known values into port 2's registers 2500..2504.
    TMbaxp other;
    other.SetConnection(0);
    other.SetIPAddr1(127);
    other.SetIPAddr2(0);
    other.SetIPAddr3(0);
    other.SetIPAddr4(1);
    other.SetTCPIPPort(simPort);
    ASSERT_TRUE(other.OpenConnection());
    bool written = false;
    QObject::connect(&other, &TMbaxp::ResultOk, &other, [&](short) { written = true; });
    const short values[] = {11, 22, 33, -1, 7};
    other.PresetMultipleRegisters(0, 18, 2499, 5, 1000);
    for (short i = 0; i < 5; ++i)
        other.SetRegister(0, i, values[i]);
    other.UpdateOnce(0);
    ASSERT_TRUE(WaitFor([&] { return written; }, ReplyWaitMs));

    form.Edit32->setText("2");
    form.Edit31->setText("2500");
    form.Edit35->setText("5");
    ShowUserControl();

    const QTableWidget *grid = form.UCDataAreaGrid1;
    EXPECT_TRUE(WaitFor([&] { return GridCell(grid, 1, 1) == "11"; }, ReplyWaitMs)) << GridCell(grid, 1, 1);
    const QStringList shown = {GridCell(grid, 1, 1), GridCell(grid, 1, 2), GridCell(grid, 1, 3),
                               GridCell(grid, 1, 4), GridCell(grid, 1, 5), GridCell(grid, 1, 6)};
    EXPECT_EQ(shown, (QStringList{"11", "22", "33", "-1", "7", ""}));
    EXPECT_EQ(GridCell(grid, 0, 1), "2500");
    EXPECT_EQ(GridCell(grid, 0, 5), "2504");
    EXPECT_TRUE(WaitFor([&] { return okHandles.contains(122); }, ReplyWaitMs)) << "area 2 is read as well";
    EXPECT_FALSE(errorHandles.contains(121) || errorHandles.contains(122));
}
