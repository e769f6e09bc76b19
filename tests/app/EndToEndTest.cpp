// The window against the hub simulator: the poll's replies arrive and are decoded by handle, writes land
// in the simulator, a dead simulator darkens the lamp and a restarted one brings the link back by itself.
#include "FormFixture.h"

#include "ILLed.h"
#include "Mbaxp.h"
#include "PtyPair.h"
#include "Regional.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSet>
#include <QTabWidget>
#include <QTimer>

namespace {
constexpr int ReplyWaitMs = 15000;
}

class EndToEndTest : public FormFixture {
protected:
    // Settings that select "TCP/IP Unit 1" at the simulator's address.
    void SelectSimulator(quint16 port) {
        WriteDataFile("Settings.ini", "[TForm1]\r\n" + LoopbackUnitSettings(port));
    }

    // Starts the window with its real clock and timers, as the program runs.
    TForm1 &StartLive() {
        TForm1 &form = StartForm();
        form.Now = [] { return QDateTime::currentDateTime(); };
        connect();
        form.Timer3->start();
        form.Timer2->start();
        return form;
    }

    void connect() {
        QObject::connect(form->Mbaxp1, &TMbaxp::ResultOk, form.get(),
                         [this](short h) { okHandles.insert(h); });
        QObject::connect(form->Mbaxp1, &TMbaxp::ResultError, form.get(), [this](short h, short code) {
            errorHandles.insert(h);
            errorCodes[h].append(code);
        });
    }

    QSet<short> okHandles;
    QSet<short> errorHandles;
    QMap<short, QList<short>> errorCodes; // every error result's code, by handle, in order
};

TEST_F(EndToEndTest, OverTcpThePollIsAnsweredAndTheStatusPageFillsIn) {
    HubSimProcess sim({"--tcp", "0"});
    ASSERT_TRUE(sim.Start()) << sim.Output();
    const quint16 port = sim.TcpPort();
    SelectSimulator(port);
    TForm1 &form = StartLive();
    EXPECT_TRUE(LogTexts().contains("Port Opened ")) << LogTexts().join("\n");

    const QSet<short> polled = {1, 2, 3, 5, 9, 10, 17, 18, 19, 20, 27, 28, 29, 30, 47, 48, 49, 50};
    ASSERT_TRUE(WaitFor([&] { return okHandles.contains(polled); }, ReplyWaitMs))
        << "answered: "
        << QStringList([&] {
               QStringList l;
               for (short h : okHandles)
                   l << QString::number(h);
               return l;
           }())
               .join(",");
    EXPECT_TRUE(form.ILLed1->Value());

    // The status page shows the simulator's identity and counters; the link and the watchdog are judged
    // healthy after a few seconds.
    EXPECT_TRUE(WaitFor([&] { return form.Label8->text().count(':') == 3; }, ReplyWaitMs))
        << form.Label8->text();
    EXPECT_EQ(form.Label48->text().size(), 17) << form.Label48->text();
    EXPECT_TRUE(
        WaitFor([&] { return form.Label12->text().startsWith("Number of Transmissions: "); }, ReplyWaitMs));
    EXPECT_TRUE(
        WaitFor([&] { return form.CommsDandy && form.WDogDanndy && form.Label88->isHidden(); }, ReplyWaitMs));
    EXPECT_EQ(form.Label4->text(), "No Issues");
}

TEST_F(EndToEndTest, AWriteLandsInTheSimulator) {
    HubSimProcess sim({"--tcp", "0"});
    ASSERT_TRUE(sim.Start()) << sim.Output();
    const quint16 port = sim.TcpPort();
    SelectSimulator(port);
    TForm1 &form = StartLive();

    form.Edit15->setText("E2E NAME");
    form.WriteUnitName();
    form.Edit15->setText(QString());
    EXPECT_TRUE(WaitFor([&] { return form.Edit15->text() == "E2E NAME       "; }, ReplyWaitMs))
        << form.Edit15->text();
}

