#include "HubRtuPort.h"

#include "HubSimServer.h"

#include <cstdio>

namespace {

// 3.5 characters of 11 bits (start, 8 data, parity, stop), rounded up to whole milliseconds.
constexpr int GapMs = (35 * 11 * 1000 + 10 * HubRtuPort::BaudRate - 1) / (10 * HubRtuPort::BaudRate);

} // namespace

HubRtuPort::HubRtuPort(HubSimServer &server) : server(server) {
    gapTimer.setSingleShot(true);
    gapTimer.setTimerType(Qt::PreciseTimer);
    gapTimer.setInterval(GapMs);
    connect(&gapTimer, &QTimer::timeout, this, [this] {
        const QByteArray frame = assembler.gap();
        if (!frame.isEmpty())
            serveFrame(frame);
    });
    reopenTimer.setInterval(1000);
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
    port.setBaudRate(BaudRate);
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
    if (assembler.hasPending())
        gapTimer.start();
    else
        gapTimer.stop();
}

void HubRtuPort::serveFrame(const QByteArray &frame) {
    const quint8 unit = static_cast<quint8>(frame.at(0));
    const QByteArray pdu = frame.mid(1, frame.size() - 3);
    server.respond(unit, pdu, HubSimServer::Transport::Rtu, this, [this, unit](const QByteArray &reply) {
        if (port.isOpen())
            port.write(ModbusFrames::RtuFrame(unit, reply));
    });
}

void HubRtuPort::portError(QSerialPort::SerialPortError error) {
    if (error != QSerialPort::ResourceError || !port.isOpen())
        return;
    std::fprintf(stderr, "hubsim: %s went away, trying again every second\n", qPrintable(port.portName()));
    port.close();
    assembler.gap();
    reopenTimer.start();
}
