#pragma once

#include "ModbusFrames.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSerialPort>
#include <QTimer>

class HubSimServer;

// Modbus RTU on one serial device at the hub's framing (19200 baud unless the options name another, 8 data
// bits, even parity, 1 stop bit). A device that goes away is opened again every second. With a baud rate
// in the options the replies leave byte by byte as fast as such a line carries them, so that a pty
// acts out a slow line.
class HubRtuPort : public QObject {
    Q_OBJECT
public:
    static constexpr int DefaultBaudRate = 19200;
    static constexpr int BitsPerByte = 11; // start, 8 data, parity, stop

    explicit HubRtuPort(HubSimServer &server);
    ~HubRtuPort() override;

    bool open(const QString &device, QString *error);

private:
    bool openPort();
    void readBytes();
    void serveFrame(const QByteArray &frame);
    void portError(QSerialPort::SerialPortError error);
    void send(const QByteArray &frame);
    void sendDueBytes();

    HubSimServer &server;
    QSerialPort port;
    QTimer gapTimer;
    QTimer reopenTimer;
    int baudRate;
    bool paced;
    QByteArray outgoing;
    QTimer paceTimer;
    QElapsedTimer paceClock;
    qint64 pacedBytes = 0;
    ModbusFrames::RtuFrameAssembler assembler;
};
