// "Apply to Port", the choice of connection kind, and the serial-port list with its colours and its
// double click.
#include "FormFixture.h"

#include "ClickableLabel.h"
#include "FormWidgets.h"
#include "Mbaxp.h"
#include "SerialPortList.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {
// Values the set-up must not touch: they show which properties "Apply to Port" set.
constexpr short UntouchedTimeout = 4321;
constexpr short UntouchedOctet = 99;
constexpr int UntouchedPort = 1234;
} // namespace

class ConnectionTest : public FormFixture {
protected:
    TForm1 &Start() {
        StartForm();
        form->Mbaxp1->SetTimeout(UntouchedTimeout);
        for (auto set : {&TMbaxp::SetIPAddr1, &TMbaxp::SetIPAddr2, &TMbaxp::SetIPAddr3, &TMbaxp::SetIPAddr4})
            (form->Mbaxp1->*set)(UntouchedOctet);
        form->Mbaxp1->SetTCPIPPort(UntouchedPort);
        return *form;
    }

    void ChooseUnit(QRadioButton *choice, const QStringList &address, const QString &port,
                    const QString &timeout) {
        QLineEdit *const unit1[] = {form->Edit1, form->Edit2, form->Edit3, form->Edit4, form->Edit16};
        QLineEdit *const unit2[] = {form->Edit7, form->Edit8, form->Edit9, form->Edit10, form->Edit25};
        QLineEdit *const *edits = choice == form->RadioButton1 ? unit1 : unit2;
        for (int i = 0; i < 4; ++i)
            edits[i]->setText(address[i]);
        edits[4]->setText(port);
        form->Edit5->setText(timeout);
        choice->setChecked(true);
    }

    QList<short> Octets() const {
        return {form->Mbaxp1->IPAddr1(), form->Mbaxp1->IPAddr2(), form->Mbaxp1->IPAddr3(),
                form->Mbaxp1->IPAddr4()};
    }

    QString FailedToOpenLine() const {
        const short code = form->Mbaxp1->GetLastError();
        return "Port failed to open: " + QString::number(code) + " : " + form->ModbusErrors.value(code);
    }
};

TEST_F(ConnectionTest, RtuSetsOnlyThePortNumber) {
    TForm1 &form = Start();
    form.Edit6->setText("7");
    form.Button2->click();

    EXPECT_EQ(form.Mbaxp1->Connection(), 7);
    EXPECT_EQ(form.Mbaxp1->Timeout(), UntouchedTimeout);
    EXPECT_EQ(Octets(), QList<short>(4, UntouchedOctet));
    EXPECT_EQ(form.Mbaxp1->TCPIPPort(), UntouchedPort);
    // There is no COM7 in the test's device tree.
    EXPECT_FALSE(form.Mbaxp1->IsOpen());
    EXPECT_NE(form.Mbaxp1->GetLastError(), mbeNone);
    EXPECT_EQ(LastLogText(), FailedToOpenLine());
    EXPECT_TRUE(form.Timer1->isActive());
}

TEST_F(ConnectionTest, TcpUnit2TakesItsOwnAddressPortAndTheSharedTimeout) {
    TForm1 &form = Start();
    // Nothing listens there, so the connection is refused at once without leaving this machine.
    const ReservedLoopbackPort refusing;
    const quint16 port = refusing.Port();
    ChooseUnit(form.RadioButton3, {"127", "0", "0", "5"}, QString::number(port), "1000");
    form.Button2->click();

    EXPECT_EQ(form.Mbaxp1->Connection(), 0);
    EXPECT_EQ(form.Mbaxp1->Timeout(), 1000);
    EXPECT_EQ(Octets(), (QList<short>{127, 0, 0, 5}));
    EXPECT_EQ(form.Mbaxp1->TCPIPPort(), port);
    EXPECT_EQ(LastLogText(), FailedToOpenLine());
    EXPECT_TRUE(form.Timer1->isActive());
}

