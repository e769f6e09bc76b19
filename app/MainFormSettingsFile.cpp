// The settings file: "Save" takes the hub's settings as the window shows them, gathers the four
// broadcast tables as they arrive and then writes the file once, whole; "Load" writes a file's settings
// into the connected hub, the broadcast entries one at a time per port.
#include "MainFormCode.h"

#include "Dialogs.h"
#include "Excerpt.h"
#include "Mbaxp.h"
#include "RadioGroup.h"
#include "SysUtils.h"
#include "TextFile.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <utility>

namespace {
const QString Signature = QStringLiteral("Vorelix from Dravelle");
const QString FileFilter = QStringLiteral("Text file|*.txt|All Files|*.*");
constexpr int FileLines = 757;
constexpr int PortBlockLines = 50;
constexpr int GeneralFirstLine = 201;
constexpr int BroadcastFirstLine = 240;
constexpr int BroadcastStride = 128;
constexpr int LoadedReferences = 30;
constexpr int TransmitOverwrite = 1;
constexpr int InterfaceModeOffset = 4;
// Position of the registers the file does not hold within the load's writes.
constexpr short TimeoutActionIndex = Hub::Addr_TimeoutAction - Hub::Addr_GeneralBlockWrite;
constexpr short PortRegister1006Index = 6;
constexpr short PortRegister1006InBlock = 1006 - Hub::Addr_PortSettings;

int portBlock(int port) {
    return 1 + PortBlockLines * (port - 1);
}

int broadcastLine(int portIndex, int offset) {
    return BroadcastFirstLine + BroadcastStride * portIndex + offset;
}

template <typename Control> Control *named(const QObject *form, const QString &name) {
    auto *control = form->findChild<Control *>(name);
    if (!control)
        throw Exception(QStringLiteral("The window has no control \"%1\"").arg(name));
    return control;
}

QString nativePath(const QString &path) {
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

const QString NotSaved = QStringLiteral("Not saved: ");
} // namespace

// ---- save ----

void TForm1::Button40Click() {
    const QString path = Dialogs().GetSaveFileName(this, QStringLiteral("Save Settings"), SaveDialog1FileName,
                                                   QtFileFilter(FileFilter), QStringLiteral("txt"));
    if (path.isEmpty()) {
        abandonSettingsSave(QStringLiteral("its save was cancelled before the broadcast tables were all in"),
                            QStringLiteral("cancelled"));
        return;
    }
    abandonSettingsSave(QStringLiteral("a new save began before the broadcast tables were all in"),
                        QStringLiteral("a new save began"));
    SaveDialog1FileName = path;

    QStringList lines;
    lines.reserve(FileLines);
    lines << Signature;
    for (int port = 1; port <= Hub::PortCount; ++port) {
        const QString p = QStringLiteral("P%1").arg(port);
        auto index = [this, &p](const char *group) {
            return QString::number(named<TRadioGroup>(this, p + QLatin1String(group))->ItemIndex());
        };
        lines << QStringLiteral("***** Port/Link %1 *****").arg(port) << QStringLiteral("Port Address")
              << named<QLineEdit>(this, p + QStringLiteral("Address"))->text() << QStringLiteral("Parntners")
              << named<QLineEdit>(this, p + QStringLiteral("Partners"))->text()
              << QStringLiteral("Channel Type:") << index("ChannelType") << QStringLiteral("Interface Mode:")
              << index("InterfaceMode") << QStringLiteral("PLC Timeout Action:") << index("PLCTimeoutAction")
              << QStringLiteral("Transmit Mode:") << index("TransmitMode");
        if (port == 1)
            lines << QStringLiteral("/*") << QStringLiteral("/*");
        else
            lines << QStringLiteral("Transmit Mode:") << index("TransmitMode");
        lines << QStringLiteral("Receive Mode:") << index("ReceiveMode");
        while (lines.size() < portBlock(port + 1))
            lines << QStringLiteral("/*");
    }

    lines << QStringLiteral("***** General Content *****");
    TRadioGroup *const linkControls[Hub::PortCount] = {Link1Control, Link2Control, Link3Control,
                                                       Link4Control};
    for (int port = 1; port <= Hub::PortCount; ++port)
        lines << QStringLiteral("***** Link %1 Control *****").arg(port)
              << QString::number(linkControls[port - 1]->ItemIndex());
    lines << QStringLiteral("Modbus Port") << IP_Port->text() << QStringLiteral("Ethernet Timeout")
          << IPTimeout->text() << QStringLiteral("Reserved") << QStringLiteral("Reserved")
          << QStringLiteral("Define IP Address")
          << (CheckBox1->isChecked() ? QStringLiteral("true") : QStringLiteral("false"));
    lines << QStringLiteral("IP Address") << IP1->text() << IP2->text() << IP3->text() << IP4->text();
    lines << QStringLiteral("Router IP Address") << edtRouter1->text() << edtRouter2->text()
          << edtRouter3->text() << edtRouter4->text();
    lines << QStringLiteral("Subnet mask") << edtMask1->text() << edtMask2->text() << edtmask3->text()
          << edtMask4->text();
    while (lines.size() < 244)
        lines << QStringLiteral("/*");
    while (lines.size() < FileLines)
        lines << QStringLiteral("/* ") + QString::number(lines.size());

    // The broadcast area keeps its fillers only until the tables come; the file is written once they
    // are all in, so a save the hub does not finish never leaves a file of fillers behind, nor spoils
    // the good file it was to replace.
    runningSave = SettingsSave{path, lines, {}};
    SaveActive = Hub::PortCount;
    // What the label said belongs to the save before.
    Label163->setText(QStringLiteral("Ports Left: ") + QString::number(SaveActive));
    Label163->setVisible(true);
    ReadBroadcastTables();
}

void TForm1::StoreBroadcastTableInSettingsFile(int portIndex, const QList<short> &table) {
    // A reply that no save waits for stores nothing, and leaves the label telling how the last save went.
    if (SaveActive == 0)
        return;
    Label163->setText(QStringLiteral("Ports Left: ") + QString::number(SaveActive));
    for (int i = 0; i < Hub::Qty_BroadcastTable; ++i)
        runningSave.lines[broadcastLine(portIndex, i)] = QString::number(table.value(i));
    // A port that answers twice (a read of the "Read" before still on its way) counts once.
    if (!runningSave.stored[portIndex]) {
        runningSave.stored[portIndex] = true;
        --SaveActive;
    }
    if (SaveActive != 0)
        return;

    const SettingsSave save = std::exchange(runningSave, SettingsSave{});
    try {
        WriteTextFile(save.path, save.lines);
    } catch (const std::exception &) {
        // The file stays as it was; the report names it and says why.
        Label163->setText(NotSaved + QStringLiteral("the file could not be written"));
        throw;
    }
    OpenDialog1FileName = save.path;
    Label163->setText(QStringLiteral("Save complete"));
}

void TForm1::SettingsFileTableNotRead(int portIndex, const QString &error) {
    if (SaveActive == 0 || runningSave.stored[portIndex])
        return;
    const int port = portIndex + 1;
    abandonSettingsSave(
        QStringLiteral("the broadcast table of port %1 could not be read (%2)").arg(port).arg(Excerpt(error)),
        QStringLiteral("no table from port %1").arg(port));
}

void TForm1::abandonSettingsSave(const QString &why, const QString &shown) {
    if (SaveActive == 0)
        return;
    SaveActive = 0;
    const QString path = std::exchange(runningSave, SettingsSave{}).path;
    Label163->setText(NotSaved + shown);
    ApplicationEvents1Exception(
        this, EFCreateError(QStringLiteral("Nothing was written to the settings file \"%1\": %2")
                                .arg(nativePath(path), why)));
}

// ---- load ----

namespace {
// Reads the lines of the loaded file strictly; an error names the line (as an editor counts it) and
// the file.
class LoadedLines {
public:
    LoadedLines(const QStringList &lines, const QString &fileName) : lines(lines), fileName(fileName) {}

