// "To Excel": the network settings, the unit name, the ports' transmission control and each port's
// settings into the settings sheet, shown by the desktop's spreadsheet application for the user to keep
// or print.
#include "MainFormCode.h"

#include "RadioGroup.h"
#include "Regional.h"
#include "Spreadsheet.h"
#include "SysUtils.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QTabWidget>

#include <optional>

namespace {
const QString TemplateName = QStringLiteral("Vorelix.xlsx");
constexpr int FirstPortRow[Hub::PortCount] = {28, 38, 48, 58};
constexpr int ColValue = 12;    // L: the port values
constexpr int ColPortName = 24; // X
constexpr int LastRow = 66;
constexpr int LastColumn = 32; // AF

// The settings sheet as it ships: labels beside the cells the export writes, the value cells shaded.
SheetDesign templateDesign() {
    SheetDesign d;
    d.sheetName = QStringLiteral("Settings");
    d.lastRow = LastRow;
    d.lastColumn = LastColumn;
    d.defaultColumnWidth = 2.7;
    d.columnWidths = {{1, 1.5}, {8, 5}, {10, 5}, {12, 5}, {14, 5}, {16, 6}, {26, 8}, {31, 18}};
    using S = SheetDesign::Style;
    auto add = [&d](int row, int column, const QString &text, S style) {
        d.cells.append({row, column, text, style});
    };
    auto value = [&add](int row, int column) { add(row, column, QString(), S::Value); };

    add(2, 2, QStringLiteral("Vorelix communications hub"), S::Title);
    add(4, 2, QStringLiteral("Settings of the unit as the interface program showed them at the time below."),
        S::Note);
    add(5, 2,
        QStringLiteral(
            "Written by \"To Excel\"; the shaded cells are filled in, everything else is the template's."),
        S::Note);
    add(13, 24, QStringLiteral("Exported:"), S::Label);
    value(13, 31);

    add(15, 2, QStringLiteral("Network"), S::Heading);
    const char *const rowLabels[] = {"IP address", "Router", "Subnet mask"};
    for (int r = 0; r < 3; ++r) {
        add(17 + r, 2, QString::fromLatin1(rowLabels[r]), S::Label);
        for (int octet = 0; octet < 4; ++octet) {
            value(17 + r, 8 + 2 * octet);
            if (octet < 3)
                add(17 + r, 9 + 2 * octet, QStringLiteral("."), S::Label);
        }
    }
    add(17, 15, QStringLiteral(":"), S::Label);
    value(17, 16);
    add(17, 20, QStringLiteral("Ethernet time-out"), S::Label);
    value(17, 26);
    add(18, 20, QStringLiteral("Use fixed IP"), S::Label);
    value(18, 26);
    add(19, 20, QStringLiteral("Unit name"), S::Label);
    value(19, 26);

    add(21, 2, QStringLiteral("Port transmission control"), S::Heading);
    for (int port = 1; port <= Hub::PortCount; ++port) {
        add(21 + port, 2, QStringLiteral("Port %1 control").arg(port), S::Label);
        value(21 + port, 8);
    }

    const char *const portLabels[] = {"Port number",   "Port address",   "Link partners",
                                      "Channel type",  "Interface mode", "PLC time-out action",
                                      "Transmit mode", "Receive mode"};
    for (int port = 1; port <= Hub::PortCount; ++port) {
        const int first = FirstPortRow[port - 1];
        add(first - 1, 2, QStringLiteral("Port %1").arg(port), S::Heading);
        for (int r = 0; r < 8; ++r) {
            add(first + r, 2, QString::fromLatin1(portLabels[r]), S::Label);
            value(first + r, ColValue);
        }
        add(first, 21, QStringLiteral("Name"), S::Label);
        value(first, ColPortName);
    }
    return d;
}

// The item a group shows; none when nothing is selected.
std::optional<QString> selectedItem(const TRadioGroup *group) {
    const QStringList &items = group->Items();
    const int index = group->ItemIndex();
    if (index < 0 || index >= items.size())
        return std::nullopt;
    return items.at(index);
}

template <typename Control> Control *named(const QObject *form, const QString &name) {
    auto *control = form->findChild<Control *>(name);
    if (!control)
        throw Exception(QStringLiteral("The window has no control \"%1\"").arg(name));
    return control;
}

// A file beside the template for the filled sheet, named after the moment of the export.
QString filledWorkbookPath(const QString &folder, const QDateTime &now) {
    const QString stem =
        folder + QStringLiteral("/Vorelix ") + now.toString(QStringLiteral("yyyy-MM-dd hh.mm.ss"));
    QString path = stem + QStringLiteral(".xlsx");
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = stem + QStringLiteral(" (%1).xlsx").arg(n);
    return path;
}
} // namespace

