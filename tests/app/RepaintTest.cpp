// What the window repaints while the poll runs: only what changed, never a whole page or the window.
#include "FormFixture.h"

#include "FramePainting.h"
#include "FrontPanel.h"
#include "ILLed.h"
#include "Mbaxp.h"
#include "SteadyTabs.h"
#include "VorelixApplication.h"

#include <QApplication>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QProcess>
#include <QProxyStyle>
#include <QScreen>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <optional>

// The variable as the test program found it, before its application object was made.
extern const std::optional<QByteArray> DisplayVariableAtStart;

namespace {

// Counts the paint and layout requests of every widget, and keeps the regions painted of one.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QObject *regionOf = nullptr) : regionOf(regionOf) { qApp->installEventFilter(this); }
    ~PaintWatch() override { qApp->removeEventFilter(this); }

    int paintsOf(const QObject *widget) const { return paints.value(widget); }
    int layoutRequestsOf(const QObject *widget) const { return layoutRequests.value(widget); }
    QRegion painted;

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint) {
            ++paints[watched];
            if (watched == regionOf)
                painted += static_cast<QPaintEvent *>(event)->region();
        } else if (event->type() == QEvent::LayoutRequest) {
            ++layoutRequests[watched];
        }
        return false;
    }

private:
    QObject *regionOf;
    QHash<const QObject *, int> paints;
    QHash<const QObject *, int> layoutRequests;
};

// Counts how often the style draws a group box's frame and a tab widget's page frame.
class CountingStyle : public QProxyStyle {
public:
    CountingStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    mutable int groupBoxes = 0, tabFrames = 0;

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget) const override {
        groupBoxes += control == CC_GroupBox;
        QProxyStyle::drawComplexControl(control, option, painter, widget);
    }
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override {
        tabFrames += element == PE_FrameTabWidget;
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
};

// A page whose size the tab widget may ask for; it counts how often it is asked.
class MeasuredPage : public QWidget {
public:
    mutable int asked = 0;
    QSize sizeHint() const override {
        ++asked;
        return {200, 100};
    }
    QSize minimumSizeHint() const override {
        ++asked;
        return {100, 50};
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int) const override {
        ++asked;
        return 100;
    }
};

// What the window shows, as the platform holds it, and how far it is from another picture.
QImage Shown(QWidget &window) {
    return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}
int LargestDifference(const QImage &a, const QImage &b) {
    if (a.size() != b.size())
        return 256;
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q))});
        }
    return largest;
}

int Area(const QRegion &region) {
    int area = 0;
    for (const QRect &rect : region)
        area += rect.width() * rect.height();
    return area;
}

void Idle(int ms) {
    WaitFor([] { return false; }, ms);
}

// A window whose label of a fixed size sits in a group box on a tab page, as the live values do.
template <typename Label> struct LabelInFrames {
    QWidget window;
    QTabWidget *tabs = new QTabWidget;
    QGroupBox *box = new QGroupBox(QStringLiteral("Link"));
    Label *value = new Label;
    explicit LabelInFrames(QSize size) {
        (new QVBoxLayout(&window))->addWidget(tabs);
        auto *page = new QWidget;
        (new QVBoxLayout(page))->addWidget(box);
        value->setFixedSize(size);
        (new QVBoxLayout(box))->addWidget(value);
        tabs->addTab(page, QStringLiteral("Page"));
        window.resize(300, 200);
    }
};

// A label that counts its own paintings.
class CountingLabel : public QLabel {
public:
    int painted = 0;

protected:
    void paintEvent(QPaintEvent *event) override {
        ++painted;
        QLabel::paintEvent(event);
    }
};

} // namespace

class RepaintTest : public FormFixture {};

