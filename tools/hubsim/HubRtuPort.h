#pragma once

#include "ModbusFrames.h"

#include <QObject>
#include <QSerialPort>
#include <QTimer>

class HubSimServer;

// Modbus RTU on one serial device at the hub's framing (19200 baud, 8 data bits, even parity, 1 stop
// bit). A device that goes away is opened again every second.
class HubRtuPort : public QObject {
    Q_OBJECT
public:
    static constexpr int BaudRate = 19200;

    explicit HubRtuPort(HubSimServer &server);
    ~HubRtuPort() override;

    bool open(const QString &device, QString *error);

private:
    bool openPort();
    void readBytes();
    void serveFrame(const QByteArray &frame);
    void portError(QSerialPort::SerialPortError error);

    HubSimServer &server;
    QSerialPort port;
    QTimer gapTimer;
    QTimer reopenTimer;
    ModbusFrames::RtuFrameAssembler assembler;
};
