// "Data" page, sub-page "User Control": the send and receive requests of each port and the test areas.
#include "MainFormCode.h"

#include "FormWidgets.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

void TForm1::buildUserControlPage() {
    QLabel **portCaptions[] = {&Label133, &Label134, &Label135, &Label136};
    for (int port = 1; port <= Hub::PortCount; ++port)
        *portCaptions[port - 1] = MakeLabel(UserControl, QStringLiteral("Label%1").arg(133 + port - 1),
                                            QStringLiteral("Port%1").arg(port));
    // User control: the two test areas (first register, port, quantity).
    auto *userGrid = new QGridLayout(UserControl);
    struct Area {
        QLineEdit **first, **port, **quantity;
        const char *firstName, *portName, *quantityName;
        const char *firstText;
    };
    const Area areas[] = {{&Edit31, &Edit32, &Edit35, "Edit31", "Edit32", "Edit35", "2000"},
                          {&Edit33, &Edit34, &Edit36, "Edit33", "Edit34", "Edit36", "3000"}};
    int row = 0;
    for (const Area &area : areas) {
        auto *group = MakeGroup(UserControl, QStringLiteral("GroupBoxUCArea%1").arg(row + 1),
                                QStringLiteral("Test Area %1").arg(row + 1));
        auto *groupGrid = new QGridLayout(group);
        *area.first =
            MakeEdit(group, QString::fromLatin1(area.firstName), QString::fromLatin1(area.firstText), 60);
        *area.port = MakeEdit(group, QString::fromLatin1(area.portName), QStringLiteral("1"), 30);
        (*area.port)->setMaxLength(1);
        *area.quantity = MakeEdit(group, QString::fromLatin1(area.quantityName), QStringLiteral("100"), 60);
        groupGrid->addWidget(new QLabel(QStringLiteral("First Register"), group), 0, 0);
        groupGrid->addWidget(*area.first, 0, 1);
        groupGrid->addWidget(new QLabel(QStringLiteral("Port"), group), 1, 0);
        groupGrid->addWidget(*area.port, 1, 1);
        groupGrid->addWidget(new QLabel(QStringLiteral("Quantity"), group), 2, 0);
        groupGrid->addWidget(*area.quantity, 2, 1);
        userGrid->addWidget(group, 0, row++, Qt::AlignTop);
    }
}