// The poll changes labels on every page once a second and the link time ten times a second; none of that
// may lay out and repaint a whole page, and a queue that fills and drains between two looks at it leaves
// the status strip alone.
TEST_F(RepaintTest, ThePollRepaintsNoWholePageAndNoStatusStrip) {
    HubSimProcess sim({"--tcp", "0"});
    ASSERT_TRUE(sim.Start()) << sim.Output();
    const quint16 port = sim.TcpPort();
    WriteDataFile("Settings.ini", "[TForm1]\r\n" + LoopbackUnitSettings(port));
    TForm1 &form = StartForm();
    form.Now = [] { return QDateTime::currentDateTime(); };
    form.show();
    form.Timer3->start();
    form.Timer2->start();
    int results = 0;
    QObject::connect(form.Mbaxp1, &TMbaxp::ResultOk, &form, [&](short) { ++results; });
    ASSERT_TRUE(WaitFor([&] { return results > 20; }, 15000));

    for (int page = 0; page < form.PageControl1->count(); ++page) {
        SCOPED_TRACE(form.PageControl1->tabText(page).toStdString());
        form.PageControl1->setCurrentIndex(page);
        Idle(1200);
        const int before = results;
        PaintWatch watch(form.PageControl1);
        Idle(2200);
        EXPECT_GE(results - before, 17) << "the poll went on";
        // What changed is a few labels and lamps: together a small part of the page.
        const QSize size = form.PageControl1->size();
        EXPECT_LT(Area(watch.painted), size.width() * size.height() / 8);
        EXPECT_EQ(watch.paintsOf(form.Mbaxp1), 0);
    }
}

// The network lamp blinks: on each dark step of its pattern it is set grey and nothing more, so it is
// repainted only on the steps where its colour changes.
TEST_F(RepaintTest, ABlinkingLampIsRepaintedOnlyWhenItsColourChanges) {
    TForm1 &form = StartForm();
    form.PageControl1->setCurrentWidget(form.TabSheet8);
    form.show();
    Idle(200);
    form.LastCommsRec = clock;
    form.NetLED = TLED{0, 0, 1, 2}; // green, blinking twice a cycle

    PaintWatch watch;
    int changes = 0;
    for (int tick = 0; tick < 40; ++tick) {
        const QColor colour = form.Net_LED->Color();
        const bool lit = form.Net_LED->Value();
        form.Timer2Timer();
        changes += form.Net_LED->Color() != colour || form.Net_LED->Value() != lit;
        Idle(20);
    }
    EXPECT_GE(changes, 8);
    EXPECT_EQ(watch.paintsOf(form.Net_LED), changes);
}

// A count or the clock that changes repaints its label alone: the label keeps room for the widest text it
// can show, so the layouts around it are never asked for new room. The pages need not be on view: a
// label asks its group's layout whether shown or not.
TEST_F(RepaintTest, LiveValuesAskNoLayoutForRoom) {
    TForm1 &form = StartForm();
    form.show();
    Idle(200);
    const auto show = [&form](quint16 count, quint16 second) {
        form.Mbaxp1->InjectResultOk(Hub::Handle_Statistics, QVector<quint16>(Hub::Qty_StatisticsFw23, count));
        form.Mbaxp1->InjectResultOk(Hub::Handle_HubTime, {28, 12, 88, 23, 58, second});
        Idle(30);
    };
    PaintWatch watch;
    for (quint16 count : {1, 22, 333, 4444})
        show(count, count % 60);
    for (const char *group : {"GroupBoxCounters", "GroupBox28", "GroupBox29", "GroupBoxClock"}) {
        auto *box = form.findChild<QGroupBox *>(QString::fromLatin1(group));
        ASSERT_TRUE(box) << group;
        EXPECT_EQ(watch.layoutRequestsOf(box), 0) << group;
    }

    // The widest values fit.
    show(65535, 58);
    QList<QLabel *> live{form.Label1};
    for (QLabel *label : form.findChildren<QLabel *>())
        if (label->text().endsWith(QStringLiteral(" 65535")))
            live << label;
    EXPECT_EQ(live.size(), 1 + 8 + 13);
    for (QLabel *label : live)
        EXPECT_LE(label->sizeHint().width(), label->width()) << label->objectName().toStdString();
}