TEST_F(EndToEndTest, ALostSimulatorDarkensTheLampAndARestartBringsTheLinkBack) {
    HubSimProcess sim({"--tcp", "0"});
    ASSERT_TRUE(sim.Start()) << sim.Output();
    const quint16 port = sim.TcpPort();
    SelectSimulator(port);
    TForm1 &form = StartLive();
    ASSERT_TRUE(WaitFor([&] { return okHandles.contains(2); }, ReplyWaitMs));

    sim.Kill();
    errorHandles.clear();
    EXPECT_TRUE(WaitFor([&] { return !errorHandles.isEmpty() && !form.ILLed1->Value(); }, ReplyWaitMs));
    EXPECT_NE(form.Label4->text(), "No Issues");

    ASSERT_TRUE(sim.Start()) << sim.Output();
    okHandles.clear();
    EXPECT_TRUE(WaitFor([&] { return okHandles.contains(2) && form.ILLed1->Value(); }, ReplyWaitMs))
        << "the control reconnects by itself";
    EXPECT_EQ(LogTexts().count("Port Opened "), 1) << "nobody pressed \"Apply to Port\" again";
}

// A dead link answers every read of every poll with the same error. The log keeps what came before it:
// each handle's error is logged once, and how often it came meanwhile once the link answers again, by a
// good reply or by another error.
TEST_F(EndToEndTest, ADeadLinkLogsEachErrorOnceAndItsCountWhenTheLinkAnswersAgain) {
    QByteArray earlier;
    for (int i = 1; i <= 900; ++i)
        earlier += "an earlier line " + QByteArray::number(i) + "\r\n";
    WriteDataFile("Events.txt", earlier);
    const ReservedLoopbackPort refusing; // nobody listens there yet
    const quint16 port = refusing.Port();
    SelectSimulator(port);
    TForm1 &form = StartLive();
    const auto linesOf = [&](short handle) {
        return LogTexts().filter(QRegularExpression(QString("^Modbus Ex \\(H\\): %1 - ").arg(handle)));
    };
    const auto line = [&](short handle, short code) {
        return QString("Modbus Ex (H): %1 - %2").arg(handle).arg(form.ModbusErrors.value(code));
    };

    // Seven polls or more: each would have added seventeen lines, pushing out the earliest ones.
    const short generalSettings = 1, runTimeError = 9;
    ASSERT_TRUE(WaitFor([&] { return errorCodes.value(generalSettings).size() >= 7; }, 30000));
    EXPECT_TRUE(LogTexts().contains("an earlier line 1"));
    EXPECT_TRUE(LogTexts().contains("Program Started"));
    ASSERT_GE(errorCodes.size(), 17);
    for (auto it = errorCodes.cbegin(); it != errorCodes.cend(); ++it)
        EXPECT_EQ(linesOf(it.key()), QStringList{line(it.key(), it.value().first())}) << it.key();

    // The hub comes up, refusing only the reads of its run-time error report.
    HubSimProcess sim({"--tcp", QString::number(port), "--exception", "6999"});
    ASSERT_TRUE(sim.Start()) << sim.Output();
    ASSERT_TRUE(WaitFor([&] { return okHandles.contains(generalSettings); }, ReplyWaitMs));
    const QList<short> dead = errorCodes.value(generalSettings);
    ASSERT_EQ(dead.count(dead.first()), dead.size()) << "the dead link's error changed";
    EXPECT_EQ(linesOf(generalSettings),
              (QStringList{line(generalSettings, dead.first()),
                           line(generalSettings, dead.first()) +
                               QString(" (repeated %1 times)").arg(dead.size() - 1)}));

    const auto codes = [&] { return errorCodes.value(runTimeError); };
    ASSERT_TRUE(WaitFor([&] { return codes().size() - codes().count(dead.first()) >= 2; }, ReplyWaitMs));
    const qsizetype deadCount = codes().indexOf(codes().last());
    ASSERT_EQ(codes().mid(0, deadCount).count(dead.first()), deadCount);
    EXPECT_EQ(linesOf(runTimeError), (QStringList{line(runTimeError, dead.first()),
                                                  line(runTimeError, dead.first()) +
                                                      QString(" (repeated %1 times)").arg(deadCount - 1),
                                                  line(runTimeError, codes().last())}));
}