TEST_F(ConnectionTest, TcpUnit1OpensAndTheTimeoutKeepsItsLow16Bits) {
    QTcpServer hub;
    ASSERT_TRUE(hub.listen(QHostAddress::LocalHost));
    TForm1 &form = Start();
    ChooseUnit(form.RadioButton1, {"127", "0", "0", "1"}, QString::number(hub.serverPort()), "66536");
    form.Edit7->setText("not used");
    form.Button2->click();

    EXPECT_EQ(form.Mbaxp1->Timeout(), 1000) << "66536 is 65536 + 1000";
    EXPECT_EQ(Octets(), (QList<short>{127, 0, 0, 1}));
    EXPECT_TRUE(form.Mbaxp1->IsOpen());
    EXPECT_EQ(LastLogText(), "Port Opened ");
    EXPECT_TRUE(form.Timer1->isActive());
}

TEST_F(ConnectionTest, ASettingThatIsNotANumberEndsTheSetUpWhereItStands) {
    TForm1 &form = Start();
    ChooseUnit(form.RadioButton1, {"127", "0", "0", "1"}, "502", "10 5");
    ASSERT_NE(form.Mbaxp1->Connection(), 0) << "start-up chose RTU";
    const int logLines = form.FaultLog.size();
    form.Button2->click();

    EXPECT_EQ(form.Mbaxp1->Connection(), 0);
    EXPECT_EQ(form.Mbaxp1->Timeout(), UntouchedTimeout);
    EXPECT_EQ(Octets(), QList<short>(4, UntouchedOctet));
    EXPECT_FALSE(form.Mbaxp1->IsOpen());
    EXPECT_FALSE(form.Timer1->isActive());
    ASSERT_EQ(form.FaultLog.size(), logLines + 1);
    EXPECT_EQ(LastLogText(), " - Exception: EConvertError : '10 5' is not a valid integer value");
}

TEST_F(ConnectionTest, AnOpenErrorWithoutATextIsLoggedWithTheProgramsOwnText) {
    TForm1 &form = Start();
    form.ModbusErrors = QStringList{"No error"};
    form.Edit6->setText("7");
    const int logLines = form.FaultLog.size();
    form.Button2->click();

    ASSERT_EQ(form.FaultLog.size(), logLines + 1);
    // There is no COM7 in the test's device tree.
    EXPECT_EQ(form.Mbaxp1->GetLastError(), mbeInvalidSettings);
    EXPECT_EQ(LastLogText(), "Port failed to open: 17 : Error 17: invalid connection settings");
    EXPECT_TRUE(form.Timer1->isActive());
}

// "RTU" with a port whose device cannot be opened. Connection 0 would mean TCP/IP to the control, so a
// port number below 1 must not reach it as one: the hub the control last pointed at over TCP/IP listens
// here and must hear nothing.
TEST_F(ConnectionTest, RtuWithAPortThatCannotBeOpenedLogsThatItFailedAndConnectsNothing) {
    QTcpServer hub;
    ASSERT_TRUE(hub.listen(QHostAddress::LocalHost));
    int connections = 0;
    QObject::connect(&hub, &QTcpServer::newConnection, [&] {
        while (QTcpSocket *socket = hub.nextPendingConnection()) {
            ++connections;
            socket->deleteLater();
        }
    });
    // Listed by the system, but its device node is no serial device.
    QDir().mkpath(temp.path() + "/sys/class/tty/ttyS4/device");
    QFile node(temp.path() + "/dev/ttyS4");
    ASSERT_TRUE(node.open(QIODevice::WriteOnly));
    node.close();
    TForm1 &form = Start();
    ChooseUnit(form.RadioButton1, {"127", "0", "0", "1"}, QString::number(hub.serverPort()), "1000");
    form.Button2->click();
    ASSERT_TRUE(form.Mbaxp1->IsOpen());
    ASSERT_TRUE(WaitFor([&] { return connections == 1; }, 5000));

    const struct {
        const char *port;
        short code;
    } cases[] = {{"0", mbeInvalidSettings}, {"-1", mbeInvalidSettings}, {"5", mbePortOpenFailed}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.port);
        form.RadioButton2->setChecked(true);
        form.Edit6->setText(c.port);
        form.Button2->click();
        EXPECT_FALSE(form.Mbaxp1->IsOpen());
        EXPECT_EQ(LastLogText(), "Port failed to open: " + QString::number(c.code) + " : " +
                                     form.ModbusErrors.value(c.code));
        EXPECT_TRUE(form.Timer1->isActive());
        WaitFor([] { return false; }, 100);
        EXPECT_EQ(connections, 1);
    }
    EXPECT_EQ(LogTexts().count("Port Opened "), 1) << "only the open over TCP/IP";
}

