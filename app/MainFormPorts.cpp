// Port settings, link statistics and activity of the four serial ports: their decoders and what the
// port page on view shows of them every second.
#include "MainFormCode.h"

#include "Mbaxp.h"
#include "RadioGroup.h"
#include "TextGrid.h"
#include "Utilities1.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableWidget>
#include <algorithm>

namespace {
// Interface modes run from -4; the item list starts at 0.
constexpr int InterfaceModeOffset = 4;
constexpr int QueueItem = 0;
constexpr int OverwriteItem = 1;

// Registers of the port settings reply, by the window's order of the block.
constexpr short PortSettingRegister[TForm1::PortSettingCount] = {0, 1, 2, 3, 4, 5, 6, 8, 9};

// Registers of the link statistics reply.
constexpr short FramesSentLow = 0;
constexpr short FirstCounter = 2;
constexpr short FramesProcessedLow = 6;
constexpr short FirstMoreCounter = 8;
constexpr short FirstActivity = 40;

// Statistics grid rows of the values that are not single registers in order.
constexpr int FramesSentRow = 1;
constexpr int FirstCounterRow = 2;
constexpr int FramesProcessedRow = 6;
constexpr int FirstMoreCounterRow = 7;

// A refresh rewrites an edit only when its text really changes, so an unchanged value raises no change.
void showNumber(QLineEdit *edit, int value) {
    const QString text = QString::number(value);
    if (edit->text() != text)
        edit->setText(text);
}

void setCell(QTableWidget *grid, int row, quint32 value) {
    SetGridCell(grid, 1, row, QString::number(value));
}
} // namespace

int TForm1::portOnView() const {
    QWidget *const pages[Hub::PortCount] = {Port1, Port2, Port3, Port4};
    for (int port = 1; port <= Hub::PortCount; ++port)
        if (PageControl1->currentWidget() == pages[port - 1])
            return port;
    return 0;
}

void TForm1::DecodePortSettings(int portIndex) {
    const short handle = Hub::PortHandle(Hub::Handle_PortSettings, portIndex + 1);
    // A reply too short for the block fails here, before anything stored changes.
    short settings[PortSettingCount];
    for (int field = 0; field < PortSettingCount; ++field)
        settings[field] = Mbaxp1->Register(handle, PortSettingRegister[field]);
    std::copy(std::begin(settings), std::end(settings), LinkSettings[portIndex]);

    // The page on view keeps what the user sees and edits there; every other page follows the hub.
    HubFill fill(*this);
    const int onView = portOnView();
    for (int port = 1; port <= Hub::PortCount; ++port)
        if (port != onView)
            fillPortControls(port);
}

void TForm1::fillPortControls(int port) {
    const short *const s = LinkSettings[port - 1];
    const PortPageControls &c = PortPages[port - 1];
    showNumber(c.PortNumber, s[PortNumber]);
    showNumber(c.Address, s[PortAddress]);
    showNumber(c.Partners, s[LinkPartners]);
    c.ChannelType->SetItemIndex(s[ChannelType]);
    c.InterfaceMode->SetItemIndex(s[InterfaceMode] + InterfaceModeOffset);
    c.PLCTimeoutAction->SetItemIndex(s[PLCTimeoutAction]);
    c.TransmitMode->SetItemIndex(s[TransmitMode] < 0 ? OverwriteItem : QueueItem);
    c.ReceiveMode->SetItemIndex(s[ReceiveMode] < 0 ? OverwriteItem : QueueItem);
}

void TForm1::DecodeLinkStats(int portIndex) {
    const short handle = Hub::PortHandle(Hub::Handle_LinkStats, portIndex + 1);
    const auto word = [this, handle](short index) {
        return static_cast<quint16>(Mbaxp1->Register(handle, index));
    };
    const auto count32 = [&word](short low) { return word(low) + 65536u * word(low + 1); };

    // Filled aside, so a reply too short for the block leaves the stored counts whole.
    PortLinkStats stats;
    stats.FramesSent = count32(FramesSentLow);
    stats.FramesProcessed = count32(FramesProcessedLow);
    for (short i = 0; i < 4; ++i)
        stats.Counters[i] = word(FirstCounter + i);
    for (short i = 0; i < 24; ++i)
        stats.MoreCounters[i] = word(FirstMoreCounter + i);
    for (short i = 0; i < 32; ++i)
        stats.Activity[i] = word(FirstActivity + i);
    LinkStats[portIndex] = stats;
}

void TForm1::refreshPortPage(int port) {
    const PortPageControls &c = PortPages[port - 1];
    const auto errors = static_cast<quint16>(LinkSettings[port - 1][ConfigErrors]);
    for (int bit = 0; bit < ConfigErrorCount; ++bit)
        c.ConfigErrors[bit]->setChecked(Useful->IsBitOn(errors, bit));
    ShowPortStats(port);
    showPortActivity(port);
}

void TForm1::ShowPortStats(int port) {
    const PortLinkStats &stats = LinkStats[port - 1];
    QTableWidget *const grid = PortPages[port - 1].Stats;
    setCell(grid, FramesSentRow, stats.FramesSent);
    for (int i = 0; i < 4; ++i)
        setCell(grid, FirstCounterRow + i, stats.Counters[i]);
    setCell(grid, FramesProcessedRow, stats.FramesProcessed);
    for (int i = 0; i < 24; ++i)
        setCell(grid, FirstMoreCounterRow + i, stats.MoreCounters[i]);
}

void TForm1::showPortActivity(int port) {
    const PortLinkStats &stats = LinkStats[port - 1];
    QTableWidget *const grid = PortPages[port - 1].Activity;
    for (int i = 0; i < 32; ++i)
        setCell(grid, 1 + i, stats.Activity[i]);
}

int TForm1::InterfaceModeIndex(int port) const {
    return PortPages[port - 1].InterfaceMode->ItemIndex();
}

void TForm1::ShowPortModes() {
    QLabel *const userControlCaptions[Hub::PortCount] = {Label133, Label134, Label135, Label136};
    QLabel *const secondaryRefCaptions[Hub::PortCount] = {Label140, Label141, Label142, Label143};
    if (PortPages[0].InterfaceMode->ItemIndex() < 0) {
        Label133->setText(QStringLiteral("Port1 mode not defined"));
        return;
    }
    for (int port = 1; port <= Hub::PortCount; ++port) {
        const TRadioGroup *modes = PortPages[port - 1].InterfaceMode;
        // A port without a mode keeps its last caption until one arrives.
        if (modes->ItemIndex() < 0)
            continue;
        const QString caption =
            QStringLiteral("Port%1 (").arg(port) + modes->Items().at(modes->ItemIndex()) + QLatin1Char(')');
        userControlCaptions[port - 1]->setText(caption);
        secondaryRefCaptions[port - 1]->setText(caption);
    }
}