// The link time's caption says "Milliseconds" or "Seconds" as the time since the last reply passes a
// second, which a late tick makes it do now and then: the caption keeps the room of its longer wording, so
// the page around it is neither laid out nor repainted.
TEST_F(RepaintTest, TheLinkTimeCaptionChangesItsWordingWithoutLayingOutThePage) {
    TForm1 &form = StartForm();
    form.PageControl1->setCurrentWidget(form.TabSheet7);
    form.show();
    Idle(200);

    PaintWatch watch(form.PageControl1);
    for (int ms : {500, 1500, 400, 2500, 999, 1000}) {
        form.LastCommsRec = clock.addMSecs(-ms);
        form.Timer2Timer();
        Idle(30);
    }
    EXPECT_EQ(form.Label89->text(), "Seconds since last message");
    for (QObject *box = form.Label89->parent(); box; box = box->parent())
        EXPECT_EQ(watch.layoutRequestsOf(box), 0) << box->objectName().toStdString();
    EXPECT_LE(form.Label89->sizeHint().width(), form.Label89->width());
    const QSize size = form.PageControl1->size();
    EXPECT_LT(Area(watch.painted), size.width() * size.height() / 8);
}

// A lamp that changes colour repaints itself alone: it paints the drawing behind it itself, so neither
// the panel nor anything behind the panel is painted again.
TEST(FrontPanelRepaintTest, ALampChangeRepaintsOnlyTheLamp) {
    QWidget window;
    auto *panel = new FrontPanel(&window);
    auto *lamp = new TILLed;
    panel->attach(lamp, FrontPanel::Lamp::Port2);
    window.show();
    Idle(100);

    PaintWatch watch;
    lamp->SetColor(Qt::red);
    Idle(100);
    EXPECT_EQ(watch.paintsOf(lamp), 1);
    EXPECT_EQ(watch.paintsOf(panel), 0);
    EXPECT_EQ(watch.paintsOf(&window), 0);

    lamp->SetColor(Qt::red);
    lamp->SetValue(lamp->Value());
    Idle(100);
    EXPECT_EQ(watch.paintsOf(lamp), 1) << "an unchanged lamp is not repainted";
}

// Painted alone, a lamp shows the panel's drawing at its corners, where the round lamp leaves it bare.
TEST(FrontPanelRepaintTest, ALampShowsTheDrawingBehindItsCorners) {
    FrontPanel bare;
    QImage drawing(bare.size(), QImage::Format_ARGB32_Premultiplied);
    bare.render(&drawing);

    FrontPanel panel;
    auto *lamp = new TILLed;
    panel.attach(lamp, FrontPanel::Lamp::Network);
    QImage alone(lamp->size(), QImage::Format_ARGB32_Premultiplied);
    alone.fill(Qt::magenta);
    lamp->render(&alone, QPoint(), QRegion(), QWidget::RenderFlags());

    const QRect place = FrontPanel::lampRect(FrontPanel::Lamp::Network);
    EXPECT_EQ(alone.pixel(0, 0), drawing.pixel(place.topLeft()));
    EXPECT_EQ(alone.pixel(place.width() - 1, place.height() - 1), drawing.pixel(place.bottomRight()));
}

// A group box and a tab widget draw their frames when shown; while a label inside them changes, the
// label's place is copied from pictures of the frames, which look as the frames drawn in full do. A
// frame that changes (here the caption) is drawn again.
TEST(FramePaintingTest, FramesAreNotDrawnAgainWhileALabelInThemChanges) {
    CountingStyle style;
    LabelInFrames<QLabel> shown({80, 20});
    QWidget &window = shown.window;
    QLabel *const value = shown.value;
    shown.tabs->setStyle(&style);
    shown.box->setStyle(&style);
    KeepFramePaintings(&window);
    window.show();
    Idle(100);

    int count = 0;
    const auto change = [&](int times) {
        for (int i = 0; i < times; ++i) {
            value->setText(QString::number(++count));
            Idle(20);
        }
    };
    change(3);
    int boxes = style.groupBoxes, frames = style.tabFrames;
    change(10);
    EXPECT_EQ(style.groupBoxes, boxes);
    EXPECT_EQ(style.tabFrames, frames);
    QImage copied = Shown(window);
    window.repaint();
    EXPECT_LE(LargestDifference(copied, Shown(window)), 2);

    boxes = style.groupBoxes;
    shown.box->setTitle(QStringLiteral("Other counters"));
    change(3);
    EXPECT_GT(style.groupBoxes, boxes) << "the frame is drawn again with the new caption";
    copied = Shown(window);
    window.repaint();
    EXPECT_LE(LargestDifference(copied, Shown(window)), 2);
}

