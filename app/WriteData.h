#pragma once

#include <QDialog>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class TForm1;
class TUtilities;

// The register-write dialog ("Data Write"): the user edits a run of register values in a grid and
// writes them to one unit of the hub in a single multiple-register write. It stays hidden until it is
// opened, keeps its contents between openings and writes through the main window's Modbus control.
class TDataWrite : public QDialog {
    Q_OBJECT
public:
    explicit TDataWrite(TForm1 *mainForm); // FormCreate
    ~TDataWrite() override;                // FormDestroy

    // What an opener hands over before it calls PopulateGrid and shows the dialog.
    static constexpr int OriginalDataSize = 121;
    short StartAddress = 0; // first register to write, 0-based
    short PortNumber = 0;   // unit id: 17..20 are serial ports 1..4
    short Quantity = 0;
    short OriginalData[OriginalDataSize] = {};
    QString WhereFrom; // the opener's description, shown at the foot

    // Captions, quantity and the first Quantity rows from the fields above; later rows keep their text.
    void PopulateGrid();

    // The value rows the grid has, and how many of them an opening pre-fills at most.
    static constexpr int ValueRows = 125;
    static constexpr int PrefillRowsMax = 111;

    void Button3Click(); // "Write"
    void Button4Click(); // "Set all To"
    void Button5Click(); // "Increment"
    void Edit2Exit();    // the quantity edit loses the focus
    void Button1Click(); // "Close"

    QTableWidget *StringGrid1 = nullptr;
    QLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr;
    QLabel *Label5 = nullptr, *Label6 = nullptr, *Label7 = nullptr, *Label8 = nullptr, *Label9 = nullptr;
    QLineEdit *Edit1 = nullptr; // value for "Set all To"
    QLineEdit *Edit2 = nullptr; // quantity
    QPushButton *Button1 = nullptr, *Button3 = nullptr, *Button4 = nullptr, *Button5 = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();

    TForm1 *mainForm;
    std::unique_ptr<TUtilities> Useful;
};

extern TDataWrite *DataWrite;
