// The window's decoders fed any registers: a run of results, each a handle and any number of registers
// of any value, with any page on view. A decoder may refuse a block through the program's own exception
// report; it never crashes or runs past the registers it got.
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
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>

namespace {

// Every handle whose result some decoder takes, and the write slot.
QVector<short> DecodedHandles() {
    using namespace Hub;
    QVector<short> handles = {Handle_Write,   Handle_GeneralSettings, Handle_UnitInfo,     Handle_Statistics,
                              Handle_HubTime, Handle_TableCounts,     Handle_RunTimeError, Handle_UnitName,
                              Handle_UCArea,  Handle_UCArea + 1};
    for (short first : {Handle_PortSettings, Handle_LinkStats, Handle_Allocations, Handle_LoadSecRef,
                        Handle_TExTx, Handle_TExRx, Handle_SecRef, Handle_UserControl, Handle_BroadcastTable})
        for (short portIndex = 0; portIndex < PortCount; ++portIndex)
            handles << static_cast<short>(first + portIndex);
    return handles;
}

using World = FuzzWindow;

} // namespace

void FuzzDecoders(const uint8_t *data, size_t size) {
    // Kept for the whole run and never destroyed: the application goes first at exit.
    static World &world = *new World;
    static const QVector<short> handles = DecodedHandles();
    TForm1 &form = *world.form;
    FuzzInput in(data, size);
    form.PageControl1->setCurrentIndex(in.byte() % form.PageControl1->count());
    while (!in.empty()) {
        const short handle = handles[in.byte() % handles.size()];
        const int count = qMin<int>(in.byte(), static_cast<int>(in.left() / 2));
        QVector<quint16> registers(count);
        for (quint16 &value : registers)
            value = in.word();
        // What a decoder raises goes to the program's exception report, and the window goes on.
        form.Guarded([&] { form.Mbaxp1->InjectResultOk(handle, registers); });
    }
    QCoreApplication::processEvents();
}