// A label that changes on one page does not make the tab widget measure its other pages; a page that
// needs more room still gets it.
TEST(SteadyTabsTest, OnlyThePageOnViewIsMeasured) {
    QWidget window;
    auto *tabs = new QTabWidget;
    (new QVBoxLayout(&window))->addWidget(tabs);
    auto *page = new QWidget;
    auto *value = new QLabel(QStringLiteral("100"));
    (new QVBoxLayout(page))->addWidget(value);
    auto *other = new MeasuredPage;
    tabs->addTab(page, QStringLiteral("Values"));
    tabs->addTab(other, QStringLiteral("Other"));
    KeepTabsSteady(&window);
    window.show();
    Idle(100);

    const int asked = other->asked;
    for (int count = 101; count < 110; ++count) {
        value->setText(QString::number(count));
        Idle(20);
    }
    EXPECT_EQ(other->asked, asked);

    value->setText(QString(60, QLatin1Char('W')));
    Idle(100);
    EXPECT_GE(window.minimumWidth(), value->sizeHint().width());
}

// A label painted alone: once the picture of what lies behind it is taken, its changes repaint neither
// its group box nor the tab widget nor the window, and it looks as the same label painted with all of
// them does; so it does after what lies behind changes (here the group box is disabled).
TEST(FramePaintingTest, ALiveLabelIsRepaintedAlone) {
    LabelInFrames<QLabel> alone({80, 20}), plain({80, 20});
    PaintAlone(alone.value);
    alone.window.show();
    plain.window.show();
    Idle(100);

    int count = 0;
    const auto change = [&](int times) {
        for (int i = 0; i < times; ++i) {
            ++count;
            alone.value->setText(QString::number(count));
            plain.value->setText(QString::number(count));
            Idle(20);
        }
    };
    change(2);
    PaintWatch watch;
    change(5);
    EXPECT_EQ(watch.paintsOf(alone.value), 5);
    EXPECT_EQ(watch.paintsOf(alone.box), 0);
    EXPECT_EQ(watch.paintsOf(alone.tabs), 0);
    EXPECT_EQ(watch.paintsOf(&alone.window), 0);
    EXPECT_LE(LargestDifference(Shown(alone.window), Shown(plain.window)), 2);

    alone.box->setEnabled(false);
    plain.box->setEnabled(false);
    Idle(20);
    change(3);
    EXPECT_LE(LargestDifference(Shown(alone.window), Shown(plain.window)), 2);
}

// A number painted alone: its digits come from glyphs shaped once, and the label's own painting, which
// shapes its text on every change, is left out. A text other than digits, or a setting the digits do not
// cover, is left to the label. Either way it looks as a plain label with the same text and settings.
TEST(FramePaintingTest, ANumberLooksAsTheLabelItselfDrawsIt) {
    LabelInFrames<CountingLabel> alone({120, 31}), plain({120, 31});
    PaintNumberAlone(alone.value);
    alone.window.show();
    plain.window.show();
    Idle(100);

    const auto asIs = [](QLabel *) {};
    const auto larger = [](QLabel *label) {
        QFont font = label->font();
        font.setPointSize(font.pointSize() + 5);
        font.setBold(true);
        label->setFont(font);
    };
    struct Case {
        const char *text;
        std::function<void(QLabel *)> set;
        bool byTheLabel;
    };
    const Case cases[] = {
        {"0", asIs, false},
        {"7", asIs, false},
        {"98", asIs, false},
        {"1011", asIs, false},
        {"2345678", asIs, false},
        {"415", [](QLabel *label) { label->setAlignment(Qt::AlignLeft | Qt::AlignTop); }, false},
        {"415", [](QLabel *label) { label->setAlignment(Qt::AlignLeft | Qt::AlignBottom); }, false},
        {"90817", larger, false},
        {"-12", asIs, true},
        {"12 s", asIs, true},
        {"", asIs, true},
        {"415", [](QLabel *label) { label->setAlignment(Qt::AlignRight | Qt::AlignVCenter); }, true},
        {"415", [](QLabel *label) { label->setEnabled(false); }, true},
        {"415", [](QLabel *label) { label->setMargin(3); }, true},
        {"123456789012345678", asIs, true}, // wider than the label, which clips it
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        for (QLabel *label : {static_cast<QLabel *>(alone.value), static_cast<QLabel *>(plain.value)}) {
            label->setFont(QFont());
            label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            label->setEnabled(true);
            label->setMargin(0);
            c.set(label);
            label->setText(QStringLiteral("1"));
        }
        // A changed setting may let the picture behind go; the label paints itself once meanwhile.
        Idle(30);
        alone.value->painted = 0;
        alone.value->setText(QString::fromLatin1(c.text));
        plain.value->setText(QString::fromLatin1(c.text));
        Idle(30);
        EXPECT_EQ(alone.value->painted > 0, c.byTheLabel);
        EXPECT_LE(LargestDifference(Shown(alone.window), Shown(plain.window)), 2);
    }
}

