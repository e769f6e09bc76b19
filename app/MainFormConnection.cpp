// "Apply to Port", the connection kinds and the serial-port list.
#include "MainFormCode.h"

#include "ComponentState.h"
#include "FormWidgets.h"
#include "IniFile.h"
#include "Mbaxp.h"
#include "SerialPortList.h"
#include "SysUtils.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

namespace {
const QString UsbMark = QStringLiteral(" *usb*");

bool namesUsb(const QString &text) {
    return text.toLower().contains(QLatin1String("usb"));
}

QStringList entryTexts(const QListWidget *list) {
    QStringList texts;
    for (int row = 0; row < list->count(); ++row)
        texts.append(list->item(row)->text());
    return texts;
}

// A connection setting, converted strictly. One that still holds what the settings file gave it names
// its key and the file, so that the user knows what to mend where.
int connectionSetting(const QLineEdit *edit, const TComponentState &state, const TIniFileStore &store) {
    try {
        return StrToInt(edit->text());
    } catch (const EConvertError &e) {
        const QString key = state.RestoredKey(edit);
        if (key.isEmpty())
            throw;
        throw EConvertError(
            QStringLiteral("%1 (key \"%2\" in \"%3\")").arg(e.Message(), key, store.IniFileName()));
    }
}

} // namespace

void TForm1::Button2Click() {
    const quint64 apply = ++applyRuns;
    Mbaxp1->CloseConnection();
    // Each setting is converted strictly and set before the next is read, so a bad one stops the set-up
    // where it stands and the link stays closed.
    auto setting = [this](const QLineEdit *edit) {
        return connectionSetting(edit, *OvcComponentState1, *OvcIniFileStore1);
    };
    bool noSuchPort = false;
    if (RadioButton2->isChecked()) {
        const int comPort = setting(Edit6);
        Mbaxp1->SetConnection(comPort);
        // Connection 0 means TCP/IP to the control: a serial port number below 1 names no port, and must
        // not open the TCP/IP link it last pointed at.
        noSuchPort = comPort < 1;
    } else {
        Mbaxp1->SetConnection(0);
        Mbaxp1->SetTimeout(Hub::LowWord(setting(Edit5)));
        const QLineEdit *const unit1[] = {Edit1, Edit2, Edit3, Edit4, Edit16};
        const QLineEdit *const unit2[] = {Edit7, Edit8, Edit9, Edit10, Edit25};
        const QLineEdit *const *unit = RadioButton1->isChecked()   ? unit1
                                       : RadioButton3->isChecked() ? unit2
                                                                   : nullptr;
        if (unit) {
            Mbaxp1->SetIPAddr1(Hub::LowWord(setting(unit[0])));
            Mbaxp1->SetIPAddr2(Hub::LowWord(setting(unit[1])));
            Mbaxp1->SetIPAddr3(Hub::LowWord(setting(unit[2])));
            Mbaxp1->SetIPAddr4(Hub::LowWord(setting(unit[3])));
            Mbaxp1->SetTCPIPPort(setting(unit[4]));
        }
    }

    const bool opened = !noSuchPort && Mbaxp1->OpenConnection();
    // The open waits, the window working, for the old link to let go; another "Apply to Port" meanwhile
    // takes over and reports its own outcome.
    if (apply != applyRuns)
        return;
    if (opened) {
        LogEvent(QStringLiteral("Port Opened "));
    } else {
        const short code = noSuchPort ? short(mbeInvalidSettings) : Mbaxp1->GetLastError();
        LogEvent(QStringLiteral("Port failed to open: ") + QString::number(code) + QStringLiteral(" : ") +
                 ModbusErrorText(code));
    }
    Timer1->start();
}

TForm1::ConnectionControls TForm1::connectionControls() const {
    return {{Edit1, Edit2, Edit3, Edit4, Edit16, Label95},
            {Edit7, Edit8, Edit9, Edit10, Edit25, Label96},
            {Edit5, Label2},
            {Edit6, Label3, ListBox1, CheckBox5, Label59, Label62}};
}

void TForm1::RadioButton1Click() {
    const bool unit1 = RadioButton1->isChecked();
    const bool unit2 = RadioButton3->isChecked();
    const ConnectionControls controls = connectionControls();
    const std::pair<const QList<QWidget *> &, bool> rule[] = {{controls.unit1, unit1},
                                                              {controls.unit2, unit2},
                                                              {controls.tcp, unit1 || unit2},
                                                              {controls.rtu, RadioButton2->isChecked()}};
    for (const auto &[widgets, visible] : rule)
        for (QWidget *w : widgets)
            w->setVisible(visible);
}

void TForm1::ListSerialPorts(QListWidget *list) {
    list->clear();
    // Without the system's list of ports there is nothing to count: the totals shown stay as they were.
    if (!SerialPortList::Available())
        return;

    const QList<SerialPortInfo> ports = SerialPortList::Enumerate();
    ListBox2->clear();
    for (const SerialPortInfo &port : ports)
        ListBox2->addItem(port.ValueName);

    // The entry carries only the port's name, whose digits a double click takes; the device behind it
    // shows as the entry's tip, so the user can tell which adapter is which.
    int usbPorts = 0;
    for (const SerialPortInfo &port : ports) {
        QString entry;
        if (namesUsb(port.ValueName)) {
            entry = port.PortName + UsbMark;
            ++usbPorts;
        } else if (!CheckBox5->isChecked()) {
            entry = port.PortName;
        }
        if (entry.isEmpty())
            continue;
        list->addItem(entry);
        // The device's name comes from the device itself, a USB adapter's product text included.
        list->item(list->count() - 1)->setToolTip(ToolTipShowing(port.ValueName));
    }

    const QString total = QString::number(ports.size());
    const QString usb = QString::number(usbPorts);
    Label59->setText(QStringLiteral("Total: ") + total + QStringLiteral(" Ports ") + usb +
                     QStringLiteral(" are USB"));
    LogEvent(QStringLiteral("Total: ") + total + QStringLiteral(" Ports found ") + usb +
             QStringLiteral(" are USB"));
}

void TForm1::ListBox1DblClick() {
    // Both lists share this handler, but the port is always taken from the visible one.
    const QString entry = ListItem(entryTexts(ListBox1), ListBox1->currentRow());
    SelectComPort(Hub::LowWord(StrToIntDef(DigitsOnly(entry), 1)));
}

void TForm1::SelectComPort(short comPort) {
    Edit6->setText(QString::number(comPort));
    Label59->setText(QStringLiteral("Port ") + QString::number(comPort));
    Button2->setFocus();
}

QString TForm1::DigitsOnly(const QString &text) {
    QString digits;
    for (const QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
    return digits;
}

void TForm1::CheckBox5Click() {
    ListSerialPorts(ListBox1);
}

void TForm1::Label59Click() {
    ListSerialPorts(ListBox1);
}
