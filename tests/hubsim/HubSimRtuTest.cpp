// The simulator's Modbus RTU side on a socat pty pair: requests answered with a good CRC, noise
// dropped at the gap, other units' requests left alone.
#include "HubSimServer.h"
#include "ModbusFrames.h"
#include "PtyPair.h"
#include "TestSupport.h"

#include <QSerialPort>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>

namespace {

QByteArray Hex(const char *hex) {
    return QByteArray::fromHex(hex);
}

class HubSimRtuTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!PtyPair::Available())
            GTEST_SKIP() << "socat is not installed";
        ASSERT_TRUE(dir.isValid());
        pty = std::make_unique<PtyPair>(dir.path());
        ASSERT_TRUE(pty->Start());
        HubSimOptions options;
        options.rtuDevice = pty->b;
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
        master.readAll();
        master.write(bytes);
        QByteArray received;
        WaitFor(
            [&] {
                received += master.readAll();
                return false;
            },
            waitMs);
        return received;
    }

    QTemporaryDir dir;
    std::unique_ptr<PtyPair> pty;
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
    EXPECT_TRUE(Exchange(ModbusFrames::RtuFrame(16, Hex("0301f30001")).replace(3, 1, "\x02"), 200).isEmpty())
        << "a frame with a bad CRC";
    EXPECT_TRUE(Exchange(ModbusFrames::RtuFrame(30, Hex("0301f30001")), 200).isEmpty()) << "another unit";
    EXPECT_EQ(Exchange(ModbusFrames::RtuFrame(17, Hex("0303e70001")), 500),
              ModbusFrames::RtuFrame(17, Hex("03020001")));
}