// A count that changes on the status page or on the Modbus page repaints its own label and nothing
// behind it: neither its group, nor the page, nor the window.
TEST_F(RepaintTest, ACountChangeRepaintsItsLabelAlone) {
    TForm1 &form = StartForm();
    form.show();
    quint16 count = 0;
    const auto next = [&] {
        ++count;
        form.Mbaxp1->InjectResultOk(Hub::Handle_Statistics, QVector<quint16>(Hub::Qty_StatisticsFw23, count));
        Idle(30);
    };
    struct Case {
        QWidget *page;
        QLabel *counter;
        const char *group;
    };
    const Case cases[] = {{form.TabSheet8, form.Label12, "GroupBoxCounters"},
                          {form.TabSheet7, form.Label167, "GroupBox28"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.group);
        form.PageControl1->setCurrentWidget(c.page);
        Idle(100);
        next();
        next();
        PaintWatch watch;
        next();
        EXPECT_GE(watch.paintsOf(c.counter), 1);
        EXPECT_EQ(watch.paintsOf(form.findChild<QGroupBox *>(QString::fromLatin1(c.group))), 0);
        EXPECT_EQ(watch.paintsOf(c.page), 0);
        EXPECT_EQ(watch.paintsOf(&form), 0);
    }
}

// On an X server a repaint of the same spot waits for a round trip while the window's pixels travel
// through shared memory; the program sends them with each request instead, unless the user said otherwise.
TEST(DisplayEnvironmentTest, PixelsGoWithEachRequestUnlessTheEnvironmentAlreadySays) {
    const char *const variable = VorelixApplication::NoSharedPixelsVariable;
    const bool wasSet = qEnvironmentVariableIsSet(variable);
    const QByteArray before = qgetenv(variable);
    const struct {
        std::optional<QByteArray> given;
        bool setsIt;
        QByteArray expected;
    } cases[] = {
        {std::nullopt, true, "1"},
        {QByteArray("0"), false, "0"},
        {QByteArray(""), false, ""},
    };
    for (const auto &c : cases) {
        const char *const name = c.given ? c.given->constData() : "unset";
        if (c.given)
            qputenv(variable, *c.given);
        else
            qunsetenv(variable);
        EXPECT_EQ(VorelixApplication::PrepareDisplayEnvironment(), c.setsIt) << name;
        EXPECT_TRUE(qEnvironmentVariableIsSet(variable)) << name;
        EXPECT_EQ(qgetenv(variable), c.expected) << name;
    }
    if (wasSet)
        qputenv(variable, before);
    else
        qunsetenv(variable);
}

// Set only for the connection to the display: what the user opens from the program (the desktop's opener,
// a spreadsheet) starts with the environment the program was given.
TEST(DisplayEnvironmentTest, ProgramsStartedLaterDoNotInheritIt) {
    QProcess child;
    child.start(
        QStringLiteral("sh"),
        {QStringLiteral("-c"),
         QStringLiteral("printf %s \"${%1-unset}\"").arg(VorelixApplication::NoSharedPixelsVariable)});
    ASSERT_TRUE(child.waitForFinished(10000));
    EXPECT_EQ(child.readAllStandardOutput(), DisplayVariableAtStart.value_or("unset"));
}
