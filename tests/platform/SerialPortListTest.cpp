#include "SerialPortList.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A small copy of what the kernel shows: two on-board UARTs (one of them only a placeholder), a USB
// adapter, a modem without a device node, a virtual console and a Bluetooth tty.
class SerialPortListTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        sys = dir.filePath("sys");
        dev = dir.filePath("dev");
        const QString platform = sys + "/devices/platform/serial8250";
        const QString usbInterface = sys + "/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0";
        mkdir(platform);
        mkdir(sys + "/bus/platform/drivers/serial8250");
        link(sys + "/bus/platform/drivers/serial8250", platform + "/driver");
        mkdir(usbInterface + "/ttyUSB0");
        mkdir(sys + "/bus/usb-serial/drivers/ftdi_sio");
        link(sys + "/bus/usb-serial/drivers/ftdi_sio", usbInterface + "/ttyUSB0/driver");
        write(sys + "/devices/pci0000:00/0000:00:14.0/usb1/1-2/product", "USB Serial Converter\n");
        write(sys + "/devices/pci0000:00/0000:00:14.0/usb1/1-2/manufacturer", "FTDI\n");

        tty("ttyS0", platform, "4");
        tty("ttyS1", platform, "0"); // no UART behind it
        // Newer kernels: the tty hangs off generic serial-base devices below the UART's own.
        const QString uart = sys + "/devices/platform/serial8250.1";
        const QString basePort = uart + "/serial8250.1:0/serial8250.1:0.0";
        mkdir(basePort);
        mkdir(sys + "/bus/serial-base/drivers/port");
        mkdir(sys + "/bus/serial-base/drivers/ctrl");
        link(sys + "/bus/serial-base/drivers/port", basePort + "/driver");
        link(sys + "/bus/serial-base/drivers/ctrl", uart + "/serial8250.1:0/driver");
        link(sys + "/bus/platform/drivers/serial8250", uart + "/driver");
        tty("ttyS4", basePort, "4");
        tty("ttyUSB0", usbInterface + "/ttyUSB0");
        tty("ttyACM0", usbInterface); // unplugged: no device node
        tty("tty1", QString());
        tty("rfcomm0", platform);

        mkdir(dev);
        for (const char *node : {"ttyS0", "ttyS1", "ttyS4", "tty1", "rfcomm0", "real-ttyUSB0"})
            write(dev + "/" + node, "");
        // Device nodes may be links (udev's by-id names, or a pty standing in for a port).
        link(dev + "/real-ttyUSB0", dev + "/ttyUSB0");

        SerialPortList::SetRoots(sys, dev);
    }

    void TearDown() override { SerialPortList::SetRoots(QString(), QString()); }

    void tty(const QString &name, const QString &device, const QByteArray &type = QByteArray()) {
        const QString entry = sys + "/class/tty/" + name;
        mkdir(entry);
        if (!device.isEmpty())
            link(device, entry + "/device");
        if (!type.isEmpty())
            write(entry + "/type", type + "\n");
    }

    static void mkdir(const QString &path) { ASSERT_TRUE(QDir().mkpath(path)) << path.toStdString(); }
    static void link(const QString &target, const QString &name) {
        ASSERT_TRUE(QFile::link(target, name)) << name.toStdString();
    }
    static void write(const QString &path, const QByteArray &bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write(bytes);
    }

    QTemporaryDir dir;
    QString sys;
    QString dev;
};

TEST_F(SerialPortListTest, ListsRealPortsInComOrder) {
    const QList<SerialPortInfo> ports = SerialPortList::Enumerate();
    ASSERT_EQ(ports.size(), 3);

    EXPECT_EQ(ports[0].PortName, "COM1");
    EXPECT_EQ(ports[0].DevicePath, dev + "/ttyS0");
    EXPECT_EQ(ports[0].ValueName, dev + "/ttyS0 (serial8250)");
    EXPECT_EQ(ports[1].PortName, "COM5");
    EXPECT_EQ(ports[1].DevicePath, dev + "/ttyS4");
    EXPECT_EQ(ports[1].ValueName, dev + "/ttyS4 (serial8250)");
    EXPECT_EQ(ports[2].PortName, "COM101");
    EXPECT_EQ(ports[2].DevicePath, dev + "/ttyUSB0");
    EXPECT_EQ(ports[2].ValueName, dev + "/ttyUSB0 (usb: FTDI USB Serial Converter, ftdi_sio)");

    int usb = 0;
    for (const SerialPortInfo &port : ports)
        usb += port.ValueName.toLower().contains("usb") ? 1 : 0;
    EXPECT_EQ(usb, 1);
}

