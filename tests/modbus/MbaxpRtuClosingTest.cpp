// Closing a serial link, by another open on the port ("Apply to Port") or by the control going (the
// program's end), against a scripted unit on the far end of a pty pair: the writes fired before still go
// out in order, each after the reply to the one before, with the event loop running, and the line rules
// that keep a late reply from being taken for another request's hold while closing too.
#include "RtuTestSupport.h"

#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

constexpr int WaitMs = 5000;

// What came to the unit, each request as "read <address>" or "write <value>".
QStringList Requests(const ScriptedRtuUnit &unit) {
    QStringList seen;
    for (const ScriptedRtuUnit::Arrival &arrival : unit.arrivals) {
        seen.append(arrival.frame.at(1) == 0x03 ? QStringLiteral("read %1").arg(AddressOf(arrival.frame))
                                                : QStringLiteral("write %1").arg(WordAt(arrival.frame, 4)));
    }
    return seen;
}

// A unit's script that answers every request after the same time.
ScriptedRtuUnit::Script AnswerEveryRequestAfter(int delayMs) {
    return [delayMs](const QByteArray &request, int) {
        return ScriptedRtuUnit::Answer{delayMs, AnyReply(request)};
    };
}

using MbaxpRtuClosingTest = RtuLineFixture;

} // namespace

// A unit that answers every request after 600 ms. A read is on the line and three writes wait when the
// link is closed. The writes go out in order, each after the reply to the one before, and the new link's
// first request after the last reply, while the event loop goes on as usual.
TEST_F(MbaxpRtuClosingTest, AClosingSendsTheWaitingWritesWhileTheEventLoopRuns) {
    constexpr int AnswerMs = 600;
    for (const bool reopen : {true, false}) {
        const char *closing = reopen ? "another open" : "the control goes";
        SCOPED_TRACE(closing);
        ScriptedRtuUnit unit(pty->b, AnswerEveryRequestAfter(AnswerMs), true);
        ASSERT_TRUE(unit.Open());
        Open();
        control->ReadHoldingRegisters(1, 16, 99, 10, 2500);
        control->UpdateOnce(1);
        for (short value = 1; value <= 3; ++value)
            FireWrite(*control, value);
        ASSERT_TRUE(WaitFor([&] { return unit.arrivals.size() == 1; }, WaitMs));

        const ClosingFigures closed = MeasureClosing(closing, [&] {
            if (reopen)
                EXPECT_TRUE(control->OpenConnection());
            else
                CloseAndForget();
        });
        EXPECT_LT(closed.largestLoopGapMs, AnswerMs / 2)
            << "a wait for a reply would stop the loop that long";
        EXPECT_GE(closed.tookMs, 3 * AnswerMs) << "the last write's reply was awaited";
        EXPECT_LT(closed.tookMs, 3000 + 1000);

        QStringList expected = {"read 99", "write 1", "write 2", "write 3"};
        if (reopen) {
            control->ReadHoldingRegisters(2, 16, 199, 10, 2500);
            control->UpdateOnce(2);
            ASSERT_TRUE(WaitFor([&] { return log->countOf(mbeNone) == 1; }, WaitMs));
            expected.append("read 199");
        }
        EXPECT_EQ(Requests(unit), expected);
        EXPECT_EQ(unit.collisions(), 0) << "nothing went while the unit held a reply";
        CloseAndForget();
    }
}

// While an open waits for the old link to finish, the window goes on. A write and reads fired meanwhile
// wait for the new link (a read fired twice goes once), and a second open waits its turn: everything the
// new link sends follows every write of the old one, and nothing fired is lost.
TEST_F(MbaxpRtuClosingTest, RequestsFiredDuringTheClosingWaitForTheNewLinkAndASecondOpenWaitsItsTurn) {
    ScriptedRtuUnit unit(pty->b, AnswerEveryRequestAfter(300), true);
    ASSERT_TRUE(unit.Open());
    Open();
    control->ReadHoldingRegisters(1, 16, 99, 10, 2500);
    control->ReadHoldingRegisters(2, 16, 199, 10, 2500);
    control->UpdateOnce(1);
    FireWrite(*control, 1);
    FireWrite(*control, 2);
    ASSERT_TRUE(WaitFor([&] { return unit.arrivals.size() == 1; }, WaitMs));

    bool innerOpened = false;
    int resultsBeforeInnerOpen = -1;
    QTimer::singleShot(100, control.get(), [&] {
        control->UpdateOnce(2);
        FireWrite(*control, 9);
        control->UpdateOnce(2);
        WaitFor([] { return false; }, 100);
        resultsBeforeInnerOpen = log->count();
        innerOpened = control->OpenConnection();
    });
    EXPECT_FALSE(control->OpenConnection()) << "the open that was overtaken";
    EXPECT_TRUE(innerOpened);
    EXPECT_TRUE(control->IsOpen());
    ASSERT_TRUE(log->waitForCount(3, WaitMs));
    WaitFor([] { return false; }, 400);

    EXPECT_EQ(resultsBeforeInnerOpen, 1) << "only the read out at the close was answered then";
    ASSERT_EQ(log->count(), 3);
    EXPECT_EQ(log->results[0].handle, 1);
    EXPECT_EQ(log->results[0].error, mbeNotConnected);
    EXPECT_EQ(log->results[1].handle, 0) << "the write fired during the closing";
    EXPECT_EQ(log->results[1].error, mbeNone);
    EXPECT_EQ(log->results[2].handle, 2);
    EXPECT_EQ(log->results[2].error, mbeNone);
    EXPECT_EQ(Requests(unit), QStringList({"read 99", "write 1", "write 2", "write 9", "read 199"}));
    EXPECT_EQ(unit.collisions(), 0);
}

