#pragma once

#include "FormFixture.h"

#include "Mbaxp.h"

#include <QSet>
#include <QTabWidget>
#include <QTimer>

// The window against the hub simulator over TCP, running with its real clock and timers, with the
// "Data" page on view. ReadBack asks the simulator for registers on a spare request slot, beside the
// window's own reads, so that a test can tell what the simulator holds.
class DataPageSimulator : public FormFixture {
protected:
    static constexpr int ReplyWaitMs = 15000;

    TForm1 &StartWithSimulator(QWidget *subPage) {
        sim = std::make_unique<HubSimProcess>(QStringList{"--tcp", "0"});
        started = sim->Start();
        const quint16 port = sim->TcpPort();
        WriteDataFile("Settings.ini", "[TForm1]\r\n" + LoopbackUnitSettings(port));
        TForm1 &form = StartForm();
        form.Now = [] { return QDateTime::currentDateTime(); };
        form.PageControl1->setCurrentWidget(form.TSAllocations);
        form.PageControl2->setCurrentWidget(subPage == nullptr ? form.TabSheet2 : subPage);
        form.Timer3->start();
        return form;
    }

    // Every port's settings, its interface mode among them, have come from the hub. Each change of a
    // mode rebuilds the table lists, so a test chooses its tables after this.
    bool WaitForPortModes() {
        QSet<short> answered;
        auto ok = QObject::connect(form->Mbaxp1, &TMbaxp::ResultOk, form.get(),
                                   [&](short handle) { answered.insert(handle); });
        const bool all = WaitFor([&] { return answered.contains({17, 18, 19, 20}); }, ReplyWaitMs);
        QObject::disconnect(ok);
        return all;
    }

    // The simulator's registers at unit/address, or an empty list when no reply came.
    QVector<quint16> ReadBack(short unit, int address, short quantity) {
        constexpr short SpareHandle = 250;
        bool done = false;
        QVector<quint16> values;
        auto ok = QObject::connect(form->Mbaxp1, &TMbaxp::ResultOk, form.get(), [&](short handle) {
            if (handle != SpareHandle)
                return;
            for (short i = 0; i < quantity; ++i)
                values.append(static_cast<quint16>(form->Mbaxp1->Register(SpareHandle, i)));
            done = true;
        });
        auto failed =
            QObject::connect(form->Mbaxp1, &TMbaxp::ResultError, form.get(), [&](short handle, short) {
                if (handle == SpareHandle)
                    done = true;
            });
        form->Mbaxp1->ReadHoldingRegisters(SpareHandle, unit, address, quantity, Hub::ReadUpdateRate);
        form->Mbaxp1->UpdateOnce(SpareHandle);
        WaitFor([&] { return done; }, ReplyWaitMs);
        QObject::disconnect(ok);
        QObject::disconnect(failed);
        return values;
    }

    std::unique_ptr<HubSimProcess> sim;
    bool started = false;
};
