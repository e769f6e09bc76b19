// Page changes and the reads they bring, the port names on the tabs, the version and MAC address to the
// clipboard, the web link on "About", "Store Data" on the status page and the settings file's part in the
// broadcast-table replies.
#include "MainFormCode.h"

#include "Dialogs.h"
#include "IniFile.h"
#include "Mbaxp.h"
#include "SystemActions.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QTabBar>
#include <QTabWidget>
#include <utility>

namespace {
constexpr int PortNameLength = 20;
constexpr int FirstPortPage = 3;
// The unit name's update rate when the status page defines it; fired once, so it has no effect.
constexpr int UnitNameReadRate = 600000;
} // namespace

// Passes a press on the main tab strip (the tabs and the strip beside them) to the rename.
class TabStripPressWatcher : public QObject {
public:
    explicit TabStripPressWatcher(TForm1 &form) : QObject(&form), form(form) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::MouseButtonPress || !onMainTabStrip(watched, event))
            return false;
        const Qt::MouseButton button = static_cast<QMouseEvent *>(event)->button();
        form.Guarded(&TForm1::PageControl1MouseDown, button);
        // The bar takes only the left button; any other press it would pass on to the page control,
        // which would bring it here a second time.
        return watched == form.PageControl1->tabBar() && button != Qt::LeftButton;
    }

private:
    bool onMainTabStrip(QObject *watched, QEvent *event) const {
        const QTabBar *bar = form.PageControl1->tabBar();
        if (watched == bar)
            return true;
        // The strip beside the tabs belongs to the page control itself.
        const QPoint at = static_cast<QMouseEvent *>(event)->position().toPoint();
        return watched == form.PageControl1 && at.y() <= bar->geometry().bottom();
    }

    TForm1 &form;
};

namespace {
// Clicks on a label that is not a ClickableLabel.
class ClickWatcher : public QObject {
public:
    ClickWatcher(QObject *parent, std::function<void()> onClick)
        : QObject(parent), onClick(std::move(onClick)) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            onClick();
        return false;
    }

private:
    std::function<void()> onClick;
};
} // namespace

void TForm1::buildFilesAndNavigation() {
    // ---- page changes and the rename ----
    auto *pressWatcher = new TabStripPressWatcher(*this);
    PageControl1->installEventFilter(pressWatcher);
    PageControl1->tabBar()->installEventFilter(pressWatcher);
    // Whoever brings a page up (mouse, keyboard, a screen reader) is the user, unless the program is
    // selecting it itself.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] {
        if (programPageChange == 0)
            Guarded(&TForm1::PageControl1Change);
    });
    connect(PageControl2, &QTabWidget::currentChanged, this, [this] {
        if (programPageChange == 0)
            Guarded(&TForm1::PageControl2Change);
    });

    // ---- version and MAC address ----
    for (QLabel *label : {Label8, Label48}) {
        label->setCursor(Qt::PointingHandCursor);
        label->setToolTip(QStringLiteral("Click to copy"));
    }
    Label8->installEventFilter(new ClickWatcher(Label8, [this] { Guarded(&TForm1::Label8Click); }));
    Label48->installEventFilter(new ClickWatcher(Label48, [this] { Guarded(&TForm1::Label48Click); }));

    // ---- the web link on "About" ----
    for (QLabel *link : {Image1, Label52}) {
        link->setCursor(Qt::PointingHandCursor);
        link->setToolTip(QStringLiteral("Click to visit our web site"));
        link->installEventFilter(new ClickWatcher(link, [this] { Guarded(&TForm1::Label52Click); }));
    }

    // ---- "Store Data" on the status page ----
    PopupMenu1 = new QMenu(TabSheet8);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    StoreData1 = PopupMenu1->addAction(QStringLiteral("Store Data"));
    StoreData1->setObjectName(QStringLiteral("StoreData1"));
    TabSheet8->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(TabSheet8, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupMenu1->exec(TabSheet8->mapToGlobal(pos)); });
    connect(StoreData1, &QAction::triggered, this, [this] { Guarded(&TForm1::StoreData1Click); });

    // The broadcast-table replies that fill the grid also complete a settings file being saved; the
    // broadcast "Read", or a table that cannot be read, ends such a save unsaved.
    SaveBroadcastTable = [this](int portIndex, const QList<short> &table) {
        StoreBroadcastTableInSettingsFile(portIndex, table);
    };
    EndBroadcastSave = [this] {
        abandonSettingsSave(
            QStringLiteral("\"Read\" asked for the broadcast tables before the save had them all"),
            QStringLiteral("ended by Read"));
    };
    BroadcastTableNotRead = [this](int portIndex, const QString &error) {
        SettingsFileTableNotRead(portIndex, error);
    };
}

void TForm1::SelectPage(QTabWidget *pages, QWidget *page) {
    const ProgramPageChange own(*this);
    pages->setCurrentWidget(page);
}

void TForm1::PageControl1Change() {
    // A page brought up refreshes itself: its reads are the program's own, as the poll's are, and a dead
    // link does not add lines for every page the user looks at.
    const QScopedValueRollback<bool> refreshing(firingOnItsOwn, true);
    ReadPortSettings();
    QWidget *const page = PageControl1->currentWidget();
    if (page == TabSheet8) {
        Mbaxp1->ReadHoldingRegisters(Hub::Handle_UnitName, Hub::UnitHub, Hub::Addr_UnitName,
                                     Hub::Qty_UnitName, UnitNameReadRate);
        Mbaxp1->UpdateOnce(Hub::Handle_UnitName);
    }
    if (page == TSAllocations) {
        ReadSecondaryRefs();
        StartUserControlRead();
    }
    SettingRange = false;
    ShowPortModes();
}

void TForm1::PageControl2Change() {
    const QScopedValueRollback<bool> refreshing(firingOnItsOwn, true);
    QWidget *const subPage = PageControl2->currentWidget();
    if (subPage == BroadCastControls)
        ReadSecondaryRefs();
    if (subPage == UserControl)
        StartUserControlRead();
    ShowPortModes();
}

void TForm1::PageControl1MouseDown(Qt::MouseButton button) {
    const int position = PageControl1->currentIndex();
    if (button != Qt::RightButton || position < FirstPortPage || position >= FirstPortPage + Hub::PortCount)
        return;
    const int port = position - FirstPortPage + 1;
    QWidget *const pages[Hub::PortCount] = {Port1, Port2, Port3, Port4};
    QWidget *const page = pages[port - 1];
    QString name = PageControl1->tabText(PageControl1->indexOf(page));
    // A cancelled box leaves the proposed text, which is the name as it was.
    Dialogs().InputQuery(this, QStringLiteral("EnterDescription"),
                         QStringLiteral("What do you want the port to be called?"), name);
    name = name.left(PortNameLength);
    PortTabDesc[port] = name;
    PageControl1->setTabText(PageControl1->indexOf(page), name);
    // All four, also those the store already holds: the file may have been edited since it was read.
    for (int n = 1; n <= Hub::PortCount; ++n)
        OvcIniFileStore1->RewriteString(QStringLiteral("Port Descriptions"), QStringLiteral("Port %1").arg(n),
                                        PortTabDesc[n]);
    OvcIniFileStore1->Flush();
}

void TForm1::Label8Click() {
    QApplication::clipboard()->setText(Label8->text());
}

void TForm1::Label48Click() {
    QApplication::clipboard()->setText(Label48->text());
}

void TForm1::Label52Click() {
    // The shell's answer is not reported: a browser that does not open shows itself.
    SystemActions::Current().OpenWithDefaultApplication(QUrl(Label52->text()));
}
