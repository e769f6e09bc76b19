// Save the simulator's settings to a file, change them in the hub, load the file: the hub has its settings
// and broadcast entries back.
#include "FormFixture.h"

#include "Mbaxp.h"
#include "RadioGroup.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <algorithm>

namespace {
constexpr int WaitMs = 20000;
constexpr short ReadBackHandle = 250;
constexpr short ChangeHandle = 251;
} // namespace

class SettingsFileRoundTripTest : public FormFixture {
protected:
    TForm1 &StartLive(quint16 port) {
        WriteDataFile("Settings.ini", "[TForm1]\r\n" + LoopbackUnitSettings(port));
        TForm1 &form = StartForm();
        form.Now = [] { return QDateTime::currentDateTime(); };
        QObject::connect(form.Mbaxp1, &TMbaxp::ResultOk, form.Mbaxp1, [this](short h) { ok.insert(h); });
        QObject::connect(form.Mbaxp1, &TMbaxp::ResultError, form.Mbaxp1,
                         [this](short h, short) { bad.insert(h); });
        form.Timer3->start();
        return form;
    }

    // The hub's registers as they are now, read on a slot of the test's own.
    QVector<quint16> HubRegisters(short unit, int address, short quantity) {
        ok.remove(ReadBackHandle);
        form->Mbaxp1->ReadHoldingRegisters(ReadBackHandle, unit, address, quantity, 2500);
        form->Mbaxp1->UpdateOnce(ReadBackHandle);
        EXPECT_TRUE(WaitFor([&] { return ok.contains(ReadBackHandle); }, WaitMs));
        QVector<quint16> values;
        for (short i = 0; ok.contains(ReadBackHandle) && i < quantity; ++i)
            values << static_cast<quint16>(form->Mbaxp1->Register(ReadBackHandle, i));
        return values;
    }

    void ChangeInHub(short unit, int address, const QVector<quint16> &values) {
        ok.remove(ChangeHandle);
        form->Mbaxp1->PresetMultipleRegisters(ChangeHandle, unit, address, static_cast<short>(values.size()),
                                              1000);
        for (int i = 0; i < values.size(); ++i)
            form->Mbaxp1->SetRegister(ChangeHandle, static_cast<short>(i), static_cast<short>(values[i]));
        form->Mbaxp1->UpdateOnce(ChangeHandle);
        ASSERT_TRUE(WaitFor([&] { return ok.contains(ChangeHandle); }, WaitMs));
    }

    QSet<short> ok, bad;
};

