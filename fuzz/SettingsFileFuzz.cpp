// The window's "Load" of a settings file fed any bytes as the file, then the hub confirming every write
// so that each port walks all its broadcast entries. A file the load cannot use is refused through a
// message or the program's own exception report, before anything of it is written; it never crashes or
// reads past the lines it has.
#include "FuzzTargets.h"
#include "FuzzWindow.h"

#include "Dialogs.h"
#include "HubMap.h"
#include "MainFormCode.h"
#include "Mbaxp.h"
#include "SerialPortList.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>

namespace {

struct World : FuzzWindow {
    QString file = dir.filePath(QStringLiteral("settings.txt"));
    int writes = 0;

    World() {
        QObject::connect(form->Mbaxp1, &TMbaxp::Fired, form.get(), [this](const MbaxpRequest &request) {
            if (request.isWrite())
                ++writes;
        });
    }
};

// The hub block, the four port blocks and the first entry of each port.
constexpr int WholeLoadWrites = 9;

// More confirmations than a port has broadcast entries: a chain that never ends is a finding.
constexpr int ConfirmRounds = 40;

} // namespace

void FuzzSettingsFile(const uint8_t *data, size_t size) {
    // Kept for the whole run and never destroyed: the application goes first at exit.
    static World &world = *new World;
    TForm1 &form = *world.form;
    // Another target's window may have put its own dialogs in place since.
    SetDialogService(&world.dialogs);
    world.dialogs.calls.clear();
    {
        QFile file(world.file);
        FuzzCheck(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "the temporary file opens");
        file.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size));
    }
    world.dialogs.openFileAnswers = {world.file};
    // The button's handler hands a refused file to the program's exception report.
    world.writes = 0;
    form.Button39->click();
    FuzzCheck(world.writes == 0 || world.writes == WholeLoadWrites, "a load writes a whole file or nothing");
    for (int round = 0; round < ConfirmRounds; ++round)
        for (int port = 1; port <= Hub::PortCount; ++port) {
            // What a load step raises goes to the program's exception report, and the window goes on.
            form.Guarded(
                [&] { form.Mbaxp1->InjectResultOk(Hub::PortHandle(Hub::Handle_LoadSecRef, port), {}); });
        }
    QCoreApplication::processEvents();
}
