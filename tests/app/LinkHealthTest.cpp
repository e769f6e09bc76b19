// Link health and the front-panel LED mirror, stepped one 100 ms tick at a time with the test's clock.
#include "FormFixture.h"

#include "FormWidgets.h"
#include "ILLed.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTabWidget>

#include <limits>

namespace {
const QColor Green(0, 255, 0, 255);
const QColor Yellow(255, 255, 0, 255);
const QColor Red(255, 0, 0, 255);
const QColor Grey(128, 128, 128, 255);

// One character per tick: G green, Y yellow, R red, - grey.
char colourCode(const QColor &colour) {
    if (colour == Green)
        return 'G';
    if (colour == Yellow)
        return 'Y';
    if (colour == Red)
        return 'R';
    if (colour == Grey)
        return '-';
    return '?';
}
} // namespace

class LinkHealthTest : public FormFixture {
protected:
    TForm1 &Start() {
        StartForm();
        return *form;
    }

    void Tick(int count = 1) {
        for (int i = 0; i < count; ++i)
            form->Timer2Timer();
    }

    // The last good reply came this long before the clock's time.
    void LastReplyAgo(qint64 ms) { form->LastCommsRec = clock.addMSecs(-ms); }

    // The colours a lamp shows over the next ticks; every tick must leave it lit.
    QString Pattern(TILLed *lamp, int ticks) {
        QString seen;
        for (int i = 0; i < ticks; ++i) {
            Tick();
            EXPECT_TRUE(lamp->Value()) << "tick " << i;
            seen += QLatin1Char(colourCode(lamp->Color()));
        }
        return seen;
    }
};

TEST_F(LinkHealthTest, ElapsedTimeIsShownInMillisecondsUpToASecondAndJudgesTheLink) {
    TForm1 &form = Start();
    struct Case {
        qint64 ago;
        QString kind, number;
        bool healthy;
    };
    const QString ms = "Milliseconds since last message", s = "Seconds since last message";
    const Case cases[] = {
        {0, ms, "0", true},    {999, ms, "999", true}, {1000, s, "1", true},          {9998, s, "9", true},
        {9999, s, "9", false}, {-1500, s, "1", true},  {3'600'000, s, "3600", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ago);
        LastReplyAgo(c.ago);
        Tick();
        EXPECT_EQ(form.Label89->text(), c.kind);
        EXPECT_EQ(form.Label90->text(), c.number);
        EXPECT_EQ(form.CommsDandy, c.healthy);
    }
}

TEST_F(LinkHealthTest, BeforeTheFirstReplyTheLinkIsLostAndEveryLampIsGrey) {
    TForm1 &form = Start();
    Tick();

    // The zero time stamp lies over a century back: seconds well past the 32-bit range of milliseconds.
    EXPECT_EQ(form.Label89->text(), "Seconds since last message");
    EXPECT_GT(form.Label90->text().toLongLong(), 3'900'000'000LL);
    EXPECT_FALSE(form.CommsDandy);
    EXPECT_FALSE(form.Label88->isHidden());
    EXPECT_EQ(form.Label88->text(), "Communications error - check Vorelix");
    for (TILLed *lamp : {form.ILLed2, form.ILLed3, form.ILLed4, form.ILLed5, form.ILLed6, form.Net_LED}) {
        EXPECT_TRUE(lamp->Value());
        EXPECT_EQ(lamp->Color(), Grey);
    }
}

// The count is whole seconds of a 64-bit count of milliseconds: up to 16 digits. The label, as the page
// lays it out, shows every count whole: the one before the first reply, at the clock's last day on Linux
// (2262), and the widest the count can be.
TEST_F(LinkHealthTest, TheLabelShowsEveryCountWhole) {
    TForm1 &form = Start();
    form.show();
    form.PageControl1->setCurrentWidget(form.TabSheet7);
    QCoreApplication::processEvents();
    const QDateTime neverAnswered = form.LastCommsRec;
    const QDateTime lastOfTheClock(QDate(2262, 4, 11), QTime(23, 47, 16), Qt::UTC);
    const QDateTime lastOfTheCount = QDateTime::fromMSecsSinceEpoch(
        neverAnswered.toMSecsSinceEpoch() + std::numeric_limits<qint64>::max(), Qt::UTC);
    const struct {
        QDateTime now;
        qsizetype digits;
    } cases[] = {{clock, 10}, {lastOfTheClock, 11}, {lastOfTheCount, 16}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.now.toString(Qt::ISODate).toStdString());
        ASSERT_TRUE(c.now.isValid());
        clock = c.now;
        Tick();
        const QString shown = form.Label90->text();
        EXPECT_EQ(shown.size(), c.digits) << shown.toStdString();
        EXPECT_LE(form.Label90->fontMetrics().horizontalAdvance(shown), form.Label90->contentsRect().width())
            << shown.toStdString();
    }
}

