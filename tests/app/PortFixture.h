#pragma once

#include "FormFixture.h"

#include "Mbaxp.h"

#include <QList>
#include <QTabWidget>
#include <QVector>

// A port settings reply (11 registers from address 999); each case sets what it is about.
struct PortSettingsReply {
    short number = 1, address = 1, partners = 1, channelType = 0, transmitMode = 0, receiveMode = 0;
    short interfaceMode = 0, flag = 0, plcTimeoutAction = 0;
    quint16 configErrors = 0;

    QVector<quint16> registers() const {
        const short values[] = {number,      address,       partners, channelType,     transmitMode,
                                receiveMode, interfaceMode, flag,     plcTimeoutAction};
        QVector<quint16> r;
        for (short v : values)
            r.append(static_cast<quint16>(v));
        r.append(configErrors);
        r.append(0);
        return r;
    }
};

// The window with every request it fires recorded, replies put in through its Modbus control.
class PortFixture : public FormFixture {
protected:
    ~PortFixture() override { StopForm(); }

    TForm1 &Start() {
        StartForm();
        QObject::connect(form->Mbaxp1, &TMbaxp::Fired, form->Mbaxp1,
                         [this](const MbaxpRequest &request) { fired.append(request); });
        return *form;
    }

    // The ticks after which the program counts as started.
    void PassStartUpLatch() {
        for (int tick = 0; tick < 4; ++tick)
            form->Timer3Timer();
        ASSERT_TRUE(form->AppStared);
    }

    void ReplyPortSettings(int port, const PortSettingsReply &reply) {
        form->Mbaxp1->InjectResultOk(Hub::PortHandle(Hub::Handle_PortSettings, port), reply.registers());
    }

    void ReplyLinkStats(int port, const QVector<quint16> &registers) {
        form->Mbaxp1->InjectResultOk(Hub::PortHandle(Hub::Handle_LinkStats, port), registers);
    }

    // Shows a page of the main page control without anything else that a page change does.
    void View(QWidget *page) {
        const QSignalBlocker quiet(form->PageControl1);
        form->PageControl1->setCurrentWidget(page);
    }
    QWidget *PortPage(int port) const {
        QWidget *const pages[] = {form->Port1, form->Port2, form->Port3, form->Port4};
        return pages[port - 1];
    }
    TForm1::PortPageControls &Controls(int port) { return form->PortPages[port - 1]; }

    QList<MbaxpRequest> Writes() const {
        QList<MbaxpRequest> writes;
        for (const MbaxpRequest &request : fired)
            if (request.isWrite())
                writes.append(request);
        return writes;
    }

    QList<MbaxpRequest> fired;
};