struct ChoiceCase {
    const char *name;
    QRadioButton *TForm1::*choice;
    bool unit1, timeout, unit2, rtu;
};

class ChoiceTest : public ConnectionTest, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(ChoiceTest, EachKindShowsOnlyItsOwnFields) {
    const ChoiceCase &c = GetParam();
    TForm1 &form = Start();
    const int connection = form.Mbaxp1->Connection();
    // Pass through the other kinds first, so that the one under test is a change.
    for (QRadioButton *other : {form.RadioButton1, form.RadioButton2, form.RadioButton3})
        if (other != form.*c.choice)
            other->setChecked(true);
    (form.*c.choice)->setChecked(true);

    const struct {
        QList<QWidget *> controls;
        bool visible;
    } groups[] = {
        {{form.Edit1, form.Edit2, form.Edit3, form.Edit4, form.Edit16, form.Label95}, c.unit1},
        {{form.Edit5, form.Label2}, c.timeout},
        {{form.Edit7, form.Edit8, form.Edit9, form.Edit10, form.Edit25, form.Label96}, c.unit2},
        {{form.Edit6, form.Label3, form.ListBox1, form.CheckBox5, form.Label59, form.Label62}, c.rtu},
    };
    for (const auto &group : groups)
        for (QWidget *control : group.controls)
            EXPECT_EQ(!control->isHidden(), group.visible) << control->objectName().toStdString();
    EXPECT_EQ(form.Mbaxp1->Connection(), connection) << "only Apply to Port changes the link";
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ChoiceTest,
    ::testing::Values(ChoiceCase{"TcpUnit1", &TForm1::RadioButton1, true, true, false, false},
                      ChoiceCase{"TcpUnit2", &TForm1::RadioButton3, false, true, true, false},
                      ChoiceCase{"Rtu", &TForm1::RadioButton2, false, false, false, true}),
    CaseName);

// ---- serial ports ----

class SerialListTest : public ConnectionTest {
protected:
    // A device of the fake tree: its tty class entry, the hardware it links to (under a USB controller
    // for an adapter) and its device node.
    void AddDevice(const QString &name, bool usb) {
        const QString sys = temp.path() + "/sys";
        const QString hardware =
            sys +
            (usb ? "/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/" : "/devices/platform/serial8250/") +
            name;
        ASSERT_TRUE(QDir().mkpath(hardware));
        ASSERT_TRUE(QDir().mkpath(sys + "/class/tty/" + name));
        ASSERT_TRUE(QFile::link(hardware, sys + "/class/tty/" + name + "/device"));
        QFile node(temp.path() + "/dev/" + name);
        ASSERT_TRUE(node.open(QIODevice::WriteOnly));
    }

    QStringList Entries(const QListWidget *list) const {
        QStringList texts;
        for (int row = 0; row < list->count(); ++row)
            texts.append(list->item(row)->text());
        return texts;
    }

