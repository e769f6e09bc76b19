#include "SerialPortList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace {

// Each kind of serial device gets its own block of a hundred COM numbers, so a port keeps its number
// whatever else is plugged in: ttyS<k> is COM<k+1>, ttyUSB<k> COM<k+101>, ttyACM<k> COM<k+201> and
// ttyAMA<k> COM<k+301>.
struct DeviceFamily {
    const char *prefix;
    int firstPort;
};
const DeviceFamily kFamilies[] = {{"ttyS", 1}, {"ttyUSB", 101}, {"ttyACM", 201}, {"ttyAMA", 301}};
const int kPortsPerFamily = 100;

QString sysfsOverride;
QString devOverride;

QString rootFrom(const QString &override, const char *variable, const char *fallback) {
    if (!override.isEmpty())
        return override;
    const QString fromEnvironment = qEnvironmentVariable(variable);
    return fromEnvironment.isEmpty() ? QString::fromLatin1(fallback) : fromEnvironment;
}

QString readFirstLine(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readLine(256)).trimmed();
}

// The USB device's own description ("FTDI FT232R USB UART"), found in one of the directories above the
// tty's device (the interface, then the device it belongs to).
QString usbProduct(const QString &devicePath) {
    QDir dir(devicePath);
    for (int level = 0; level < 3; ++level) {
        const QString product = readFirstLine(dir.filePath(QStringLiteral("product")));
        if (!product.isEmpty()) {
            const QString maker = readFirstLine(dir.filePath(QStringLiteral("manufacturer")));
            return maker.isEmpty() || product.startsWith(maker) ? product
                                                                : maker + QLatin1Char(' ') + product;
        }
        if (!dir.cdUp())
            break;
    }
    return QString();
}

// The driver that serves the port. Newer kernels put generic serial-base devices ("port", "ctrl")
// between the tty and the UART; the driver that names the hardware sits above them.
QString driverName(const QString &devicePath) {
    QDir dir(devicePath);
    for (int level = 0; level < 4; ++level) {
        const QString driver = QFileInfo(dir.filePath(QStringLiteral("driver"))).canonicalFilePath();
        if (!driver.isEmpty() && !driver.contains(QLatin1String("/serial-base/")))
            return QFileInfo(driver).fileName();
        if (!dir.cdUp())
            break;
    }
    return QString();
}

// Where the kernel lists its ttys, one directory each.
QString ttyClassPath() {
    return SerialPortList::SysfsRoot() + QStringLiteral("/class/tty");
}

} // namespace

int SerialPortList::PortNumberForDevice(const QString &deviceName) {
    static const QRegularExpression pattern(QStringLiteral("^([A-Za-z]+)(0|[1-9][0-9]?)$"));
    const QRegularExpressionMatch match = pattern.match(deviceName);
    if (!match.hasMatch())
        return 0;
    const QString prefix = match.captured(1);
    for (const DeviceFamily &family : kFamilies) {
        if (prefix == QLatin1String(family.prefix))
            return family.firstPort + match.captured(2).toInt();
    }
    return 0;
}

QString SerialPortList::DevicePathForPort(int portNumber) {
    for (const DeviceFamily &family : kFamilies) {
        if (portNumber >= family.firstPort && portNumber < family.firstPort + kPortsPerFamily) {
            const QString path = DevRoot() + QLatin1Char('/') + QLatin1String(family.prefix) +
                                 QString::number(portNumber - family.firstPort);
            return QFileInfo::exists(path) ? path : QString();
        }
    }
    return QString();
}

bool SerialPortList::Available() {
    const QFileInfo ttyClass(ttyClassPath());
    return ttyClass.isDir() && ttyClass.isReadable() && ttyClass.isExecutable();
}

QList<SerialPortInfo> SerialPortList::Enumerate() {
    struct Found {
        int number;
        SerialPortInfo info;
    };
    QList<Found> found;

    const QDir ttyClass(ttyClassPath());
    const QStringList names =
        ttyClass.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    for (const QString &name : names) {
        const int number = PortNumberForDevice(name);
        if (number == 0)
            continue;
        const QString entry = ttyClass.filePath(name);
        // Virtual terminals have no device behind them; real ports do.
        const QFileInfo device(entry + QStringLiteral("/device"));
        if (!device.exists())
            continue;
        // The kernel makes a ttyS entry for every possible UART; type 0 means none was found there.
        if (readFirstLine(entry + QStringLiteral("/type")) == QLatin1String("0"))
            continue;
        const QString devicePath = DevRoot() + QLatin1Char('/') + name;
        if (!QFileInfo::exists(devicePath))
            continue;

        const QString resolved = device.canonicalFilePath();
        const bool usb = name.startsWith(QLatin1String("ttyUSB")) ||
                         name.startsWith(QLatin1String("ttyACM")) ||
                         resolved.contains(QLatin1String("/usb"), Qt::CaseInsensitive);
        const QString driver = driverName(resolved);

        QStringList details;
        if (usb) {
            const QString product = usbProduct(resolved);
            if (!product.isEmpty())
                details.append(product);
        }
        if (!driver.isEmpty())
            details.append(driver);
        QString valueName = devicePath;
        if (usb)
            valueName +=
                QStringLiteral(" (usb: %1)")
                    .arg(details.isEmpty() ? QStringLiteral("adapter") : details.join(QLatin1String(", ")));
        else if (!details.isEmpty())
            valueName += QStringLiteral(" (%1)").arg(details.join(QLatin1String(", ")));

        found.append(
            Found{number, SerialPortInfo{valueName, QStringLiteral("COM%1").arg(number), devicePath}});
    }

    std::sort(found.begin(), found.end(), [](const Found &a, const Found &b) { return a.number < b.number; });
    QList<SerialPortInfo> ports;
    for (const Found &f : found)
        ports.append(f.info);
    return ports;
}

void SerialPortList::SetRoots(const QString &sysfsRoot, const QString &devRoot) {
    sysfsOverride = sysfsRoot;
    devOverride = devRoot;
}

QString SerialPortList::SysfsRoot() {
    return rootFrom(sysfsOverride, "VORELIX_SYSFS_ROOT", "/sys");
}

QString SerialPortList::DevRoot() {
    return rootFrom(devOverride, "VORELIX_DEV_ROOT", "/dev");
}
