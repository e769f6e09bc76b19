// Replies of any shape judged against requests of any shape: any register count and contents, short and
// long replies, exceptions, any verdict of Qt's client; requests that can go on the wire make whole RTU
// frames; garbage MBAP and RTU streams are cut into frames without running past their ends.
#include "FuzzTargets.h"

#include "MbaxpProtocol.h"
#include "ModbusFrames.h"

namespace {
constexpr int MaxValues = 130;
constexpr int QtErrors = 10; // QModbusDevice::NoError .. InvalidResponseError
} // namespace

void FuzzModbusReply(const uint8_t *data, size_t size) {
    FuzzInput in(data, size);
    MbaxpRequest request;
    request.kind = static_cast<MbaxpRequest::Kind>(in.byte() % 3);
    request.handle = static_cast<short>(in.word());
    request.slaveId = static_cast<short>(in.word());
    request.address = static_cast<int>(in.word()) - (in.byte() & 1 ? 0x8000 : 0);
    request.quantity = static_cast<short>(in.word());
    const int values = qMin<int>(in.byte(), MaxValues);
    for (int i = 0; i < values; ++i)
        request.values.append(in.word());
    const auto error = static_cast<QModbusDevice::Error>(in.byte() % QtErrors);
    const auto function = static_cast<QModbusPdu::FunctionCode>(in.byte());
    const size_t rest = in.left();
    const QByteArray replyData(reinterpret_cast<const char *>(in.take(rest)), static_cast<int>(rest));

    const MbaxpProtocol::Outcome outcome =
        MbaxpProtocol::Evaluate(request, error, QModbusResponse(function, replyData));
    FuzzCheck(outcome.error >= mbeNone && outcome.error <= mbeUnknownError, "every verdict has a text");
    if (outcome.error == mbeNone && request.kind == MbaxpRequest::ReadHolding)
        FuzzCheck(outcome.registers.size() == request.quantity, "a good read holds exactly its registers");
    if (outcome.error != mbeNone)
        FuzzCheck(outcome.registers.isEmpty(), "a failed request brings no registers");

    if (MbaxpProtocol::IsSendable(request)) {
        const QByteArray frame =
            MbaxpProtocol::RtuFrame(static_cast<quint8>(request.slaveId), MbaxpProtocol::RequestPdu(request));
        FuzzCheck(ModbusFrames::RtuFrameIsValid(frame), "a request makes a valid RTU frame");
        ModbusFrames::RtuFrameAssembler line;
        const QList<QByteArray> frames = line.feed(frame);
        FuzzCheck(frames.size() == 1 && frames.first() == frame, "the hub takes the frame whole at once");
    }

    // The same bytes as streams of frames.
    const QByteArray stream(reinterpret_cast<const char *>(data), static_cast<int>(size));
    QByteArray buffer = stream;
    ModbusFrames::MbapHeader header;
    QByteArray pdu;
    for (;;) {
        const int before = buffer.size();
        if (ModbusFrames::TakeMbapFrame(buffer, &header, &pdu) != ModbusFrames::MbapResult::Frame)
            break;
        FuzzCheck(buffer.size() < before, "taking a frame shortens the stream");
        FuzzCheck(pdu.size() + 1 == header.length, "a frame's PDU is as long as its header says");
    }
    ModbusFrames::RtuFrameAssembler line;
    for (const QByteArray &frame : line.feed(stream))
        FuzzCheck(ModbusFrames::RtuFrameIsValid(frame), "an assembled frame is valid");
    const QByteArray last = line.gap();
    FuzzCheck(last.isEmpty() || ModbusFrames::RtuFrameIsValid(last), "a frame ended by silence is valid");
    ModbusFrames::RtuRequestLength(stream);
}