TEST_F(LinkHealthTest, TheWatchdogIsFrozenOnTheHundredthUnchangedTickAndOneChangeRevivesIt) {
    TForm1 &form = Start();
    LastReplyAgo(0);
    form.Stats_WDCount = 5;
    Tick();
    EXPECT_EQ(form.WDLag, 0);

    Tick(99);
    EXPECT_TRUE(form.WDogDanndy);
    EXPECT_TRUE(form.Label88->isHidden());
    EXPECT_EQ(FontColor(form.Label18), Colors::Navy);

    Tick();
    EXPECT_EQ(form.WDLag, 100);
    EXPECT_FALSE(form.WDogDanndy);
    EXPECT_FALSE(form.Label88->isHidden());
    EXPECT_EQ(form.Label88->text(), "Watchdog Frozen - check Vorelix");
    EXPECT_EQ(FontColor(form.Label18), Colors::Red);

    form.Stats_WDCount = 6;
    Tick();
    EXPECT_EQ(form.WDLag, 0);
    EXPECT_TRUE(form.WDogDanndy);
    EXPECT_TRUE(form.Label88->isHidden());
    EXPECT_EQ(FontColor(form.Label18), Colors::Navy);
}

TEST_F(LinkHealthTest, AWatchdogFrozenForOverAnHourStaysFrozenWithoutAGap) {
    TForm1 &form = Start();
    LastReplyAgo(0);
    Tick(100);
    int gaps = 0;
    for (int i = 0; i < 40'000; ++i) {
        Tick();
        if (form.WDogDanndy || form.Label88->isHidden() ||
            form.Label88->text() != "Watchdog Frozen - check Vorelix")
            ++gaps;
    }
    EXPECT_EQ(gaps, 0);
    EXPECT_EQ(form.WDLag, 32767);
}

