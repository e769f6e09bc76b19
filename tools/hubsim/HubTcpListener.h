#pragma once

#include <QObject>
#include <QTcpServer>

class HubSimServer;

// Modbus TCP on 127.0.0.1 for any number of masters at once, each connection with its own MBAP stream.
class HubTcpListener : public QObject {
    Q_OBJECT
public:
    explicit HubTcpListener(HubSimServer &server);
    ~HubTcpListener() override;

    bool listen(quint16 tcpPort, QString *error);
    quint16 tcpPort() const { return listener.serverPort(); }

private:
    void acceptPending();

    HubSimServer &server;
    QTcpServer listener;
};
