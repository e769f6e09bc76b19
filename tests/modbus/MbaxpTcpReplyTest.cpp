// Which frame answers a request over TCP/IP: one from the unit asked, with the request's transaction id,
// that began to arrive after the request went out. The hubs here run on threads of their own with plain
// sockets, so what they send lands in the socket whatever the control's thread is doing.
#include "ModbusTestSupport.h"
#include "SysUtils.h"

#include <QThread>
#include <gtest/gtest.h>
#include <iostream>

namespace {

constexpr int WaitMs = 5000;
constexpr int Beef = 0xBEEF;

// The four allocation reads of the poll: unit 16, 66 registers each, 70 apart, so every reply has the
// same unit, function and length.
constexpr short FirstAllocationHandle = 47;

void FireTheAllocationReads(TMbaxp &control) {
    for (short i = 0; i < 4; ++i) {
        control.ReadHoldingRegisters(FirstAllocationHandle + i, 16, 699 + 70 * i, 66, 2500);
        control.UpdateOnce(FirstAllocationHandle + i);
    }
}

// Good results whose registers are not the ones their read asked for.
int ResultsHoldingOtherRegisters(TMbaxp &control, const ResultLog &log) {
    int wrong = 0;
    for (const ResultLog::Result &result : log.results) {
        if (result.error != mbeNone)
            continue;
        const int address = 699 + 70 * (result.handle - FirstAllocationHandle);
        for (short i = 0; i < 66; ++i) {
            if (static_cast<quint16>(control.Register(result.handle, i)) != address + i) {
                ++wrong;
                break;
            }
        }
    }
    return wrong;
}

} // namespace

// A gateway in front of several units answers with the transaction id asked for, but with the registers of
// another unit: that is no answer to the request.
TEST(MbaxpTcpReplyTest, AReplyFromAnotherUnitIsRefusedAsMalformed) {
    struct Case {
        const char *name;
        short asked;
        int answering;
    };
    const Case cases[] = {
        {"another port of the hub", 18, 17},
        {"the hub instead of a port", 17, 16},
        {"unit 0", 16, 0},
        {"unit 255", 16, 255},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ThreadedPeer gateway([&c](ThreadedPeer &self, int fd) {
            QByteArray request;
            while (self.readFrame(fd, &request, WaitMs))
                self.sendAll(fd, TcpReadReply(request, 10499, c.answering));
        });
        TMbaxp control;
        ResultLog log(control);
        PointAtLoopback(control, gateway.port());
        ASSERT_TRUE(control.OpenConnection());
        control.ReadHoldingRegisters(9, c.asked, 1099, 4, 2500);
        control.UpdateOnce(9);
        ASSERT_TRUE(log.waitForCount(1, WaitMs));
        EXPECT_EQ(log.results[0].error, mbeMalformedReply);
        EXPECT_THROW(control.Register(9, 0), EModbusError) << "nothing of the reply was kept";
    }
}

// A frame that has come before a request went out cannot be its reply, whatever transaction id it carries.
TEST(MbaxpTcpReplyTest, AFrameThatCameBeforeTheRequestWentOutNeverAnswersIt) {
    struct Case {
        const char *name;
        bool behindEachReply; // else one frame, sent soon after the hub takes the connection
    };
    const Case cases[] = {
        {"a frame with the next transaction id behind each good reply", true},
        {"a frame with the first transaction id, unread in the socket when the first request goes", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ThreadedPeer hub([&c](ThreadedPeer &self, int fd) {
            QByteArray request;
            if (!c.behindEachReply) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                QByteArray early = TcpReadReply(QByteArray::fromHex("000100000006"
                                                                    "1003"
                                                                    "02bb0042"),
                                                Beef);
                self.sendAll(fd, early);
            }
            while (self.readFrame(fd, &request, WaitMs)) {
                QByteArray reply = TcpReadReply(request);
                if (c.behindEachReply) {
                    QByteArray next = request;
                    const int id = (WordAt(request, 0) + 1) & 0xFFFF;
                    next[0] = static_cast<char>(id >> 8);
                    next[1] = static_cast<char>(id & 0xFF);
                    reply += TcpReadReply(next, Beef);
                }
                self.sendAll(fd, reply);
            }
        });
        TMbaxp control;
        ResultLog log(control);
        PointAtLoopback(control, hub.port());
        ASSERT_TRUE(control.OpenConnection());
        if (!c.behindEachReply)
            QThread::msleep(200); // the window is busy while the early frame lands in the socket
        FireTheAllocationReads(control);
        ASSERT_TRUE(log.waitForCount(4, WaitMs));
        WaitFor([] { return false; }, 50);

        const int wrong = ResultsHoldingOtherRegisters(control, log);
        std::cout << "[  figures ] " << c.name << ": " << wrong << " of " << log.countOf(mbeNone)
                  << " good results held another frame's registers" << std::endl;
        EXPECT_EQ(log.countOf(mbeNone), 4);
        EXPECT_EQ(wrong, 0);
        EXPECT_TRUE(control.IsOpen());
    }
}
