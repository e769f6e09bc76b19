// Broadcast entries and the register-write dialog against the hub simulator: "Read" shows the
// simulator's broadcast tables, "Send" and the dialog's "Write" land in its registers. What the
// simulator holds is read back by a Modbus master of the test's own, not through the window.
#include "FormFixture.h"

#include "Mbaxp.h"
#include "TextGrid.h"
#include "WriteData.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

namespace {
constexpr int ReplyWaitMs = 15000;

// A second master on the simulator, for the test's own look at its registers.
class SimulatorReader {
public:
    explicit SimulatorReader(quint16 port) {
        master.SetConnection(0);
        master.SetIPAddr1(127);
        master.SetIPAddr4(1);
        master.SetTCPIPPort(port);
        master.SetTimeout(3000);
        opened = master.OpenConnection();
    }

    // The registers as the simulator holds them now; empty when it did not answer.
    QVector<quint16> Read(short unit, int address, short quantity) {
        constexpr short ReaderHandle = 1;
        bool ok = false, done = false;
        QVector<quint16> registers;
        const auto okConnection = QObject::connect(&master, &TMbaxp::ResultOk, [&](short) {
            for (short i = 0; i < quantity; ++i)
                registers.append(static_cast<quint16>(master.Register(ReaderHandle, i)));
            ok = done = true;
        });
        const auto errorConnection =
            QObject::connect(&master, &TMbaxp::ResultError, [&](short, short) { done = true; });
        master.ReadHoldingRegisters(ReaderHandle, unit, address, quantity, 2500);
        master.UpdateOnce(ReaderHandle);
        WaitFor([&] { return done; }, ReplyWaitMs);
        QObject::disconnect(okConnection);
        QObject::disconnect(errorConnection);
        return ok ? registers : QVector<quint16>();
    }

    // Writes the values and waits for the simulator's answer; true when it took them.
    bool Write(short unit, int address, const QVector<quint16> &values) {
        constexpr short WriterHandle = 2;
        bool ok = false, done = false;
        const auto okConnection =
            QObject::connect(&master, &TMbaxp::ResultOk, [&](short) { ok = done = true; });
        const auto errorConnection =
            QObject::connect(&master, &TMbaxp::ResultError, [&](short, short) { done = true; });
        master.PresetMultipleRegisters(WriterHandle, unit, address, static_cast<short>(values.size()), 1000);
        for (int i = 0; i < values.size(); ++i)
            master.SetRegister(WriterHandle, static_cast<short>(i), static_cast<short>(values[i]));
        master.UpdateOnce(WriterHandle);
        WaitFor([&] { return done; }, ReplyWaitMs);
        QObject::disconnect(okConnection);
        QObject::disconnect(errorConnection);
        return ok;
    }

    bool opened = false;

private:
    TMbaxp master;
};
} // namespace

class BroadcastEndToEndTest : public FormFixture {
protected:
    void SetUp() override {
        sim = std::make_unique<HubSimProcess>(QStringList{"--tcp", "0"});
        ASSERT_TRUE(sim->Start()) << sim->Output();
        port = sim->TcpPort();
        // "TCP/IP Unit 1" at the simulator, and the settings lock open.
        WriteDataFile("Settings.ini",
                      "[TForm1]\r\n" + LoopbackUnitSettings(port) + "[Dravelle]\r\nconfig=1\r\n");
        StartForm();
        form->Now = [] { return QDateTime::currentDateTime(); };
        QObject::connect(form->Mbaxp1, &TMbaxp::ResultOk, form.get(),
                         [this](short h) { okHandles.append(h); });
        QObject::connect(form->Mbaxp1, &TMbaxp::ResultError, form.get(),
                         [this](short h, short e) { errors.append(QString("%1:%2").arg(h).arg(e)); });
    }

    void TearDown() override {
        StopForm();
        sim.reset();
    }

    // With the settings lock open, so that "Send" takes clicks.
    void ShowBroadcastPage() {
        form->ConfigByPass = true;
        form->ApplyConfigPermission();
        form->PageControl1->setCurrentWidget(form->TSAllocations);
        form->PageControl2->setCurrentWidget(form->BroadCastControls);
    }