// Against a hub that refuses the write, each press of "Reset All" is its own line in the log, stamped
// with the time of its failure, and no count of repeats stands in for the later ones.
TEST_F(EndToEndTest, EveryFailedWriteIsLoggedWhenItFails) {
    HubSimProcess sim({"--tcp", "0", "--exception", "599"}); // the first of the counters "Reset All" clears
    ASSERT_TRUE(sim.Start()) << sim.Output();
    SelectSimulator(sim.TcpPort());
    TForm1 &form = StartLive();
    QDateTime pressedAt = QDateTime::currentDateTime().addDays(1);
    form.Now = [&pressedAt] { return pressedAt; };
    const short write = 0;
    const QString refused = "Modbus Ex (H): 0 - " + form.ModbusErrors.value(2);
    ASSERT_TRUE(WaitFor([&] { return okHandles.contains(1); }, ReplyWaitMs));

    QStringList stamps;
    for (int press = 1; press <= 3; ++press) {
        pressedAt = pressedAt.addSecs(2);
        stamps << RegionalDateTime(pressedAt);
        form.Button8->click();
        ASSERT_TRUE(WaitFor([&] { return errorCodes.value(write).size() == press; }, ReplyWaitMs)) << press;
        EXPECT_EQ(errorCodes.value(write).last(), 2);
    }
    StopForm();

    QStringList logged;
    for (const QString &line : QString::fromUtf8(ReadAll(DataDir() + "/Events.txt")).split("\r\n"))
        if (line.contains("Modbus Ex (H): 0 - "))
            logged << line;
    EXPECT_EQ(logged, (QStringList{stamps[0] + " : " + refused, stamps[1] + " : " + refused,
                                   stamps[2] + " : " + refused}));
}

// A read the user asked for is logged as a write is: against a hub that refuses the broadcast tables, each
// "Save" logs the refusal of each table, however often it is tried.
TEST_F(EndToEndTest, EveryFailedReadOfASaveIsLoggedWhenItFails) {
    HubSimProcess sim({"--tcp", "0", "--exception", "4199"}); // the first register of every broadcast table
    ASSERT_TRUE(sim.Start()) << sim.Output();
    SelectSimulator(sim.TcpPort());
    TForm1 &form = StartLive();
    ASSERT_TRUE(WaitFor([&] { return okHandles.contains(1); }, ReplyWaitMs));
    const QList<short> tables = {127, 128, 129, 130};
    const auto refusals = [&] {
        qsizetype count = 0;
        for (short handle : tables)
            count += errorCodes.value(handle).size();
        return count;
    };

    for (int save = 1; save <= 2; ++save) {
        dialogs.saveFileAnswers = {temp.path() + "/settings.txt"};
        form.Button40->click();
        ASSERT_TRUE(WaitFor([&] { return refusals() == tables.size() * save; }, ReplyWaitMs)) << save;
        EXPECT_TRUE(form.Label163->text().startsWith("Not saved: ")) << form.Label163->text();
    }
    for (short handle : tables) {
        const QString refused = QString("Modbus Ex (H): %1 - %2").arg(handle).arg(form.ModbusErrors.value(2));
        EXPECT_EQ(LogTexts().filter(QRegularExpression(QString("^Modbus Ex \\(H\\): %1 - ").arg(handle))),
                  (QStringList{refused, refused}))
            << handle;
    }
}

// A hub that takes the connection and never answers gives the first reads of each poll a time-out and
// the others, once the link is made afresh, "not connected": a handle gets both by turns. Each is logged
// once on its handle however long the hub stays silent.
TEST_F(EndToEndTest, ASilentHubsTimeOutsAndDropsAreEachLoggedOnceOnTheirHandle) {
    HubSimProcess sim({"--tcp", "0", "--delay", "600000"});
    ASSERT_TRUE(sim.Start()) << sim.Output();
    // With the time-out of 1 s the poll's next tick comes while the first reads still wait their turn.
    WriteDataFile("Settings.ini",
                  "[TForm1]\r\n" + LoopbackUnitSettings(sim.TcpPort()) + "Edit5.Text=1000\r\n");
    StartLive();
    const auto turns = [&](short handle) {
        const QList<short> codes = errorCodes.value(handle);
        int changes = 0;
        for (int i = 1; i < codes.size(); ++i)
            changes += codes[i] != codes[i - 1];
        return changes;
    };
    const short firstPortSettings = 17;
    ASSERT_TRUE(WaitFor([&] { return turns(firstPortSettings) >= 4; }, 40000))
        << errorCodes.value(firstPortSettings).size() << " errors";

    for (auto it = errorCodes.cbegin(); it != errorCodes.cend(); ++it) {
        const QStringList lines =
            LogTexts().filter(QRegularExpression(QString("^Modbus Ex \\(H\\): %1 - ").arg(it.key())));
        const QSet<short> distinct(it.value().cbegin(), it.value().cend());
        EXPECT_EQ(lines.size(), distinct.size()) << it.key() << ":\n" << lines.join("\n").toStdString();
    }
}

