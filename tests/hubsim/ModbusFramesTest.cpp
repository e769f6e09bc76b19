// The framing of the simulator: CRC-16/Modbus, RTU frames cut at the gap or by length, MBAP frames
// taken off a TCP stream.
#include "ModbusFrames.h"

#include <gtest/gtest.h>

using namespace ModbusFrames;

namespace {

QByteArray Hex(const char *hex) {
    return QByteArray::fromHex(hex);
}

} // namespace

TEST(ModbusFramesTest, CrcMatchesTheModbusCheckValueAndAKnownFrame) {
    EXPECT_EQ(Crc16("123456789"), 0x4B37);
    // Read 10 registers from 0 of unit 1, as every Modbus manual prints it.
    EXPECT_EQ(RtuFrame(1, Hex("030000000a")), Hex("01030000000ac5cd"));
    EXPECT_TRUE(RtuFrameIsValid(Hex("01030000000ac5cd")));
    EXPECT_FALSE(RtuFrameIsValid(Hex("01030000000bc5cd")));
    EXPECT_FALSE(RtuFrameIsValid(Hex("01c5cd")));
}

TEST(ModbusFramesTest, MbapFramesAreTakenWholeAndInOrder) {
    QByteArray stream = MbapFrame(7, 16, Hex("0301f30001")) + MbapFrame(8, 17, Hex("0603e70005")).left(9);
    MbapHeader header;
    QByteArray pdu;
    ASSERT_EQ(TakeMbapFrame(stream, &header, &pdu), MbapResult::Frame);
    EXPECT_EQ(header.transactionId, 7);
    EXPECT_EQ(header.unit, 16);
    EXPECT_EQ(pdu, Hex("0301f30001"));
    // The second frame is still arriving.
    EXPECT_EQ(TakeMbapFrame(stream, &header, &pdu), MbapResult::NeedMore);
    stream += MbapFrame(8, 17, Hex("0603e70005")).mid(9);
    ASSERT_EQ(TakeMbapFrame(stream, &header, &pdu), MbapResult::Frame);
    EXPECT_EQ(header.unit, 17);
    EXPECT_EQ(pdu, Hex("0603e70005"));
    EXPECT_TRUE(stream.isEmpty());
}

TEST(ModbusFramesTest, HeadersThatCannotStartAFrameAreGarbage) {
    struct Case {
        const char *name;
        const char *bytes;
    };
    const Case cases[] = {
        {"protocol id not 0", "000100010006100300000001"},
        {"length 1 has no PDU", "00010000000110"},
        {"length past the largest PDU", "0001000001001003"},
    };
    for (const Case &c : cases) {
        QByteArray stream = Hex(c.bytes);
        MbapHeader header;
        QByteArray pdu;
        EXPECT_EQ(TakeMbapFrame(stream, &header, &pdu), MbapResult::Garbage) << c.name;
    }
}

TEST(ModbusFramesTest, RtuAssemblerTakesAWholeRequestAtOnceEvenInPieces) {
    const QByteArray request = RtuFrame(16, Hex("1000630002040001000a"));
    RtuFrameAssembler assembler;
    EXPECT_TRUE(assembler.feed(request.left(5)).isEmpty());
    const QList<QByteArray> frames = assembler.feed(request.mid(5));
    ASSERT_EQ(frames.size(), 1);
    EXPECT_EQ(frames.first(), request);
    EXPECT_FALSE(assembler.hasPending());
}

TEST(ModbusFramesTest, RtuAssemblerDropsNoiseAtTheGapAndThenFramesAgain) {
    RtuFrameAssembler assembler;
    const QByteArray request = RtuFrame(17, Hex("0303e7000b"));
    // Noise in front of a request spoils that whole burst; the gap clears it.
    EXPECT_TRUE(assembler.feed(Hex("ff13") + request).isEmpty());
    EXPECT_TRUE(assembler.gap().isEmpty());
    ASSERT_EQ(assembler.feed(request).size(), 1);

    // A function whose length the header does not tell is framed by the gap alone.
    const QByteArray unknown = RtuFrame(16, Hex("2b0e0100"));
    EXPECT_TRUE(assembler.feed(unknown).isEmpty());
    EXPECT_EQ(assembler.gap(), unknown);

    // A line that never falls silent keeps no more than one frame's worth.
    for (int i = 0; i < 100; ++i)
        assembler.feed(QByteArray(50, '\x55'));
    EXPECT_TRUE(assembler.hasPending());
    EXPECT_TRUE(assembler.gap().isEmpty());
}