    // One entry as the list draws it.
    QImage Draw(int row, bool selected) const {
        QStyleOptionViewItem option;
        option.initFrom(form->ListBox1);
        option.rect = QRect(0, 0, 200, 24);
        option.state =
            selected ? (option.state | QStyle::State_Selected) : (option.state & ~QStyle::State_Selected);
        QImage image(option.rect.size(), QImage::Format_RGB32);
        image.fill(Qt::blue);
        QPainter painter(&image);
        form->ListBox1->itemDelegate()->paint(&painter, option, form->ListBox1->model()->index(row, 0));
        return image;
    }
};

TEST_F(SerialListTest, TheListMarksUsbAdaptersAndCountsEveryPort) {
    AddDevice("ttyS0", false);
    AddDevice("ttyUSB11", true);
    AddDevice("ttyS1", false);
    TForm1 &form = Start();

    form.ListSerialPorts(form.ListBox1);
    EXPECT_EQ(Entries(form.ListBox1), (QStringList{"COM1", "COM2", "COM112 *usb*"}));
    QStringList valueNames;
    for (const SerialPortInfo &port : SerialPortList::Enumerate())
        valueNames.append(port.ValueName);
    EXPECT_EQ(Entries(form.ListBox2), valueNames);
    // Each entry's tip names the device behind it.
    EXPECT_EQ(form.ListBox1->item(2)->toolTip(), valueNames[2]);
    EXPECT_EQ(form.Label59->text(), "Total: 3 Ports 1 are USB");
    EXPECT_EQ(LastLogText(), "Total: 3 Ports found 1 are USB");

    form.CheckBox5->setChecked(true);
    EXPECT_EQ(Entries(form.ListBox1), QStringList{"COM112 *usb*"});
    EXPECT_EQ(form.Label59->text(), "Total: 3 Ports 1 are USB");

    AddDevice("ttyACM0", true);
    form.CheckBox5->setChecked(false);
    form.Label59->setText("Port 3");
    Q_EMIT static_cast<ClickableLabel *>(form.Label59)->clicked();
    EXPECT_EQ(Entries(form.ListBox1), (QStringList{"COM1", "COM2", "COM112 *usb*", "COM201 *usb*"}));
    EXPECT_EQ(form.Label59->text(), "Total: 4 Ports 2 are USB");
}

TEST_F(SerialListTest, NoPortsGivesAnEmptyListAndZeroTotals) {
    TForm1 &form = Start();
    form.ListBox1->addItem("COM9");
    form.ListSerialPorts(form.ListBox1);
    EXPECT_EQ(form.ListBox1->count(), 0);
    EXPECT_EQ(form.Label59->text(), "Total: 0 Ports 0 are USB");
}

TEST_F(SerialListTest, WithoutTheSystemsListOfPortsTheListEmptiesAndNothingElseChanges) {
    AddDevice("ttyS0", false);
    TForm1 &form = Start();
    form.ListSerialPorts(form.ListBox1);
    ASSERT_EQ(form.ListBox1->count(), 1);
    form.Label59->setText("Port 3");
    const QStringList log = form.FaultLog;

    ASSERT_TRUE(QDir(temp.path() + "/sys/class").removeRecursively());
    form.ListSerialPorts(form.ListBox1);

    EXPECT_EQ(form.ListBox1->count(), 0);
    EXPECT_EQ(form.Label59->text(), "Port 3");
    EXPECT_EQ(form.FaultLog, log);
}

TEST_F(SerialListTest, UsbEntriesAreMaroonOnMoneyGreenWhetherSelectedOrNot) {
    TForm1 &form = Start();
    form.ListSerialPorts(form.ListBox1);
    form.ListBox1->addItems({"COM1", "COM112 *usb*", "COM5 *USB*"});
    const struct {
        int row;
        QColor background, text;
    } cases[] = {{0, Colors::White, Colors::Black},
                 {1, Colors::MoneyGreen, Colors::Maroon},
                 {2, Colors::MoneyGreen, Colors::Maroon}};

    for (const auto &c : cases) {
        const QImage image = Draw(c.row, false);
        EXPECT_EQ(image.pixelColor(image.width() - 1, 0), c.background) << c.row;
        EXPECT_EQ(image.pixelColor(0, image.height() - 1), c.background) << c.row;
        int textPixels = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                textPixels += image.pixelColor(x, y) == c.text;
        EXPECT_GT(textPixels, 0) << c.row;
        EXPECT_TRUE(Draw(c.row, true) == image) << c.row;
    }
}

