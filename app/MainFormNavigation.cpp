// Page changes and the reads they bring, the port names on the tabs, the version and MAC address to the
// clipboard and the web link on "About". The controls of the file operations are built here too.
#include "MainFormCode.h"

#include "Dialogs.h"
#include "FormWidgets.h"
#include "IniFile.h"
#include "Mbaxp.h"
#include "SystemActions.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QClipboard>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <utility>

namespace {
const QString WebAddress = QStringLiteral("https://example.org/");
constexpr int PortNameLength = 20;
constexpr int FirstPortPage = 3;
// The unit name's update rate when the status page defines it; fired once, so it has no effect.
constexpr int UnitNameReadRate = 600000;

// The layout that holds a widget directly, searched from a page's own layout down.
QBoxLayout *boxHolding(QLayout *layout, QWidget *widget) {
    if (!layout)
        return nullptr;
    if (auto *box = qobject_cast<QBoxLayout *>(layout); box && box->indexOf(widget) >= 0)
        return box;
    for (int i = 0; i < layout->count(); ++i)
        if (QBoxLayout *found = boxHolding(layout->itemAt(i)->layout(), widget))
            return found;
    return nullptr;
}

// The picture of the "About" page: the unit's face, drawn rather than shipped.
QPixmap aboutPicture() {
    QPixmap picture(220, 90);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0, 0, 128));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(2, 2, 216, 86), 10, 10);
    painter.setPen(Qt::white);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(28);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRectF(0, 8, 220, 44), Qt::AlignCenter, QStringLiteral("VORELIX"));
    // The four ports and the network socket along the bottom edge.
    for (int i = 0; i < 5; ++i) {
        painter.setBrush(i == 4 ? QColor(255, 200, 0) : QColor(0, 200, 0));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QRectF(40 + i * 30, 60, 12, 12));
    }
    return picture;
}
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
        form.Guarded([this, button] { form.PageControl1MouseDown(button); });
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
            Guarded([this] { PageControl1Change(); });
    });
    connect(PageControl2, &QTabWidget::currentChanged, this, [this] {
        if (programPageChange == 0)
            Guarded([this] { PageControl2Change(); });
    });

    // ---- version and MAC address ----
    for (QLabel *label : {Label8, Label48}) {
        label->setCursor(Qt::PointingHandCursor);
        label->setToolTip(QStringLiteral("Click to copy"));
    }
    Label8->installEventFilter(new ClickWatcher(Label8, [this] { Guarded([this] { Label8Click(); }); }));
    Label48->installEventFilter(new ClickWatcher(Label48, [this] { Guarded([this] { Label48Click(); }); }));

    // ---- the web link on "About" ----
    const QString visit = QStringLiteral("Click to visit our web site");
    Image1 = MakeLabel(TabSheet6, QStringLiteral("Image1"), QString());
    Image1->setPixmap(aboutPicture());
    Label52 = MakeLabel(TabSheet6, QStringLiteral("Label52"), WebAddress);
    QFont linkFont = Label52->font();
    linkFont.setUnderline(true);
    Label52->setFont(linkFont);
    SetFontColor(Label52, QColor(0, 0, 255));
    for (QLabel *link : {Image1, Label52}) {
        link->setCursor(Qt::PointingHandCursor);
        link->setToolTip(visit);
        link->installEventFilter(new ClickWatcher(link, [this] { Guarded([this] { Label52Click(); }); }));
    }
    if (QBoxLayout *about = boxHolding(TabSheet6->layout(), Label85)) {
        const int at = about->indexOf(Label85) + 1;
        about->insertWidget(at, Image1, 0, Qt::AlignLeft);
        about->insertWidget(at + 1, Label52, 0, Qt::AlignLeft);
    }

    // ---- "Store Data" on the status page ----
    PopupMenu1 = new QMenu(TabSheet8);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    StoreData1 = PopupMenu1->addAction(QStringLiteral("Store Data"));
    StoreData1->setObjectName(QStringLiteral("StoreData1"));
    TabSheet8->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(TabSheet8, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupMenu1->exec(TabSheet8->mapToGlobal(pos)); });
    connect(StoreData1, &QAction::triggered, this, handler(&TForm1::StoreData1Click));

    // ---- settings file and spreadsheet on "Modbus and related" ----
    auto *files = MakeGroup(TabSheet7, QStringLiteral("GroupBoxFiles"), QStringLiteral("Settings File"));
    auto *filesGrid = new QGridLayout(files);
    auto note = [files](const QString &name, const QString &text) {
        QLabel *label = MakeLabel(files, name, text);
        SetFontColor(label, ReadableOn(QColor(128, 128, 128), label->palette().color(QPalette::Window)));
        return label;
    };
    Button40 = MakeButton(files, QStringLiteral("Button40"), QStringLiteral("Save"));
    Button39 = MakeButton(files, QStringLiteral("Button39"), QStringLiteral("Load"));
    Button41 = MakeButton(files, QStringLiteral("Button41"), QStringLiteral("To Excel"));
    Button41->setToolTip(QStringLiteral("Fill the settings sheet and open it in the spreadsheet program"));
    Label163 = MakeLabel(files, QStringLiteral("Label163"), QStringLiteral("Progress:"));
    Label162 = MakeLabel(files, QStringLiteral("Label162"), QStringLiteral("Progress:"));
    // Hidden until first used; their place stays, so nothing moves when they appear.
    for (QLabel *progress : {Label162, Label163}) {
        QSizePolicy keep = progress->sizePolicy();
        keep.setRetainSizeWhenHidden(true);
        progress->setSizePolicy(keep);
        progress->setVisible(false);
    }
    filesGrid->addWidget(Button40, 0, 0);
    filesGrid->addWidget(Label163, 0, 1);
    filesGrid->addWidget(note(QStringLiteral("Label160"), QStringLiteral("Save Settings to file")), 1, 0, 1,
                         2);
    filesGrid->addWidget(Button39, 2, 0);
    filesGrid->addWidget(Label162, 2, 1);
    filesGrid->addWidget(
        note(QStringLiteral("Label159"), QStringLiteral("Load from file into attached Carrowin")), 3, 0, 1,
        2);
    filesGrid->addWidget(Button41, 4, 0);
    filesGrid->setColumnStretch(1, 1);
    if (QBoxLayout *column = boxHolding(TabSheet7->layout(), AllowConfig->parentWidget()))
        column->insertWidget(column->indexOf(AllowConfig->parentWidget()) + 1, files);
    else if (TabSheet7->layout())
        TabSheet7->layout()->addWidget(files);
    connect(Button40, &QPushButton::clicked, this, handler(&TForm1::Button40Click));
    connect(Button39, &QPushButton::clicked, this, handler(&TForm1::Button39Click));
    connect(Button41, &QPushButton::clicked, this, handler(&TForm1::Button41Click));
    // The broadcast-table replies that fill the grid also complete a settings file being saved; the
    // broadcast "Read", or a table that cannot be read, ends such a save unsaved.
    SaveBroadcastTable = [this](int port, const QList<short> &table) {
        StoreBroadcastTableInSettingsFile(port, table);
    };
    EndBroadcastSave = [this] {
        abandonSettingsSave(
            QStringLiteral("\"Read\" asked for the broadcast tables before the save had them all"),
            QStringLiteral("ended by Read"));
    };
    BroadcastTableNotRead = [this](int port, const QString &error) { SettingsFileTableNotRead(port, error); };
}

void TForm1::SelectPage(QTabWidget *pages, QWidget *page) {
    const ProgramPageChange own(*this);
    pages->setCurrentWidget(page);
}

void TForm1::PageControl1Change() {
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
