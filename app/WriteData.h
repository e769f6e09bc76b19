#pragma once

#include <QDialog>
#include <memory>

class TForm1;
class TUtilities;

// The register-write dialog ("Data Write"). It stays hidden until it is opened and writes through the
// main window's Modbus control.
class TDataWrite : public QDialog {
    Q_OBJECT
public:
    explicit TDataWrite(TForm1 *mainForm);
    ~TDataWrite() override;

    // What an opener hands over before it calls PopulateGrid and shows the dialog.
    static constexpr int OriginalDataSize = 121;
    short StartAddress = 0; // first register to write, 0-based
    short PortNumber = 0;   // unit id
    short Quantity = 0;
    short OriginalData[OriginalDataSize] = {};
    QString WhereFrom; // names the origin in the caption

    void PopulateGrid();

private:
    TForm1 *mainForm;
    std::unique_ptr<TUtilities> Useful;
};

extern TDataWrite *DataWrite;
