// "Store Data": a snapshot of what the window shows about the hub, in a text file of fixed line
// positions so that files of different moments compare line by line.
#include "MainFormCode.h"

#include "Dialogs.h"
#include "FormWidgets.h"
#include "Regional.h"
#include "TextFile.h"
#include "TextGrid.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>

namespace {
constexpr int StatsRows = 30;
const QString FirmwareBelow = QStringLiteral("*** Firmware needs updating for following to be valid ***");
const QString FirmwareAbove = QStringLiteral("*** Firmware needs updating for above to be valid ***");

// Text from the hub goes into the file with its control characters replaced.
QString printable(QString text) {
    for (QChar &c : text)
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    return text;
}

} // namespace

void TForm1::StoreData1Click() {
    // The grids show the last replies' values, whichever port page was on view.
    for (int port = 1; port <= Hub::PortCount; ++port)
        ShowPortStats(port);

    QStringList &lines = UserRequestedStats;
    auto stamp = [this] { return RegionalDateTime(Now()); };

    lines[0] = stamp();
    lines[1] = QStringLiteral("Page 1");
    QLabel *const statusLabels[] = {Label12, Label13, Label14, Label15, Label16, Label17,
                                    Label19, Label18, Label8,  Label11, Label48};
    int line = 2;
    for (QLabel *label : statusLabels)
        lines[line++] = printable(label->text());
    lines[13] = printable(Label44->text());
    lines[14] = printable(Edit15->text());

    // The Ethernet counters need firmware that has them; the note below them is red while it lacks them.
    const bool firmwareWarning = FontColor(Label175) == Colors::Red;
    QString prefix;
    if (firmwareWarning) {
        lines[22] = FirmwareBelow;
        lines[34] = FirmwareAbove;
        prefix = QStringLiteral("* ");
    }
    lines[20] = stamp();
    lines[21] = QStringLiteral("Page M");
    QLabel *const ethernetLabels[] = {Label164, Label165, Label166, Label167, Label168, Label169,
                                      Label170, Label171, Label172, Label173, Label174};
    line = 23;
    for (QLabel *label : ethernetLabels)
        lines[line++] = prefix + label->text();

    for (int port = 1; port <= Hub::PortCount; ++port) {
        const int base = 100 + 50 * (port - 1);
        lines[base] = stamp();
        lines[base + 1] = QStringLiteral("Page P%1").arg(port);
        const auto *grid = findChild<QTableWidget *>(QStringLiteral("P%1Stats").arg(port));
        if (!grid)
            continue;
        for (int row = 1; row <= StatsRows && row < grid->rowCount(); ++row)
            lines[base + 1 + row] = GridCell(grid, 0, row) + QStringLiteral(" : ") + GridCell(grid, 1, row);
    }

    lines[310] = QStringLiteral("Created with VorelixView Version: ") +
                 FileVersionString(QStringLiteral("%d.%d.%d.%d"));

    const QString proposed =
        SaveTextFileDialogFileName.isEmpty() ? QStringLiteral("Stats") : SaveTextFileDialogFileName;
    const QString path =
        Dialogs().GetSaveFileName(this, QStringLiteral("Save Statistics"), proposed,
                                  QtFileFilter(QStringLiteral("Text|*.txt")), QStringLiteral("txt"));
    if (path.isEmpty())
        return;
    SaveTextFileDialogFileName = path;
    WriteTextFile(path, lines);
    LogEvent(QStringLiteral("Stats and diagnostic data saved to: ") + QFileInfo(path).absoluteFilePath());
}
