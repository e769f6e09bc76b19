// The window on a slow serial line: the simulator on RTU through a pty pair, each reply byte paced as a
// 9600-baud line sends it, so a poll cycle needs about two seconds of line time and the one-second poll
// always finds reads still waiting. A write the user fires still goes out as soon as the transaction on
// the line has ended.
#include "FormFixture.h"

#include "HubMap.h"
#include "Mbaxp.h"
#include "PtyPair.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTimer>

namespace {
constexpr int Baud = 9600;
// One byte on the line: start bit, eight data bits, parity and stop bit.
constexpr double ByteMs = 11 * 1000.0 / Baud;
} // namespace

class WriteOnSlowLineTest : public FormFixture {};

TEST_F(WriteOnSlowLineTest, AUserWriteWaitsForOneTransactionNotForThePoll) {
    if (!PtyPair::Available())
        SKIP_WITHOUT_FACILITY() << "socat is not installed";
    PtyPair pty(temp.path());
    ASSERT_TRUE(pty.Start());
    // ttyUSB0 (COM101) of a fake device tree is one end of the pair.
    const QString sys = temp.path() + "/sys";
    const QString dev = temp.path() + "/dev";
    QDir().mkpath(sys + "/devices/pci0000:00/usb1/1-1/ttyUSB0");
    QDir().mkpath(sys + "/class/tty/ttyUSB0");
    QFile::link(sys + "/devices/pci0000:00/usb1/1-1/ttyUSB0", sys + "/class/tty/ttyUSB0/device");
    QFile::link(pty.a, dev + "/ttyUSB0");
    HubSimProcess sim({"--rtu", pty.b, "--baud", QString::number(Baud)});
    ASSERT_TRUE(sim.Start()) << sim.Output();
    WriteDataFile("Settings.ini", "[TForm1]\r\nEdit6.Text=101\r\n");

    TForm1 &form = StartForm();
    form.Now = [] { return QDateTime::currentDateTime(); };
    // The longest gap between two results while the poll runs is the longest transaction on the line.
    QElapsedTimer clock;
    clock.start();
    qint64 lastResult = -1, longestTransaction = 0, writeDone = -1;
    int reads = 0, longestQueue = 0;
    QObject::connect(form.Mbaxp1, &TMbaxp::ResultOk, &form, [&](short handle) {
        const qint64 now = clock.elapsed();
        if (handle == Hub::Handle_Write) {
            writeDone = now;
        } else {
            if (lastResult >= 0 && writeDone < 0)
                longestTransaction = std::max(longestTransaction, now - lastResult);
            ++reads;
        }
        lastResult = now;
    });
    QObject::connect(form.Timer3, &QTimer::timeout, &form,
                     [&] { longestQueue = std::max(longestQueue, form.Mbaxp1->QueueLength()); });
    form.Timer3->start();
    ASSERT_TRUE(WaitFor([&] { return reads >= 25; }, 20000)) << reads << " reads answered";
    ASSERT_GE(longestQueue, 10) << "the line is saturated";

    // The click comes right after a poll tick, with the cycle's reads waiting.
    ASSERT_TRUE(WaitFor([&] { return form.Mbaxp1->QueueLength() >= 10; }, 5000));
    form.Edit15->setText("SLOW LINE");
    const qint64 clicked = clock.elapsed();
    form.WriteUnitName();
    ASSERT_TRUE(WaitFor([&] { return writeDone >= 0; }, 5000));

    // The write itself: fifteen registers out (9 + 30 bytes), the echo back (8 bytes).
    const double writeMs = (9 + 2 * Hub::Qty_UnitName + 8) * ByteMs;
    const qint64 waited = writeDone - clicked;
    RecordProperty("write_wait_ms", static_cast<int>(waited));
    RecordProperty("longest_transaction_ms", static_cast<int>(longestTransaction));
    EXPECT_LE(waited, longestTransaction + writeMs + 100)
        << "longest transaction " << longestTransaction << " ms, write " << writeMs << " ms";

    // The poll goes on and merges: the queue holds at most one read per distinct request.
    ASSERT_TRUE(WaitFor([&] { return form.Edit15->text().startsWith("SLOW LINE"); }, 10000))
        << form.Edit15->text();
    EXPECT_LE(longestQueue, 18);
}