TEST_F(SettingsFileRoundTripTest, ALoadRestoresTheSettingsAndBroadcastEntriesThatWereSaved) {
    HubSimProcess sim({"--tcp", "0"});
    ASSERT_TRUE(sim.Start()) << sim.Output();
    const quint16 tcpPort = sim.TcpPort();
    TForm1 &form = StartLive(tcpPort);

    // The window shows the hub's settings once the general and the four port replies are in.
    auto *p4Receive = form.findChild<TRadioGroup *>("P4ReceiveMode");
    ASSERT_TRUE(p4Receive) << "the port pages are not in this build";
    ASSERT_TRUE(WaitFor(
        [&] {
            return ok.contains({1, 17, 18, 19, 20}) && form.IP_Port->text() != "" &&
                   p4Receive->ItemIndex() >= 0;
        },
        WaitMs));
    const QVector<quint16> hubBefore = HubRegisters(16, 105, 20);
    QVector<QVector<quint16>> portsBefore, tablesBefore;
    for (short unit = 17; unit <= 20; ++unit) {
        portsBefore << HubRegisters(unit, 1000, 8);
        tablesBefore << HubRegisters(unit, 4199, 120);
    }

    const QString path = temp.path() + "/roundtrip.txt";
    dialogs.saveFileAnswers = {path};
    form.Button40->click();
    ASSERT_TRUE(WaitFor([&] { return form.Label163->text() == "Save complete"; }, WaitMs))
        << form.Label163->text();
    EXPECT_EQ(ReadAll(path).count("\r\n"), 757);

    // Somebody changes the hub: a port address, the Modbus port and a broadcast entry of port 2.
    ChangeInHub(17, 1000, {99});
    ChangeInHub(16, 109, {1502});
    ChangeInHub(18, 4199 + 4 * 3, {0x8123, 77});
    ASSERT_NE(HubRegisters(18, 4199 + 12, 2), tablesBefore[1].mid(12, 2));

    // A copy of the file with a bad line among port 3's entries changes nothing in the hub. The read-back
    // goes out after anything the load would have written.
    QStringList badLines = QString::fromUtf8(ReadAll(path)).split("\r\n");
    badLines[496 + 40] = "abc";
    const QString badPath = temp.path() + "/bad.txt";
    QFile badFile(badPath);
    ASSERT_TRUE(badFile.open(QIODevice::WriteOnly));
    badFile.write(badLines.join("\r\n").toUtf8());
    badFile.close();
    dialogs.openFileAnswers = {badPath};
    form.Button39->click();
    EXPECT_TRUE(form.FaultLog.last().contains("Line 537 of the settings file"))
        << form.FaultLog.last().toStdString();
    EXPECT_EQ(HubRegisters(17, 1000, 1), QVector<quint16>{99});
    EXPECT_EQ(HubRegisters(16, 109, 1), QVector<quint16>{1502});
    EXPECT_EQ(HubRegisters(18, 4199 + 12, 2), (QVector<quint16>{0x8123, 77}));

    dialogs.openFileAnswers = {path};
    form.Button39->click();
    ASSERT_TRUE(WaitFor([&] { return form.Label162->text() == "Load Complete"; }, WaitMs))
        << form.Label162->text();
    EXPECT_TRUE(bad.isEmpty());

    EXPECT_EQ(HubRegisters(16, 105, 20), hubBefore);
    for (short unit = 17; unit <= 20; ++unit) {
        EXPECT_EQ(HubRegisters(unit, 1000, 8), portsBefore[unit - 17]) << unit;
        // Words 0 and 1 of references 0 to 29 are what a load writes.
        const QVector<quint16> table = HubRegisters(unit, 4199, 120);
        for (int k = 0; k < 30; ++k)
            EXPECT_EQ(table.mid(4 * k, 2), tablesBefore[unit - 17].mid(4 * k, 2)) << unit << " ref " << k;
    }
}

// The hub goes away in the middle of a save over a good file: the file stays as it was, and the progress
// label and the exception report say that nothing was saved.
TEST_F(SettingsFileRoundTripTest, TheHubGoneMidSaveLeavesTheGoodFileAsItWasAndSaysSo) {
    // Each reply a little late, so that the hub can go between two tables of a save.
    HubSimProcess sim({"--tcp", "0", "--delay", "100"});
    ASSERT_TRUE(sim.Start()) << sim.Output();
    const quint16 tcpPort = sim.TcpPort();
    TForm1 &form = StartLive(tcpPort);

    const QString path = temp.path() + "/good.txt";
    dialogs.saveFileAnswers = {path};
    form.Button40->click();
    ASSERT_TRUE(WaitFor([&] { return form.Label163->text() == "Save complete"; }, WaitMs))
        << form.Label163->text();
    const QByteArray good = ReadAll(path);
    ASSERT_EQ(good.count("\r\n"), 757);

    // The hub goes as soon as the next save has its first table.
    int tablesLeftWhenGone = -1;
    QObject::connect(form.Mbaxp1, &TMbaxp::ResultOk, form.Mbaxp1, [&](short handle) {
        if (handle >= 127 && handle <= 130 && tablesLeftWhenGone < 0) {
            tablesLeftWhenGone = form.SaveActive;
            sim.Kill();
        }
    });
    dialogs.saveFileAnswers = {path};
    form.Button40->click();
    ASSERT_TRUE(WaitFor([&] { return form.Label163->text().startsWith("Not saved: "); }, WaitMs))
        << form.Label163->text();
    EXPECT_EQ(tablesLeftWhenGone, 3);
    EXPECT_TRUE(form.Label163->text().startsWith("Not saved: no table from port ")) << form.Label163->text();
    EXPECT_EQ(form.SaveActive, 0);
    EXPECT_EQ(ReadAll(path), good);
    const QString report = "EFCreateError : Nothing was written to the settings file \"" + path +
                           "\": the broadcast table of port ";
    EXPECT_TRUE(form.Label149->text().startsWith("Exception: " + report)) << form.Label149->text();
    EXPECT_TRUE(std::any_of(form.FaultLog.cbegin(), form.FaultLog.cend(), [&](const QString &line) {
        return LogText(line).startsWith(" - Exception: " + report);
    }));
}