TEST_F(SerialPortListTest, UsbIsRecognisedByWhereTheDeviceSits) {
    // An on-board style name on a USB bus (a USB UART driven by a serial-core driver).
    tty("ttyAMA2", sys + "/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0");
    write(dev + "/ttyAMA2", "");
    const QList<SerialPortInfo> ports = SerialPortList::Enumerate();
    ASSERT_EQ(ports.size(), 4);
    EXPECT_EQ(ports[3].PortName, "COM303");
    EXPECT_TRUE(ports[3].ValueName.startsWith(dev + "/ttyAMA2 (usb: FTDI USB Serial Converter"))
        << ports[3].ValueName.toStdString();
}

TEST_F(SerialPortListTest, NumbersRoundTripToTheDeviceNode) {
    for (const SerialPortInfo &port : SerialPortList::Enumerate()) {
        const int number = port.PortName.mid(3).toInt();
        EXPECT_EQ(SerialPortList::DevicePathForPort(number), port.DevicePath);
        EXPECT_EQ(SerialPortList::PortNumberForDevice(port.DevicePath.section('/', -1)), number);
    }
    EXPECT_EQ(SerialPortList::DevicePathForPort(3), QString());   // ttyS2 has no node
    EXPECT_EQ(SerialPortList::DevicePathForPort(201), QString()); // ttyACM0 unplugged
    EXPECT_EQ(SerialPortList::DevicePathForPort(0), QString());
    EXPECT_EQ(SerialPortList::DevicePathForPort(-1), QString());
    EXPECT_EQ(SerialPortList::DevicePathForPort(401), QString());
}

TEST(SerialPortNumbering, EachFamilyHasItsOwnBlock) {
    struct Case {
        const char *name;
        int number;
    };
    const Case cases[] = {
        {"ttyS0", 1},
        {"ttyS2", 3},
        {"ttyS99", 100},
        {"ttyUSB0", 101},
        {"ttyUSB99", 200},
        {"ttyACM0", 201},
        {"ttyACM3", 204},
        {"ttyAMA0", 301},
        {"ttyAMA99", 400},
        // Not serial ports, or outside the numbering.
        {"ttyS100", 0},
        {"ttyUSB01", 0},
        {"tty1", 0},
        {"ttyS", 0},
        {"ttys0", 0},
        {"/dev/ttyS0", 0},
        {"rfcomm0", 0},
        {"ttyXRUSB0", 0},
        {"", 0},
        {"ttyUSB-1", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SerialPortList::PortNumberForDevice(c.name), c.number) << c.name;
}

TEST(SerialPortRoots, EnvironmentPointsAtAnotherTree) {
    SerialPortList::SetRoots(QString(), QString());
    const QByteArray oldSys = qgetenv("VORELIX_SYSFS_ROOT");
    const QByteArray oldDev = qgetenv("VORELIX_DEV_ROOT");
    qunsetenv("VORELIX_SYSFS_ROOT");
    qunsetenv("VORELIX_DEV_ROOT");
    EXPECT_EQ(SerialPortList::SysfsRoot(), "/sys");
    EXPECT_EQ(SerialPortList::DevRoot(), "/dev");

    qputenv("VORELIX_SYSFS_ROOT", "/tmp/fake-sys");
    qputenv("VORELIX_DEV_ROOT", "/tmp/fake-dev");
    EXPECT_EQ(SerialPortList::SysfsRoot(), "/tmp/fake-sys");
    EXPECT_EQ(SerialPortList::DevRoot(), "/tmp/fake-dev");
    SerialPortList::SetRoots("/a", "/b"); // tests win over the environment
    EXPECT_EQ(SerialPortList::SysfsRoot(), "/a");
    EXPECT_EQ(SerialPortList::DevRoot(), "/b");
    SerialPortList::SetRoots(QString(), QString());

    if (oldSys.isNull())
        qunsetenv("VORELIX_SYSFS_ROOT");
    else
        qputenv("VORELIX_SYSFS_ROOT", oldSys);
    if (oldDev.isNull())
        qunsetenv("VORELIX_DEV_ROOT");
    else
        qputenv("VORELIX_DEV_ROOT", oldDev);
}

TEST(SerialPortRoots, MissingTreeGivesAnEmptyList) {
    QTemporaryDir empty;
    SerialPortList::SetRoots(empty.filePath("sys"), empty.filePath("dev"));
    EXPECT_TRUE(SerialPortList::Enumerate().isEmpty());
    EXPECT_EQ(SerialPortList::DevicePathForPort(1), QString());
    SerialPortList::SetRoots(QString(), QString());
}

} // namespace