    const QString &text(int line) const {
        if (line < 0 || line >= lines.size())
            throw EStringListError(
                QStringLiteral("Line %1 of the settings file \"%2\" is missing (the file has %3 "
                               "lines)")
                    .arg(line + 1)
                    .arg(nativePath(fileName))
                    .arg(lines.size()));
        return lines.at(line);
    }

    // The register takes the low 16 bits of the number.
    short value(int line) const {
        const QString &t = text(line);
        try {
            return Hub::LowWord(StrToInt(t));
        } catch (const EConvertError &) {
            throw EConvertError(
                QStringLiteral("Line %1 of the settings file \"%2\" is not a whole number: '%3'")
                    .arg(line + 1)
                    .arg(nativePath(fileName), Excerpt(t)));
        }
    }

private:
    const QStringList &lines;
    const QString &fileName;
};

short overwriteMode(short index) {
    return index == TransmitOverwrite ? -1 : 0;
}

// The registers a load writes, taken from the whole file before the first write goes out: a file that
// cannot be used whole is not used at all, since half a configuration in the hub is a broken one. The
// registers the file holds nothing for are filled in when the writes are made.
struct LoadValues {
    short ports[Hub::PortCount][Hub::Qty_PortBlockWrite] = {};
    short general[Hub::Qty_LoadGeneral] = {};
};

LoadValues readLoadValues(const LoadedLines &file) {
    LoadValues values;
    // In file order, so that a file with several faults is reported at its first.
    for (int port = 1; port <= Hub::PortCount; ++port) {
        const int b = portBlock(port);
        short *const r = values.ports[port - 1];
        r[0] = file.value(b + 2);
        r[1] = file.value(b + 4);
        r[2] = file.value(b + 6);
        r[5] = static_cast<short>(file.value(b + 8) - InterfaceModeOffset);
        r[7] = file.value(b + 10);
        r[3] = overwriteMode(file.value(b + 12));
        r[4] = overwriteMode(file.value(b + 16));
    }

    short *const g = values.general;
    for (int i = 0; i < Hub::PortCount; ++i)
        g[i] = file.value(GeneralFirstLine + 2 + 2 * i);
    g[4] = file.value(211);
    g[5] = file.value(213);
    g[7] = file.text(217) == QLatin1String("false") ? 0 : 1;
    // IP address, router and subnet mask: four octets each, in file order.
    const int octetLines[] = {219, 224, 229};
    for (int block = 0; block < 3; ++block)
        for (int i = 0; i < 4; ++i)
            g[8 + 4 * block + i] = file.value(octetLines[block] + i);

    // The chains read their entries as the hub confirms each write; they are checked here all the same.
    for (int portIndex = 0; portIndex < Hub::PortCount; ++portIndex)
        for (int k = 0; k < LoadedReferences; ++k) {
            file.value(broadcastLine(portIndex, Hub::SecRefStride * k));
            file.value(broadcastLine(portIndex, Hub::SecRefStride * k + 1));
        }
    return values;
}
} // namespace

void TForm1::Button39Click() {
    const QString path = Dialogs().GetOpenFileName(this, QStringLiteral("Load Settings"), OpenDialog1FileName,
                                                   QtFileFilter(FileFilter), QStringLiteral("txt"));
    if (path.isEmpty())
        return;
    OpenDialog1FileName = path;

    const QStringList lines = ReadTextFile(path).lines;
    if (lines.isEmpty() || lines.first() != Signature) {
        Dialogs().ShowMessage(this, QStringLiteral("Error"),
                              QStringLiteral("This file is not as I expected it to be, I will not use it."),
                              MsgIcon::Error);
        return;
    }
    LoadValues values = readLoadValues(LoadedLines(lines, path));
    LoadedData = lines;
    LoadedDataFileName = path;
    // Said once the file is accepted: a refused file writes nothing, and the label goes on showing what
    // the load before it is doing.
    Label162->setText(QStringLiteral("Write Started"));
    Label162->setVisible(true);

    for (int port = 1; port <= Hub::PortCount; ++port) {
        const short handle = Hub::PortHandle(Hub::Handle_LoadPort, port);
        short *const registers = values.ports[port - 1];
        // The file holds no value for register 1006: it keeps what the hub reported last, if it has.
        const short settings = Hub::PortHandle(Hub::Handle_PortSettings, port);
        if (Mbaxp1->RegisterCount(settings) > PortRegister1006InBlock)
            registers[PortRegister1006Index] = Mbaxp1->Register(settings, PortRegister1006InBlock);
        Mbaxp1->PresetMultipleRegisters(handle, Hub::UnitPort(port), Hub::Addr_PortBlockWrite,
                                        Hub::Qty_PortBlockWrite, Hub::WriteRateSlow);
        for (short i = 0; i < Hub::Qty_PortBlockWrite; ++i)
            Mbaxp1->SetRegister(handle, i, registers[i]);
        Mbaxp1->UpdateOnce(handle);
    }

    const short general = Hub::Handle_LoadGeneral;
    // Register 111 is not in the file either: it keeps what the hub reported last.
    values.general[TimeoutActionIndex] = Gen_TimeoutAction;
    Mbaxp1->PresetMultipleRegisters(general, Hub::UnitHub, Hub::Addr_GeneralBlockWrite, Hub::Qty_LoadGeneral,
                                    Hub::WriteRateSlow);
    for (short i = 0; i < Hub::Qty_LoadGeneral; ++i)
        Mbaxp1->SetRegister(general, i, values.general[i]);
    Mbaxp1->UpdateOnce(general);

    const LoadedLines file(LoadedData, LoadedDataFileName);
    for (int port = 1; port <= Hub::PortCount; ++port) {
        const short handle = Hub::PortHandle(Hub::Handle_LoadSecRef, port);
        WriteCounter[port - 1] = 0;
        Mbaxp1->PresetMultipleRegisters(handle, Hub::UnitPort(port), Hub::Addr_BroadcastTable,
                                        Hub::Qty_LoadSecRef, Hub::WriteRateSlow);
        Mbaxp1->SetRegister(handle, 0, file.value(broadcastLine(port - 1, 0)));
        Mbaxp1->SetRegister(handle, 1, file.value(broadcastLine(port - 1, 1)));
        Mbaxp1->UpdateOnce(handle);
    }
}

void TForm1::LoadNextSecondaryRef(int portIndex) {
    short &counter = WriteCounter[portIndex];
    ++counter;
    QStringList counters;
    for (short c : WriteCounter)
        counters << QString::number(c);
    Label162->setText(QStringLiteral("Per Port: ") + counters.join(QStringLiteral(" : ")));

    if (counter >= LoadedReferences) {
        counter = 0;
        if (std::all_of(std::begin(WriteCounter), std::end(WriteCounter), [](short c) { return c == 0; }))
            Label162->setText(QStringLiteral("Load Complete"));
        return;
    }

    const int k = counter;
    const int port = portIndex + 1;
    const short handle = Hub::PortHandle(Hub::Handle_LoadSecRef, port);
    Mbaxp1->PresetMultipleRegisters(handle, Hub::UnitPort(port),
                                    Hub::Addr_BroadcastTable + Hub::SecRefStride * k, Hub::Qty_LoadSecRef,
                                    Hub::WriteRateSlow);
    const LoadedLines file(LoadedData, LoadedDataFileName);
    Mbaxp1->SetRegister(handle, 0, file.value(broadcastLine(portIndex, Hub::SecRefStride * k)));
    Mbaxp1->SetRegister(handle, 1, file.value(broadcastLine(portIndex, Hub::SecRefStride * k + 1)));
    Mbaxp1->UpdateOnce(handle);
}
