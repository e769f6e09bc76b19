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

private:
    TForm1 *mainForm;
    std::unique_ptr<TUtilities> Useful;
};

extern TDataWrite *DataWrite;
