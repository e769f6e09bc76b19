#pragma once

#include <QList>
#include <QString>

// One serial port as the operating system reports it. ValueName names the device (it contains "usb"
// for a USB adapter), PortName is the stable "COM<n>" text the user picks by number, DevicePath the
// device node that number opens.
struct SerialPortInfo {
    QString ValueName;
    QString PortName;
    QString DevicePath;
};

// The serial ports of this machine, read from the kernel's tty class (<sysfs>/class/tty/*/device) and
// the device nodes under <dev>. The numbering that maps a device to COM<n> is documented in the README.
// The two roots default to "/sys" and "/dev"; the environment variables VORELIX_SYSFS_ROOT and
// VORELIX_DEV_ROOT, or SetRoots (tests), point them at a fake tree.
class SerialPortList {
public:
    // Whether the system reports serial ports at all (the kernel's tty class can be read). When it does
    // not, Enumerate() finds nothing, and that says nothing about how many ports there are.
    static bool Available();
    static QList<SerialPortInfo> Enumerate();
    // The device node of COM<n>, or an empty text when no such port exists.
    static QString DevicePathForPort(int portNumber);
    // The COM number of a device name such as "ttyUSB0"; 0 when the name is not a serial device.
    static int PortNumberForDevice(const QString &deviceName);
    static void SetRoots(const QString &sysfsRoot, const QString &devRoot);
    static QString SysfsRoot();
    static QString DevRoot();
};