QString TForm1::SpreadsheetTemplatePath() const {
    return env.dataFolder + QLatin1Char('/') + TemplateName;
}

void TForm1::Button41Click() {
    // A new application object each time. Which program shows the workbook is only known at the end,
    // when the desktop is asked to open it.
    std::shared_ptr<TSpreadsheetApplication> application = TSpreadsheetApplication::Create();
    Excel = application;
    application->SetVisible(true);
    const QString templatePath = SpreadsheetTemplatePath();
    if (!QFileInfo::exists(templatePath))
        WriteWorkbook(templatePath, templateDesign());
    application->OpenWorkbook(templatePath);

    // The first group with nothing selected ends the filling, without a word; what was written stays.
    const auto fill = [&] {
        auto cell = [&application](int row, int column, const QString &text) {
            application->SetCell(row, column, text);
        };
        // False, and nothing written, when the group has no item selected.
        auto choice = [&cell](int row, int column, const TRadioGroup *group) {
            const std::optional<QString> item = selectedItem(group);
            if (item)
                cell(row, column, *item);
            return item.has_value();
        };
        cell(13, 31, RegionalDateTime(Now()));
        cell(17, 8, IP1->text());
        cell(17, 10, IP2->text());
        cell(17, 12, IP3->text());
        cell(17, 14, IP4->text());
        cell(17, 16, IP_Port->text());
        cell(17, 26, IPTimeout->text());
        cell(18, 8, edtRouter1->text());
        cell(18, 10, edtRouter2->text());
        cell(18, 12, edtRouter3->text());
        cell(18, 14, edtRouter4->text());
        cell(19, 8, edtMask1->text());
        cell(19, 10, edtMask2->text());
        cell(19, 12, edtmask3->text());
        cell(19, 14, edtMask4->text());
        cell(18, 26, CheckBox1->isChecked() ? QStringLiteral("Yes") : QStringLiteral("No"));
        cell(19, 26, Edit15->text());
        TRadioGroup *const linkControls[Hub::PortCount] = {Link1Control, Link2Control, Link3Control,
                                                           Link4Control};
        for (int port = 1; port <= Hub::PortCount; ++port)
            if (!choice(21 + port, 8, linkControls[port - 1]))
                return;

        QWidget *const pages[Hub::PortCount] = {Port1, Port2, Port3, Port4};
        for (int port = 1; port <= Hub::PortCount; ++port) {
            const int r = FirstPortRow[port - 1];
            const QString p = QStringLiteral("P%1").arg(port);
            cell(r, ColPortName, PageControl1->tabText(PageControl1->indexOf(pages[port - 1])));
            cell(r, ColValue, named<QLineEdit>(this, QStringLiteral("ZDL%1Port").arg(port))->text());
            cell(r + 1, ColValue, named<QLineEdit>(this, p + QStringLiteral("Address"))->text());
            cell(r + 2, ColValue, named<QLineEdit>(this, p + QStringLiteral("Partners"))->text());
            // The port's settings groups, one row each from r + 3 on.
            const char *const groups[] = {"ChannelType", "InterfaceMode", "PLCTimeoutAction", "TransmitMode",
                                          "ReceiveMode"};
            for (int g = 0; g < 5; ++g)
                if (!choice(r + 3 + g, ColValue, named<TRadioGroup>(this, p + QLatin1String(groups[g]))))
                    return;
        }
    };
    fill();

    // The desktop's opener may answer that nothing shows the workbook when this handler has long ended.
    application->ShowWorkbook(filledWorkbookPath(env.dataFolder, Now()),
                              [form = QPointer<TForm1>(this)](const ESpreadsheetError &e) {
                                  if (form)
                                      form->ApplicationEvents1Exception(form, e);
                              });
}
