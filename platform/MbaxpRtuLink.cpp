#include "MbaxpLink.h"

#include "SerialPortList.h"

#include <sys/ioctl.h>
#include <termios.h>

namespace {

// More than 3.5 characters at the line's speed, so the hub sees two frames.
constexpr int FrameGapMs = 5;
// A reply whose length its first bytes cannot tell, or that stops short, has ended when the line stays
// silent this long. USB adapters deliver a frame in pieces up to 16 ms apart.
constexpr int ReplyEndGapMs = 100;
// A unit may send its reply twice (a repeater, or two units on one address). After a reply, the next
// request that its copy would pass for the answer to waits until the line has been silent this long, so
// a copy that starts up to about 50 ms after the reply is heard first and thrown away. Only such a request
// pays it: in the poll, the allocation reads that follow each other.
constexpr int CopyQuietMs = 60;
// A line that never falls silent holds that request no longer than this after the reply.
constexpr int LongestCopyWaitMs = 500;

// Bytes the driver still holds for the line (not counting a UART's own small FIFO); 0 on a device
// that cannot tell.
int DriverOutputQueue(QSerialPort &port) {
    int queued = 0;
    if (port.handle() < 0 || ::ioctl(port.handle(), TIOCOUTQ, &queued) != 0)
        return 0;
    return queued;
}

// Bytes the driver has received that nobody has read yet.
int DriverInputQueue(QSerialPort &port) {
    int queued = 0;
    if (port.handle() < 0 || ::ioctl(port.handle(), TIOCINQ, &queued) != 0)
        return 0;
    return queued;
}

} // namespace

MbaxpRtuLink::MbaxpRtuLink(TMbaxp &owner, int portNumber)
    : MbaxpLink(owner, TMbaxp::DefaultRtuTimeoutMs), portNumber(portNumber) {
    port.setBaudRate(TMbaxp::DefaultBaudRate);
    port.setDataBits(QSerialPort::Data8);
    port.setParity(QSerialPort::EvenParity);
    port.setStopBits(QSerialPort::OneStop);
    port.setFlowControl(QSerialPort::NoFlowControl);
    connect(&port, &QSerialPort::readyRead, this, &MbaxpRtuLink::receive);
    // A device that vanishes (a USB adapter pulled out) reports an error and stays "open".
    connect(&port, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError error) {
        if (error == QSerialPort::ResourceError || error == QSerialPort::ReadError ||
            error == QSerialPort::WriteError)
            deviceFailed();
    });
    replyEnd.setSingleShot(true);
    replyEnd.setTimerType(Qt::PreciseTimer);
    connect(&replyEnd, &QTimer::timeout, this, [this] { judgeReply(reply); });
}

MbaxpRtuLink::~MbaxpRtuLink() {
    port.disconnect(this);
    port.close();
}

short MbaxpRtuLink::startOpen() {
    closeDevice();
    // Looked up at every open: a USB adapter plugged in again may come back under another device node.
    devicePath = SerialPortList::DevicePathForPort(portNumber);
    if (devicePath.isEmpty())
        return mbeInvalidSettings;
    port.setPortName(devicePath);
    if (!port.open(QIODevice::ReadWrite))
        return mbePortOpenFailed;
    port.clear();
    deviceOpened();
    return mbeNone;
}

void MbaxpRtuLink::closeDevice() {
    replyEnd.stop();
    reply.clear();
    lastReply.clear();
    if (port.isOpen())
        port.close();
    port.clearError();
}

QString MbaxpRtuLink::endpointText() const {
    const QString device = devicePath.isEmpty() ? QStringLiteral("no such port") : devicePath;
    return QStringLiteral("COM%1 (%2)").arg(portNumber).arg(device);
}

QString MbaxpRtuLink::stateText(State state) const {
    switch (state) {
    case State::Closed:
        return QStringLiteral("port closed");
    case State::Connecting:
        return QStringLiteral("opening");
    case State::Open:
        return QStringLiteral("port open");
    case State::Down:
        return QStringLiteral("port not open, retrying");
    }
    return {};
}

int MbaxpRtuLink::sendDelayMs(const MbaxpRequest &next) {
    if (!sinceLastByte.isValid())
        return 0;
    int gapMs = FrameGapMs;
    if (!lastReply.isEmpty() && sinceReply.elapsed() < LongestCopyWaitMs &&
        MbaxpProtocol::EvaluateRtu(next, lastReply).error != mbeMalformedReply) {
        // Bytes the port holds unread are as recent as can be: look again once the wait has passed.
        if (unreadBytes())
            return CopyQuietMs;
        gapMs = CopyQuietMs;
    }
    return static_cast<int>(qMax<qint64>(0, gapMs - sinceLastByte.elapsed()));
}

bool MbaxpRtuLink::transmit(const MbaxpRequest &request) {
    if (!port.isOpen())
        return false;
    // Whatever the line has brought so far answers nothing that is asked now.
    port.clear(QSerialPort::Input);
    replyEnd.stop();
    reply.clear();
    lastReply.clear();
    const QByteArray frame =
        MbaxpProtocol::RtuFrame(static_cast<quint8>(request.slaveId), MbaxpProtocol::RequestPdu(request));
    if (port.write(frame) != frame.size())
        return false;
    port.flush();
    return true;
}

bool MbaxpRtuLink::stillSending() {
    return port.bytesToWrite() > 0 || DriverOutputQueue(port) > 0;
}

bool MbaxpRtuLink::unreadBytes() {
    return port.bytesAvailable() > 0 || DriverInputQueue(port) > 0;
}

bool MbaxpRtuLink::abandonReply() {
    replyEnd.stop();
    reply.clear();
    // A request that never left the port means the port is stuck; only opening it afresh clears it.
    return stillSending();
}

void MbaxpRtuLink::receive() {
    const QByteArray bytes = port.readAll();
    if (bytes.isEmpty())
        return;
    sinceLastByte.start();
    // Bytes that come before the request has wholly left the port, or while none is out, are no reply to
    // anything asked: a late reply, or noise.
    if (!awaitingReply() || stillSending()) {
        lineActivity();
        return;
    }
    reply += bytes;
    const int length = MbaxpProtocol::RtuReplyLength(awaitedRequest(), reply);
    if (length > 0 && reply.size() >= length)
        judgeReply(reply.left(length));
    else if (reply.size() >= MbaxpProtocol::MaxRtuFrameSize)
        judgeReply(reply); // longer than any frame: a line that never falls silent is not waited for
    else
        replyEnd.start(ReplyEndGapMs);
}

void MbaxpRtuLink::judgeReply(const QByteArray &frame) {
    replyEnd.stop();
    if (!awaitingReply())
        return;
    const MbaxpProtocol::Outcome outcome = MbaxpProtocol::EvaluateRtu(awaitedRequest(), frame);
    reply.clear();
    // After a reply that did not fit, the quiet wait keeps the next request off the line anyway.
    if (outcome.error != mbeMalformedReply) {
        lastReply = frame;
        sinceReply.start();
    }
    replyReceived(outcome);
}
