// The four port pages: settings, link statistics and activity of one serial port each.
#include "MainFormCode.h"

#include <QLabel>
#include <QVBoxLayout>

void TForm1::buildPortPage(int port, QWidget *page) {
    auto *column = new QVBoxLayout(page);
    auto *caption = new QLabel(QStringLiteral("Serial port %1").arg(port), page);
    caption->setObjectName(QStringLiteral("PortCaption%1").arg(port));
    column->addWidget(caption);
    column->addStretch();
}
