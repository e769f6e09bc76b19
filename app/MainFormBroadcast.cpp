// Broadcast entries: the secondary references of each port and the broadcast table.
#include "MainFormCode.h"

#include "FormWidgets.h"
#include "Mbaxp.h"
#include "SysUtils.h"
#include "Utilities1.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

void TForm1::ReadSecondaryRefs() {
    // Until the broadcast editors offer a choice, each port's first secondary reference is read.
    for (int port = 1; port <= Hub::PortCount; ++port)
        fireRead(Hub::PortHandle(Hub::Handle_SecRef, port), Hub::UnitPort(port), Hub::Addr_SecRef,
                 Hub::Qty_SecRef);
}

void TForm1::DecodeSecondaryRef(int) {}
void TForm1::StoreBroadcastTable(int) {}
