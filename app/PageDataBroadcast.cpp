// "Data" page, sub-page "Contol && Status": the broadcast entries of each port and the broadcast table.
#include "MainFormCode.h"

#include "FormWidgets.h"

#include <QLabel>

void TForm1::buildBroadcastPage() {
    QLabel **portCaptions[] = {&Label140, &Label141, &Label142, &Label143};
    for (int port = 1; port <= Hub::PortCount; ++port)
        *portCaptions[port - 1] = MakeLabel(BroadCastControls, QStringLiteral("Label%1").arg(140 + port - 1),
                                            QStringLiteral("Port%1").arg(port));
}