    quint16 port = 0;
    std::unique_ptr<HubSimProcess> sim;
    QList<short> okHandles;
    QStringList errors;
};

TEST_F(BroadcastEndToEndTest, ReadFillsTheGridWithTheSimulatorsBroadcastTables) {
    SimulatorReader reader(port);
    ASSERT_TRUE(reader.opened);
    // Each port's table made different at its first, a middle and its last register read.
    for (short p = 1; p <= 4; ++p) {
        ASSERT_TRUE(reader.Write(16 + p, 4199, {static_cast<quint16>(0x8000 | p)}));
        ASSERT_TRUE(reader.Write(16 + p, 4222, {static_cast<quint16>(100 * p)}));
        ASSERT_TRUE(reader.Write(16 + p, 4321, {static_cast<quint16>(0xFF00 | p)}));
    }
    QVector<quint16> tables[4];
    for (int p = 1; p <= 4; ++p) {
        tables[p - 1] = reader.Read(static_cast<short>(16 + p), 4199, 123);
        ASSERT_EQ(tables[p - 1].size(), 123) << "port " << p;
    }

    form->Button23->click();
    ASSERT_TRUE(WaitFor(
        [&] {
            for (short h = 127; h <= 130; ++h)
                if (!okHandles.contains(h))
                    return false;
            return true;
        },
        ReplyWaitMs))
        << errors.join(", ");
    for (int p = 1; p <= 4; ++p)
        for (int i = 0; i < 123; ++i)
            ASSERT_EQ(GridCell(form->StringGrid1, p, i + 1),
                      QString::number(static_cast<short>(tables[p - 1][i])))
                << "port " << p << " register " << 4200 + i;
    EXPECT_EQ(GridCell(form->StringGrid1, 3, 1), "-32765");
    EXPECT_EQ(GridCell(form->StringGrid1, 2, 24), "200");
    EXPECT_EQ(GridCell(form->StringGrid1, 4, 123), "-252");
}

TEST_F(BroadcastEndToEndTest, SendLandsInTheSimulatorAndTheEditorShowsItBack) {
    ShowBroadcastPage();
    TForm1::BroadcastEditor &e = form->BroadcastEditors[3];
    e.secRef->setCurrentIndex(31);
    e.length->setText("12");
    e.replyer->setText("7");
    e.poll->setChecked(true);
    e.send->click();
    ASSERT_TRUE(WaitFor([&] { return okHandles.contains(0); }, ReplyWaitMs)) << errors.join(", ");

    SimulatorReader reader(port);
    ASSERT_TRUE(reader.opened);
    EXPECT_EQ(reader.Read(20, 4323, 2), (QVector<quint16>{0x800C, 7}));

    // The poll of the sub-page brings the entry back into a cleared editor.
    e.length->setText("0");
    e.replyer->setText("0");
    e.poll->setChecked(false);
    form->Button1Click();
    EXPECT_TRUE(
        WaitFor([&] { return e.length->text() == "12" && e.replyer->text() == "7" && e.poll->isChecked(); },
                ReplyWaitMs))
        << e.length->text() << " " << e.replyer->text() << " " << errors.join(", ");
}

TEST_F(BroadcastEndToEndTest, TheDialogsWriteLandsInTheSimulator) {
    auto *dialog = new TDataWrite(form.get());
    dialog->StartAddress = 1999;
    dialog->PortNumber = 18;
    dialog->Quantity = 4;
    dialog->WhereFrom = "Test Area 1";
    const short values[] = {11, -2, 300, 4};
    std::copy(std::begin(values), std::end(values), dialog->OriginalData);
    dialog->PopulateGrid();
    SetGridCell(dialog->StringGrid1, 1, 4, "not a number");
    dialog->Button3->click();
    ASSERT_TRUE(WaitFor([&] { return okHandles.contains(0); }, ReplyWaitMs)) << errors.join(", ");

    SimulatorReader reader(port);
    ASSERT_TRUE(reader.opened);
    EXPECT_EQ(reader.Read(18, 1999, 4), (QVector<quint16>{11, 0xFFFE, 300, 0}));
}
