#include "FormFixture.h"

#include "SerialPortList.h"

#include <QDir>
#include <QFile>
#include <QTimer>

FormFixture::FormFixture() {
    PlaceFoldersUnder(temp.path());
    QDir().mkpath(temp.path() + QStringLiteral("/sys/class/tty"));
    QDir().mkpath(temp.path() + QStringLiteral("/dev"));
    SerialPortList::SetRoots(temp.path() + QStringLiteral("/sys"), temp.path() + QStringLiteral("/dev"));
}

void FormFixture::PlaceFoldersUnder(const QString &folder) {
    folders = folder;
    QDir().mkpath(BaseDir());
    QFile::copy(QStringLiteral(VORELIX_SOURCE_DIR "/app/ModbusErrors.txt"),
                BaseDir() + QStringLiteral("ModbusErrors.txt"));
}

FormFixture::~FormFixture() {
    StopForm();
    SerialPortList::SetRoots(QString(), QString());
}

void FormFixture::WriteDataFile(const QString &name, const QByteArray &content) const {
    QDir().mkpath(DataDir());
    QFile file(DataDir() + QLatin1Char('/') + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

void FormFixture::WriteBaseFile(const QString &name, const QByteArray &content) const {
    QFile file(BaseDir() + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

void FormFixture::RemoveModbusErrors() const {
    QFile::remove(BaseDir() + QStringLiteral("ModbusErrors.txt"));
}

TForm1 &FormFixture::StartForm() {
    form = std::make_unique<TForm1>(Env());
    timersRunningAtStart.clear();
    for (QTimer *timer : form->findChildren<QTimer *>()) {
        timersRunningAtStart.insert(timer->objectName(), timer->isActive());
        timer->stop();
    }
    form->Now = [this] { return clock; };
    return *form;
}

void FormFixture::StopForm() {
    form.reset();
}

QByteArray LoopbackUnitSettings(quint16 port) {
    return "Edit1.Text=127\r\nEdit2.Text=0\r\nEdit3.Text=0\r\nEdit4.Text=1\r\nEdit16.Text=" +
           QByteArray::number(port) + "\r\nRadioButton1.Checked=True\r\n";
}

QString LogText(const QString &line) {
    const int at = line.indexOf(QStringLiteral(" : "));
    return at < 0 ? line : line.mid(at + 3);
}

QString FormFixture::LastLogText() const {
    return form->FaultLog.isEmpty() ? QString() : LogText(form->FaultLog.last());
}

QStringList FormFixture::LogTexts() const {
    QStringList texts;
    for (const QString &line : form->FaultLog)
        texts.append(LogText(line));
    return texts;
}