struct DoubleClickCase {
    const char *name;
    const char *entry;
    QString port;
};

class DoubleClickTest : public SerialListTest, public ::testing::WithParamInterface<DoubleClickCase> {};

TEST_P(DoubleClickTest, TheDigitsOfTheChosenEntryBecomeTheRtuPort) {
    const DoubleClickCase &c = GetParam();
    TForm1 &form = Start();
    form.ListBox1->addItems({"COM1", c.entry});
    form.ListBox1->setCurrentRow(1);
    Q_EMIT form.ListBox1->itemDoubleClicked(form.ListBox1->item(1));

    EXPECT_EQ(form.Edit6->text(), c.port);
    EXPECT_EQ(form.Label59->text(), "Port " + c.port);
}

INSTANTIATE_TEST_SUITE_P(Entries, DoubleClickTest,
                         ::testing::Values(DoubleClickCase{"ThreeDigitsAndAMark", "COM112 *usb*", "112"},
                                           DoubleClickCase{"TwoDigitsAndAMark", "COM12 *usb*", "12"},
                                           DoubleClickCase{"NoDigits", "Bluetooth", "1"},
                                           // The port number is a 16-bit value: 70000 - 65536.
                                           DoubleClickCase{"PastSixteenBits", "COM70000", "4464"}),
                         CaseName);

TEST_F(SerialListTest, ADoubleClickWithNothingChosenIsReported) {
    TForm1 &form = Start();
    form.ListSerialPorts(form.ListBox1);
    ASSERT_EQ(form.ListBox1->count(), 0);
    const QString label = form.Label59->text();

    Q_EMIT form.ListBox2->itemDoubleClicked(nullptr);

    EXPECT_EQ(LastLogText(), " - Exception: EStringListError : List index out of bounds (-1)");
    EXPECT_EQ(form.Edit6->text(), "3");
    EXPECT_EQ(form.Label59->text(), label);
}

// A second "Apply to Port" while the first still waits for the old link to send its last writes takes
// over: the first reports nothing, the second reports its own outcome.
TEST_F(ConnectionTest, AnApplyOvertakenByASecondOneReportsNoFailure) {
    QTcpServer hub; // accepts, never answers: the old link holds the close for its write's reply
    ASSERT_TRUE(hub.listen(QHostAddress::LocalHost));
    TForm1 &form = Start();
    ChooseUnit(form.RadioButton1, {"127", "0", "0", "1"}, QString::number(hub.serverPort()), "1000");
    const qsizetype before = form.FaultLog.size();
    form.Button2->click();
    ASSERT_TRUE(form.Mbaxp1->IsOpen());
    ASSERT_TRUE(form.Mbaxp1->PresetSingleRegister(90, 16, 5, 0));
    form.Mbaxp1->SetRegister(90, 0, 1);
    ASSERT_TRUE(form.Mbaxp1->UpdateOnce(90));
    QCoreApplication::processEvents();

    QTimer::singleShot(100, &form, [&form] { form.Button2->click(); });
    form.Button2->click();

    QStringList opens;
    for (const QString &line : form.FaultLog.mid(before))
        if (line.contains("Port Opened") || line.contains("Port failed to open"))
            opens.append(line.mid(line.indexOf(" : ") + 3));
    EXPECT_EQ(opens, (QStringList{"Port Opened ", "Port Opened "}));
    EXPECT_TRUE(form.Mbaxp1->IsOpen());
}