TEST_F(EndToEndTest, ASilentHubNeverMakesTheQueueGrow) {
    // The simulator accepts the connection but answers every request far too late.
    HubSimProcess sim({"--tcp", "0", "--delay", "60000"});
    ASSERT_TRUE(sim.Start()) << sim.Output();
    const quint16 port = sim.TcpPort();
    SelectSimulator(port);
    TForm1 &form = StartForm();

    int longest = 0;
    for (int cycle = 0; cycle < 60; ++cycle) {
        form.Timer3Timer();
        QCoreApplication::processEvents();
        longest = std::max(longest, form.Mbaxp1->QueueLength());
    }
    // One waiting read per handle at most: the cycle's 17 reads and the statistics read.
    EXPECT_LE(longest, 18);
}

TEST_F(EndToEndTest, OverRtuThroughAPseudoTerminalPair) {
    if (!PtyPair::Available())
        SKIP_WITHOUT_FACILITY() << "socat is not installed";
    PtyPair pty(temp.path());
    ASSERT_TRUE(pty.Start());

    // A fake serial tree in which ttyUSB0 (COM101), a USB adapter, is one end of the pair.
    const QString sys = temp.path() + "/sys";
    const QString dev = temp.path() + "/dev";
    QDir().mkpath(sys + "/devices/pci0000:00/usb1/1-1/ttyUSB0");
    QDir().mkpath(sys + "/class/tty/ttyUSB0");
    QFile::link(sys + "/devices/pci0000:00/usb1/1-1/ttyUSB0", sys + "/class/tty/ttyUSB0/device");
    QFile::link(pty.a, dev + "/ttyUSB0");

    HubSimProcess sim({"--rtu", pty.b});
    ASSERT_TRUE(sim.Start()) << sim.Output();
    WriteDataFile("Settings.ini", "[TForm1]\r\nEdit6.Text=101\r\n");
    TForm1 &form = StartLive();
    EXPECT_TRUE(LogTexts().contains("Port Opened ")) << LogTexts().join("\n");
    EXPECT_TRUE(
        WaitFor([&] { return okHandles.contains(2) && form.Label8->text().count(':') == 3; }, ReplyWaitMs));

    StopForm();
    sim.Kill();
}

// The window's requests and the simulator's own register map must agree: with every page and every data
// sub-page on view in turn, and a table chosen on each table-exchange list, no request is refused.
TEST_F(EndToEndTest, NoPageAsksTheHubForARegisterItDoesNotHave) {
    HubSimProcess sim({"--tcp", "0"});
    ASSERT_TRUE(sim.Start()) << sim.Output();
    const quint16 port = sim.TcpPort();
    SelectSimulator(port);
    TForm1 &form = StartLive();
    ASSERT_TRUE(WaitFor([&] { return okHandles.contains(2); }, ReplyWaitMs));

    for (QComboBox *list : {form.TabExTxP1, form.TabExTxP2, form.TabExTxP3, form.TabExTxP4, form.TabExRxP1,
                            form.TabExRxP2, form.TabExRxP3, form.TabExRxP4}) {
        if (list->count() > 0)
            list->setCurrentIndex(list->count() - 1);
    }
    auto showFor = [&](int ms) { WaitFor([] { return false; }, ms); };
    for (int page = 0; page < form.PageControl1->count(); ++page) {
        form.PageControl1->setCurrentIndex(page);
        if (form.PageControl1->currentWidget() == form.TSAllocations) {
            for (int sub = 0; sub < form.PageControl2->count(); ++sub) {
                form.PageControl2->setCurrentIndex(sub);
                showFor(2200);
            }
        } else {
            showFor(1200);
        }
    }
    EXPECT_TRUE(errorHandles.isEmpty()) << "refused handles: " << [&] {
        QStringList l;
        for (short h : errorHandles)
            l << QString::number(h);
        return l.join(",");
    }();
    EXPECT_TRUE(LogTexts().filter("Modbus Ex").isEmpty()) << LogTexts().filter("Modbus Ex").join("\n");
    EXPECT_EQ(form.Label4->text(), "No Issues");
}
