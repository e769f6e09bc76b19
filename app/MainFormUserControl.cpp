// User control: the status of each port's send and receive requests and the two test areas.
#include "MainFormCode.h"

#include "FormWidgets.h"
#include "Mbaxp.h"
#include "SysUtils.h"
#include "Utilities1.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

namespace {
constexpr int TestAreaDefaultPort = 1;
constexpr int TestAreaDefaultFirst = Hub::Addr_UCAreaFirst + 1;
constexpr int TestAreaDefaultQuantity = 100;
} // namespace

void TForm1::readTestAreas() {
    struct Area {
        const QLineEdit *port, *first, *quantity;
    };
    const Area areas[Hub::UCAreaCount] = {{Edit32, Edit31, Edit35}, {Edit34, Edit33, Edit36}};

    using namespace Hub;
    for (int a = 0; a < Hub::UCAreaCount; ++a) {
        const int port =
            Useful->Limit(1, PortCount, StrToIntDef(areas[a].port->text(), TestAreaDefaultPort), 1);
        const int first = Useful->Limit(Addr_UCAreaFirst + 1, Addr_UCAreaLast + 1,
                                        StrToIntDef(areas[a].first->text(), TestAreaDefaultFirst), 1);
        const int quantity = Useful->Limit(
            1, Qty_UCAreaMax, StrToIntDef(areas[a].quantity->text(), TestAreaDefaultQuantity), 1);
        UCAddress[a] = static_cast<short>(first - 1);
        fireRead(static_cast<short>(Handle_UCArea + a), UnitPort(port), UCAddress[a],
                 static_cast<short>(quantity));
    }
}

void TForm1::DecodeUserControl(int) {}
void TForm1::DecodeUserControlArea(int) {}
