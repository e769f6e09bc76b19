#include "WriteData.h"

#include "MainFormCode.h"
#include "Utilities1.h"

TDataWrite *DataWrite = nullptr;

TDataWrite::TDataWrite(TForm1 *mainForm)
    : QDialog(mainForm), mainForm(mainForm), Useful(std::make_unique<TUtilities>()) {
    setObjectName(QStringLiteral("DataWrite"));
    setWindowTitle(QStringLiteral("Data Write"));
    DataWrite = this;
}

TDataWrite::~TDataWrite() {
    if (DataWrite == this)
        DataWrite = nullptr;
}

void TDataWrite::PopulateGrid() {}
