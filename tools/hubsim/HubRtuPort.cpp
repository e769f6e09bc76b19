/*
 * Serves Modbus RTU on one serial device. Bytes read go to a frame assembler, complete frames go
 * to the server, and replies are written back either at once or paced byte by byte. A single-shot
 * gap timer ends a frame after 3.5 quiet character times, and a one-second timer reopens a device
 * that went away. outgoing, paceTimer, paceClock and pacedBytes together carry one run of paced
 * reply bytes.
 */
#include "HubRtuPort.h"

#include "HubSimServer.h"

#include <cstdio>

namespace {

// 3.5 characters, rounded up to whole milliseconds.
int GapMs(int baudRate) {
    // Scaled by 10 so that 3.5 stays in integers, then divided rounding up. For example, at 19200
    // baud, 385000 / 192000 is 2.005, which gives 3 ms.
    const int bits = 35 * HubRtuPort::BitsPerByte * 1000;
    return (bits + 10 * baudRate - 1) / (10 * baudRate);
}

} // namespace

// Without a baud option the rate falls back to 19200 but paced stays false, so the rate then sets
// only the gap and the device speed.
HubRtuPort::HubRtuPort(HubSimServer &server)
    : server(server), baudRate(server.baud() > 0 ? server.baud() : DefaultBaudRate),
      paced(server.baud() > 0) {
    gapTimer.setSingleShot(true);
    gapTimer.setTimerType(Qt::PreciseTimer);
    gapTimer.setInterval(GapMs(baudRate));
    paceTimer.setTimerType(Qt::PreciseTimer);
    // Ticks every millisecond while a reply is being paced; sendDueBytes works out from the clock
    // how many bytes each tick may write.
    paceTimer.setInterval(1);
    connect(&paceTimer, &QTimer::timeout, this, &HubRtuPort::sendDueBytes);
    connect(&gapTimer, &QTimer::timeout, this, [this] {
        // The line has been quiet for a gap, so whatever the assembler holds is taken as one
        // frame, if anything.
        const QByteArray frame = assembler.gap();
        if (!frame.isEmpty())
            serveFrame(frame);
    });
    reopenTimer.setInterval(1000);
    // Keeps retrying until the device opens, then stops itself.
    connect(&reopenTimer, &QTimer::timeout, this, [this] {
        if (openPort())
            reopenTimer.stop();
    });
    connect(&port, &QSerialPort::readyRead, this, &HubRtuPort::readBytes);
    connect(&port, &QSerialPort::errorOccurred, this, &HubRtuPort::portError);
}

HubRtuPort::~HubRtuPort() {
    port.close();
}

bool HubRtuPort::open(const QString &device, QString *error) {
    port.setPortName(device);
    if (openPort())
        return true;
    *error = QStringLiteral("Cannot open %1: %2").arg(device, port.errorString());
    return false;
}

bool HubRtuPort::openPort() {
    // All settings are applied on every open, so a reopen after a lost device comes back at the
    // same 8E1 framing and rate.
    port.setBaudRate(baudRate);
    port.setDataBits(QSerialPort::Data8);
    port.setParity(QSerialPort::EvenParity);
    port.setStopBits(QSerialPort::OneStop);
    port.setFlowControl(QSerialPort::NoFlowControl);
    return port.open(QIODevice::ReadWrite);
}

void HubRtuPort::readBytes() {
    const QList<QByteArray> frames = assembler.feed(port.readAll());
    for (const QByteArray &frame : frames)
        serveFrame(frame);
    // Restarted on every read, so the gap counts from the last byte received; with nothing pending
    // there is no frame to close.
    if (assembler.hasPending())
        gapTimer.start();
    else
        gapTimer.stop();
}

void HubRtuPort::serveFrame(const QByteArray &frame) {
    const quint8 unit = static_cast<quint8>(frame.at(0));
    // Drops the unit byte in front and the two CRC bytes behind; an 8-byte frame gives a 5-byte
    // PDU.
    const QByteArray pdu = frame.mid(1, frame.size() - 3);
    server.respond(unit, pdu, HubSimServer::Transport::Rtu, this,
                   [this, unit](const QByteArray &reply) { send(ModbusFrames::RtuFrame(unit, reply)); });
}

void HubRtuPort::send(const QByteArray &frame) {
    if (!port.isOpen())
        return;
    // Without pacing the whole reply is handed to the port in one write.
    if (!paced) {
        port.write(frame);
        return;
    }
    // A reply that arrives while another is still pacing queues behind it. The clock restarts only
    // when the timer is idle, so byte counts stay relative to the start of the current run.
    outgoing.append(frame);
    if (!paceTimer.isActive()) {
        paceClock.start();
        pacedBytes = 0;
        paceTimer.start();
        sendDueBytes();
    }
}

// Writes every byte whose time on the line has come: byte n leaves once n + 1 byte times have passed
// since the reply began, when a real line would have carried it whole.
void HubRtuPort::sendDueBytes() {
    // Whole byte times elapsed since the run began. For example, at 19200 baud after 10 ms: 10^7 ×
    // 19200 / (11 × 10^9) = 17.45, so 17 bytes are due.
    const qint64 due = paceClock.nsecsElapsed() * baudRate / (qint64(BitsPerByte) * 1000000000);
    const qint64 count = qMin<qint64>(due - pacedBytes, outgoing.size());
    if (count > 0) {
        if (port.isOpen())
            port.write(outgoing.left(static_cast<int>(count)));
        // Bytes are dropped from the queue even when the port has closed, so the queue still
        // drains and the timer stops.
        outgoing.remove(0, static_cast<int>(count));
        pacedBytes += count;
    }
    if (outgoing.isEmpty())
        paceTimer.stop();
}

void HubRtuPort::portError(QSerialPort::SerialPortError error) {
    // Only a resource error on an open port, as when a device is unplugged, starts reopening;
    // every other error is ignored here.
    if (error != QSerialPort::ResourceError || !port.isOpen())
        return;
    std::fprintf(stderr, "hubsim: %s went away, trying again every second\n", qPrintable(port.portName()));
    port.close();
    // The result is ignored, so a request cut off by the loss is never served.
    assembler.gap();
    outgoing.clear();
    paceTimer.stop();
    reopenTimer.start();
}
