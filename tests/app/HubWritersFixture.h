#pragma once

// A window whose requests are recorded as short texts ("single h0 u16 @113 r1000 = 10"), so that a test
// compares the whole sequence of what was sent with one expectation.
#include "FormFixture.h"

#include "Mbaxp.h"

#include <QLineEdit>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTest>
#include <QWidget>

inline QString Describe(const MbaxpRequest &request) {
    static const char *const kinds[] = {"read", "single", "several"};
    QStringList values;
    for (quint16 value : request.values)
        values.append(QString::number(value));
    QString text = QStringLiteral("%1 h%2 u%3 @%4")
                       .arg(QString::fromLatin1(kinds[request.kind]))
                       .arg(request.handle)
                       .arg(request.slaveId)
                       .arg(request.address);
    if (request.kind != MbaxpRequest::PresetSingle)
        text += QStringLiteral(" n%1").arg(request.quantity);
    text += QStringLiteral(" r%1").arg(request.updateRate);
    if (request.isWrite())
        text += QStringLiteral(" = ") + values.join(QLatin1Char(','));
    return text;
}

// A write of one register of the hub on the shared write slot; a number is sent as its low 16 bits.
inline QString Single(int address, int value) {
    return QStringLiteral("single h0 u16 @%1 r1000 = %2").arg(address).arg(static_cast<quint16>(value));
}

// A write of several registers, by default of the hub on the shared write slot.
inline QString Several(int address, const QVector<int> &values, int handle = 0, int unit = 16) {
    QStringList texts;
    for (int value : values)
        texts.append(QString::number(static_cast<quint16>(value)));
    return QStringLiteral("several h%1 u%2 @%3 n%4 r1000 = %5")
        .arg(handle)
        .arg(unit)
        .arg(address)
        .arg(values.size())
        .arg(texts.join(QLatin1Char(',')));
}

class HubWritersFixture : public FormFixture {
protected:
    // The shutdown's writes are still recorded, into a list that still exists.
    ~HubWritersFixture() override { StopForm(); }

    // Starts the window and records every request it fires from now on.
    TForm1 &Start() {
        TForm1 &started = StartForm();
        QObject::connect(started.Mbaxp1, &TMbaxp::Fired, &started,
                         [this](const MbaxpRequest &request) { sent.append(Describe(request)); });
        return started;
    }

    // The reply lands in the handle's slot and its decoder runs once.
    void Reply(short handle, const QVector<quint16> &registers, void (TForm1::*decoder)()) {
        {
            const QSignalBlocker quiet(form->Mbaxp1);
            form->Mbaxp1->InjectResultOk(handle, registers);
        }
        (form.get()->*decoder)();
    }

    // Shows a page of the window, active, with the settings lock open so that every control takes input.
    void ShowPage(QWidget *page) {
        OpenLock();
        form->PageControl1->setCurrentWidget(page);
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get(), 5000));
        // The activation's reads are no concern of these tests.
        sent.clear();
    }

    // Opens the settings lock, as the right password does.
    void OpenLock() {
        form->ConfigByPass = true;
        form->ApplyConfigPermission();
    }

    // Puts the focus into an edit of the shown page, as a click into it would.
    static void Enter(QWidget *control) {
        control->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([control] { return control->hasFocus(); }, 5000))
            << control->objectName();
    }

    // Selects the whole text and types over it, key by key.
    static void TypeOver(QLineEdit *edit, const QString &text) {
        edit->selectAll();
        if (text.isEmpty())
            QTest::keyClick(edit, Qt::Key_Backspace);
        else
            QTest::keyClicks(edit, text);
    }

    QStringList sent;
};

// A general-settings reply (addresses 99..206) with a valid clock and every other register 0 unless set.
struct GeneralSettingsReply {
    static constexpr int First = 99;
    QVector<quint16> registers = QVector<quint16>(108, 0);

    GeneralSettingsReply() {
        const int clock[] = {15, 3, 24, 8, 30, 5};
        for (int i = 0; i < 6; ++i)
            set(First + i, clock[i]);
    }
    GeneralSettingsReply &set(int address, int value) {
        registers[address - First] = static_cast<quint16>(value);
        return *this;
    }
};
