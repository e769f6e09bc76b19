// The simulator's Modbus RTU side on a socat pty pair: requests answered with a good CRC, noise
// dropped at the gap, other units' requests left alone.
#include "HubSimServer.h"
#include "ModbusFrames.h"
#include "PtyPair.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QSerialPort>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>

namespace {

QByteArray Hex(const char *hex) {
    return QByteArray::fromHex(hex);
}

// Starts the simulator on end b of the pty pair and opens end a as the master; baud stays 0 unless
// a subclass sets it before this SetUp runs.
class HubSimRtuTest : public PtyPairFixture {
protected:
    void SetUp() override {
        PtyPairFixture::SetUp();
        // When the base fixture skipped or failed there is no pty, so neither the server nor the
        // master is started.
        if (IsSkipped() || HasFatalFailure())
            return;
        HubSimOptions options;
        options.rtuDevice = pty->b;
        options.baud = baud;
        server = std::make_unique<HubSimServer>(options);
        QString error;
        ASSERT_TRUE(server->start(&error)) << error;
        master.setPortName(pty->a);
        ASSERT_TRUE(master.open(QIODevice::ReadWrite)) << master.errorString();
    }

    void TearDown() override {
        master.close();
        server.reset();
    }

    // Whatever comes back within the time.
    QByteArray Exchange(const QByteArray &bytes, int waitMs) {
        // Bytes left from an earlier exchange are thrown away first, so the result holds only what
        // answers this write.
        master.readAll();
        master.write(bytes);
        QByteArray received;
        // The condition never holds, so WaitFor always runs the whole waitMs and keeps every byte
        // from that time, late or extra ones too; an empty result means silence.
        WaitFor(
            [&] {
                received += master.readAll();
                return false;
            },
            waitMs);
        return received;
    }

    int baud = 0;
    std::unique_ptr<HubSimServer> server;
    QSerialPort master;
};

} // namespace

TEST_F(HubSimRtuTest, ARequestIsAnsweredWithAGoodFrame) {
    const QByteArray reply = Exchange(ModbusFrames::RtuFrame(16, Hex("0301f30004")), 500);
    EXPECT_EQ(reply, ModbusFrames::RtuFrame(16, Hex("03080001000200010017")));
}

TEST_F(HubSimRtuTest, NoiseIsDroppedAndTheNextRequestAnswered) {
    EXPECT_TRUE(Exchange(Hex("00ff13377a") + ModbusFrames::RtuFrame(16, Hex("0301f30001")), 200).isEmpty());
    // Byte 3 lies inside the PDU and is changed after RtuFrame computed the CRC, so the check no
    // longer matches.
    EXPECT_TRUE(Exchange(ModbusFrames::RtuFrame(16, Hex("0301f30001")).replace(3, 1, "\x02"), 200).isEmpty())
        << "a frame with a bad CRC";
    EXPECT_TRUE(Exchange(ModbusFrames::RtuFrame(30, Hex("0301f30001")), 200).isEmpty()) << "another unit";
    // Three ignored exchanges in a row must still leave the line ready, so this good request gets
    // its reply.
    EXPECT_EQ(Exchange(ModbusFrames::RtuFrame(17, Hex("0303e70001")), 500),
              ModbusFrames::RtuFrame(17, Hex("03020001")));
}

class HubSimSlowLineTest : public HubSimRtuTest {
protected:
    void SetUp() override {
        baud = 9600;
        HubSimRtuTest::SetUp();
    }
};

// A read of 125 registers comes back as 255 bytes; at 9600 baud and 11 bits a byte that takes 292 ms,
// where the pty alone would hand them over at once.
TEST_F(HubSimSlowLineTest, AReplyTakesAsLongAsTheLineNeedsToCarryIt) {
    const QByteArray request = ModbusFrames::RtuFrame(17, Hex("0307cf007d"));
    master.readAll();
    QElapsedTimer clock;
    clock.start();
    master.write(request);
    QByteArray received;
    qint64 halfway = -1;
    WaitFor(
        [&] {
            received += master.readAll();
            // 128 bytes is just over half of the 255, so halfway marks when the middle of the
            // reply came in.
            if (halfway < 0 && received.size() >= 128)
                halfway = clock.elapsed();
            return received.size() >= 255;
        },
        3000);
    const qint64 whole = clock.elapsed();
    ASSERT_EQ(received.size(), 255);
    // 0x11 is unit 17 and 0xfa is 250, two bytes for each of 125 registers; 3 header bytes, 250
    // data bytes and a 2-byte CRC make the 255.
    EXPECT_EQ(received.left(3), Hex("1103fa"));
    // 285 leaves a small margin under the computed 292 ms, which is 255 × 11 / 9600 s.
    EXPECT_GE(whole, 285);
    EXPECT_LT(whole, 1500);
    EXPECT_GE(halfway, 130) << "the bytes trickle in, not all at the end";
    EXPECT_LT(halfway, whole - 100);
}