TEST_F(LinkHealthTest, ALostLinkShowsTheBannerWithTheTextItLastHad) {
    TForm1 &form = Start();
    LastReplyAgo(0);
    Tick(100);
    ASSERT_EQ(form.Label88->text(), "Watchdog Frozen - check Vorelix");

    form.Stats_WDCount = 1;
    Tick();
    EXPECT_TRUE(form.Label88->isHidden());

    // Only the link is lost: the banner comes back as the watchdog left it.
    LastReplyAgo(9'999);
    form.Stats_WDCount = 2;
    Tick();
    EXPECT_FALSE(form.Label88->isHidden());
    EXPECT_EQ(form.Label88->text(), "Watchdog Frozen - check Vorelix");

    // With the watchdog frozen as well, the lost link is named.
    Tick(100);
    EXPECT_FALSE(form.WDogDanndy);
    EXPECT_EQ(form.Label88->text(), "Communications error - check Vorelix");
}

TEST_F(LinkHealthTest, EachLampFollowsItsColourCodeAndFlashMode) {
    TForm1 &form = Start();
    struct Case {
        const char *what;
        TILLed *TForm1::*lamp;
        TLED TForm1::*record;
        short code, mode;
        QString pattern; // from step 0, one tick per character
    };
    const Case cases[] = {
        {"power cycle", &TForm1::ILLed2, &TForm1::PowerLED, 4, 0, "GGGGGGGGGGYYYYYYYYYYRRRRRRRRRRG"},
        {"power cycle ignores the mode", &TForm1::ILLed2, &TForm1::PowerLED, 4, 2,
         "GGGGGGGGGGYYYYYYYYYYRRRRRRRRRRG"},
        {"power double blink", &TForm1::ILLed2, &TForm1::PowerLED, 1, 2, "GGG--GGG-----------GG"},
        {"power slow flash is a port mode", &TForm1::ILLed2, &TForm1::PowerLED, 2, 11,
         "YYYYYYYYYYYYYYYYYYYYYYYY"},
        {"power code 0", &TForm1::ILLed2, &TForm1::PowerLED, 0, 0, "-----"},
        {"port 1 double blink", &TForm1::ILLed3, &TForm1::ZDLink1LED, 3, 2, "RRR--RRR-----------RR"},
        {"port 2 slow flash", &TForm1::ILLed4, &TForm1::ZDLink2LED, 2, 11, "YYYYYYYYYY-----------YY"},
        {"port 3 steady", &TForm1::ILLed5, &TForm1::ZDLink3LED, 1, 7, "GGGGG"},
        {"port 4 has no cycle", &TForm1::ILLed6, &TForm1::ZDLink4LED, 4, 0, "-----"},
        {"network 2 blinks", &TForm1::Net_LED, &TForm1::NetLED, 2, 2, "YYY--YYY-----------Y"},
        {"network 3 blinks", &TForm1::Net_LED, &TForm1::NetLED, 3, 3, "RRR--RRR--RR-----------R"},
        {"network 4 blinks", &TForm1::Net_LED, &TForm1::NetLED, 1, 4, "GGG--GGG--GG--GG-----------G"},
        {"network 5 blinks", &TForm1::Net_LED, &TForm1::NetLED, 1, 5, "GGG--GGG--GG--GG--GG-----------G"},
        {"network blinks of an unknown colour", &TForm1::Net_LED, &TForm1::NetLED, 7, 3, "-----"},
        {"network steady", &TForm1::Net_LED, &TForm1::NetLED, 3, 0, "RRRRR"},
        {"network code 0", &TForm1::Net_LED, &TForm1::NetLED, 0, 9, "-----"},
    };
    LastReplyAgo(0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TLED &record = form.*c.record;
        record = TLED{0, 0, c.code, c.mode};
        EXPECT_EQ(Pattern(form.*c.lamp, c.pattern.size()), c.pattern);
        record = TLED{};
    }
}

TEST_F(LinkHealthTest, ThePowerCycleTurnsGreyWithoutALinkButKeepsStepping) {
    TForm1 &form = Start();
    form.PowerLED = TLED{0, 0, 4, 0};
    LastReplyAgo(10'000);
    EXPECT_EQ(Pattern(form.ILLed2, 15), QString(15, '-'));
    EXPECT_EQ(form.PowerLED.StepPos, 15);

    LastReplyAgo(0);
    EXPECT_EQ(Pattern(form.ILLed2, 16), "YYYYYRRRRRRRRRRG");
}

TEST_F(LinkHealthTest, TheNetworkLampKeepsItsColourWhenTheHubReportsNoneAndItsCounterStaysBounded) {
    TForm1 &form = Start();
    LastReplyAgo(0);
    form.NetLED = TLED{0, 0, 1, 0};
    Tick();
    ASSERT_EQ(form.Net_LED->Color(), Green);

    form.NetLED.LowB = 5;
    form.NetLED.StepPos = 0;
    EXPECT_EQ(Pattern(form.Net_LED, 40), QString(40, 'G'));
    LastReplyAgo(20'000);
    EXPECT_EQ(Pattern(form.Net_LED, 3), "GGG");
    // Outside the blink modes the step counter wraps after step 30.
    EXPECT_EQ(form.NetLED.StepPos, 43 % 31);

    // A blink pattern starts where the counter stands: step 12 of mode 2 is dark.
    LastReplyAgo(0);
    form.NetLED = TLED{12, 0, 2, 2};
    EXPECT_EQ(Pattern(form.Net_LED, 9), "-------YY");
}
