// Replies of any shape judged against requests of any shape: any register count and contents, short and
// long replies, exceptions, as a bare PDU, inside an RTU frame with a good or a spoilt checksum, and the
// whole input as a Modbus TCP stream; requests that can go on the wire make whole RTU frames; garbage
// MBAP and RTU streams are cut into frames without running past their ends.
#include "FuzzTargets.h"

#include "MbaxpProtocol.h"
#include "ModbusFrames.h"

namespace {

constexpr int MaxValues = 130;

void CheckOutcome(const MbaxpRequest &request, const MbaxpProtocol::Outcome &outcome) {
    FuzzCheck(outcome.error >= mbeNone && outcome.error <= mbeUnknownError, "every verdict has a text");
    if (outcome.error == mbeNone && request.kind == MbaxpRequest::ReadHolding)
        FuzzCheck(outcome.registers.size() == request.quantity, "a good read holds exactly its registers");
    if (outcome.error != mbeNone)
        FuzzCheck(outcome.registers.isEmpty(), "a failed request brings no registers");
}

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
    const uint8_t spoilChecksum = in.byte() & 1;
    const size_t rest = in.left();
    const QByteArray reply(reinterpret_cast<const char *>(in.take(rest)), static_cast<int>(rest));

    const MbaxpProtocol::Outcome outcome = MbaxpProtocol::Evaluate(request, reply);
    CheckOutcome(request, outcome);

    // The same PDU over a serial line: the frame's own checks come on top, and a reply taken as good is
    // exactly as long as the request said its reply would be.
    QByteArray frame = MbaxpProtocol::RtuFrame(static_cast<quint8>(request.slaveId), reply);
    if (spoilChecksum)
        frame[frame.size() - 1] = static_cast<char>(frame.back() ^ 0x01);
    const MbaxpProtocol::Outcome rtu = MbaxpProtocol::EvaluateRtu(request, frame);
    CheckOutcome(request, rtu);
    if (spoilChecksum)
        FuzzCheck(rtu.error == mbeMalformedReply, "a reply that fails its checksum is malformed");
    else
        FuzzCheck(rtu.error == outcome.error, "a good checksum adds nothing to the verdict");
    if (rtu.error == mbeNone)
        FuzzCheck(MbaxpProtocol::RtuReplyLength(request, frame) == frame.size(),
                  "a good reply is as long as its request says");

    if (MbaxpProtocol::IsSendable(request)) {
        const QByteArray sent =
            MbaxpProtocol::RtuFrame(static_cast<quint8>(request.slaveId), MbaxpProtocol::RequestPdu(request));
        FuzzCheck(ModbusFrames::RtuFrameIsValid(sent), "a request makes a valid RTU frame");
        ModbusFrames::RtuFrameAssembler line;
        const QList<QByteArray> frames = line.feed(sent);
        FuzzCheck(frames.size() == 1 && frames.first() == sent, "the hub takes the frame whole at once");
    }

    // The same bytes as streams of frames.
    const QByteArray stream(reinterpret_cast<const char *>(data), static_cast<int>(size));
    qsizetype at = 0;
    MbaxpProtocol::MbapHeader mbap;
    QByteArray mbapPdu;
    while (MbaxpProtocol::CutMbapFrame(stream, at, &mbap, &mbapPdu) == MbaxpProtocol::MbapCut::Frame) {
        FuzzCheck(at <= stream.size(), "the control's cut stays inside the stream");
        FuzzCheck(mbapPdu.size() + 1 == mbap.length && mbapPdu.size() <= MbaxpProtocol::MaxPduSize,
                  "a frame the control takes holds a PDU of the length its header says");
    }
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