// A read times out while the unit still holds its late reply, and a write is fired as the control goes
// (the program's end writes the unit name). The write waits, as any request would, until the line has been
// quiet for 2 s after that reply; when that would pass the closing's bound, it is not sent at all.
TEST_F(MbaxpRtuClosingTest, AClosingWaitsForTheLineToFallQuietAfterATimeOut) {
    struct Case {
        int lateMs;
        bool sent;
    };
    for (const Case c : {Case{1500, true}, Case{2500, false}}) {
        SCOPED_TRACE(c.lateMs);
        ScriptedRtuUnit unit(
            pty->b,
            [&c](const QByteArray &request, int) {
                return ScriptedRtuUnit::Answer{request.at(1) == 0x03 ? c.lateMs : 40, AnyReply(request)};
            },
            true);
        ASSERT_TRUE(unit.Open());
        Open();
        control->ReadHoldingRegisters(47, 16, 699, 66, 2500);
        control->UpdateOnce(47);
        ASSERT_TRUE(log->waitForCount(1, WaitMs));
        ASSERT_EQ(log->results[0].error, mbeTimeout);
        FireWrite(*control, 5);
        QElapsedTimer clock;
        clock.start();
        CloseAndForget();
        const qint64 closedMs = clock.elapsed();
        ASSERT_TRUE(WaitFor([&] { return !unit.sent.isEmpty(); }, WaitMs));
        WaitFor([] { return false; }, 200);

        EXPECT_EQ(unit.collisions(), 0) << "nothing went while the unit held its late reply";
        EXPECT_LT(closedMs, 3000 + 1000) << "unbounded, it would wait for 2 s of quiet after the late reply";
        if (c.sent) {
            ASSERT_EQ(Requests(unit), QStringList({"read 699", "write 5"}));
            EXPECT_GE(unit.arrivals[1].atMs - unit.sent[0].leftAtMs, TMbaxp::RtuQuietAfterBadReplyMs - 1);
        } else {
            EXPECT_EQ(Requests(unit), QStringList({"read 699"}));
            EXPECT_GE(closedMs, 3000 - 100) << "the bound ended the closing";
        }
    }
}

// "Apply to Port" while a read is on the line: the old link keeps the line until that read's reply has
// come, so a new link on the same port cannot take it for the answer to its own first read of the same
// shape.
TEST_F(MbaxpRtuClosingTest, AnOpenWhileAReadIsOnTheLineLeavesItsReplyToTheOldLink) {
    ScriptedRtuUnit unit(
        pty->b,
        [](const QByteArray &request, int) {
            return ScriptedRtuUnit::Answer{AddressOf(request) == 699 ? 800 : 40, ReadReply(request)};
        },
        true);
    ASSERT_TRUE(unit.Open());
    Open();
    control->ReadHoldingRegisters(47, 16, 699, 66, 2500);
    control->ReadHoldingRegisters(48, 16, 769, 66, 2500);
    control->UpdateOnce(47);
    ASSERT_TRUE(WaitFor([&] { return unit.arrivals.size() == 1; }, WaitMs));
    ASSERT_TRUE(control->OpenConnection());
    control->UpdateOnce(48);
    ASSERT_TRUE(WaitFor([&] { return log->count() == 2; }, WaitMs));
    EXPECT_EQ(log->results[0].handle, 47);
    EXPECT_EQ(log->results[0].error, mbeNotConnected) << "answered when the link closed";
    EXPECT_EQ(log->results[1].handle, 48);
    ASSERT_EQ(log->results[1].error, mbeNone);
    EXPECT_EQ(control->Register(48, 0), 769) << "the new link's read got its own registers";
    EXPECT_EQ(unit.collisions(), 0);
}

// A close while an open waits for the old link ends that open: the link stays closed, and a write fired
// meanwhile is answered as a closed link answers it instead of going out later on a link nobody wants.
TEST_F(MbaxpRtuClosingTest, ACloseWhileAnOpenWaitsKeepsTheLinkClosed) {
    ScriptedRtuUnit unit(pty->b, AnswerEveryRequestAfter(300), true);
    ASSERT_TRUE(unit.Open());
    Open();
    FireWrite(*control, 1);
    ASSERT_TRUE(WaitFor([&] { return unit.arrivals.size() == 1; }, WaitMs));
    QTimer::singleShot(100, control.get(), [&] {
        FireWrite(*control, 9);
        control->CloseConnection();
    });
    EXPECT_FALSE(control->OpenConnection());
    EXPECT_EQ(control->GetLastError(), mbePortOpenFailed);
    ASSERT_TRUE(log->waitForCount(2, WaitMs));
    WaitFor([] { return false; }, 400);

    EXPECT_FALSE(control->IsOpen());
    ASSERT_EQ(log->count(), 2);
    EXPECT_EQ(log->countOf(mbeNotConnected), 2) << "the write out at the close and the one fired after it";
    EXPECT_EQ(Requests(unit), QStringList({"write 1"}));
}
