// Link health and the front-panel LED mirror, judged every 100 ms.
#include "MainFormCode.h"

#include "FormWidgets.h"
#include "ILLed.h"

#include <QLabel>
#include <QTimer>

#include <utility>

namespace {
// A good reply this long ago or longer means the link is lost.
constexpr qint64 CommsLostMs = 9999;
// Below a second the display counts milliseconds, from then on seconds.
constexpr qint64 MillisecondDisplayMax = 999;
// Ticks with an unchanged watchdog counter after which the hub counts as frozen (about 10 s).
constexpr short WatchdogFrozenTicks = 100;
constexpr short WatchdogLagMax = 32767;

const QColor LedGreen(0, 255, 0, 255);
const QColor LedYellow(255, 255, 0, 255);
const QColor LedRed(255, 0, 0, 255);
const QColor LedGrey(128, 128, 128, 255);

// LED colour codes and flash modes as the hub reports them.
constexpr short CodeGreen = 1;
constexpr short CodeYellow = 2;
constexpr short CodeRed = 3;
constexpr short CodeCycle = 4; // green, yellow, red in turn; power LED only
constexpr short ModeDoubleBlink = 2;
constexpr short ModeSlowFlash = 11;

// Steps first to last, as a set of steps in which a pattern shows its colour.
constexpr quint32 steps(int first, int last) {
    quint32 set = 0;
    for (int step = first; step <= last; ++step)
        set |= 1u << step;
    return set;
}

// Each pattern: the last step of its cycle and the steps on which the LED shows its colour.
struct Pattern {
    short lastStep;
    quint32 litSteps;
};
constexpr Pattern ThreeColourCycle{29, 0};
constexpr Pattern DoubleBlink{18, steps(0, 2) | steps(5, 7)};
constexpr Pattern SlowFlash{20, steps(0, 9)};
// The network LED blinks 2 to 5 times per cycle (flash modes 2 to 5).
constexpr Pattern NetworkBlinks[] = {
    DoubleBlink,
    {22, DoubleBlink.litSteps | steps(10, 11)},
    {26, DoubleBlink.litSteps | steps(10, 11) | steps(14, 15)},
    {30, DoubleBlink.litSteps | steps(10, 11) | steps(14, 15) | steps(18, 19)},
};
// In the network LED's other modes its step counter still runs, but no pattern bounds it. It wraps
// after the longest blink pattern's last step, so whatever pattern the hub asks for next starts inside
// its own cycle, at most one cycle late.
constexpr short NetworkFreeRunLastStep = 30;

bool lit(const Pattern &pattern, short step) {
    return step >= 0 && step < 32 && ((pattern.litSteps >> step) & 1u);
}

void advance(TLED &led, short lastStep) {
    ++led.StepPos;
    if (led.StepPos > lastStep)
        led.StepPos = 0;
}

void showLamp(TILLed *lamp, const QColor &colour) {
    lamp->SetValue(true);
    lamp->SetColor(colour);
}
} // namespace

const QString TForm1::LinkTimeInMilliseconds = QStringLiteral("Milliseconds since last message");
const QString TForm1::LinkTimeInSeconds = QStringLiteral("Seconds since last message");

void TForm1::Timer2Timer() {
    const qint64 ms = qAbs(LastCommsRec.msecsTo(Now()));
    const qint64 s = ms / 1000;
    if (ms <= MillisecondDisplayMax) {
        Label89->setText(LinkTimeInMilliseconds);
        Label90->setText(QString::number(ms));
    } else {
        Label89->setText(LinkTimeInSeconds);
        Label90->setText(QString::number(s));
    }
    CommsDandy = ms < CommsLostMs;

    if (Stats_WDCount == Old_WDCount) {
        if (WDLag < WatchdogLagMax)
            ++WDLag;
    } else {
        WDLag = 0;
    }
    WDogDanndy = WDLag < WatchdogFrozenTicks;
    const QColor watchdogColour = WDogDanndy ? Colors::Navy : Colors::Red;
    if (FontColor(Label18) != watchdogColour)
        SetFontColor(Label18, watchdogColour);
    // A frozen watchdog names the more telling fault; a lost link keeps whichever text it last had.
    if (!WDogDanndy)
        Label88->setText(CommsDandy ? QStringLiteral("Watchdog Frozen - check Vorelix")
                                    : QStringLiteral("Communications error - check Vorelix"));
    Old_WDCount = Stats_WDCount;
    Label88->setVisible(!(CommsDandy && WDogDanndy));

    // Without a link the mirror cannot know the hub's LEDs, so every colour it takes is grey.
    const auto ledColour = [this](short code) {
        if (!CommsDandy)
            return LedGrey;
        switch (code) {
        case CodeGreen:
            return LedGreen;
        case CodeYellow:
            return LedYellow;
        case CodeRed:
            return LedRed;
        default:
            return LedGrey;
        }
    };
    const auto flash = [&](TILLed *lamp, TLED &led, const Pattern &pattern) {
        showLamp(lamp, lit(pattern, led.StepPos) ? ledColour(led.LowB) : LedGrey);
        advance(led, pattern.lastStep);
    };

    if (PowerLED.LowB == CodeCycle) {
        QColor colour = LedGrey;
        if (CommsDandy)
            colour = PowerLED.StepPos < 10 ? LedGreen : PowerLED.StepPos < 20 ? LedYellow : LedRed;
        showLamp(ILLed2, colour);
        advance(PowerLED, ThreeColourCycle.lastStep);
    } else if (PowerLED.HighB == ModeDoubleBlink) {
        flash(ILLed2, PowerLED, DoubleBlink);
    } else {
        showLamp(ILLed2, ledColour(PowerLED.LowB));
    }

    const std::pair<TILLed *, TLED *> ports[] = {
        {ILLed3, &ZDLink1LED}, {ILLed4, &ZDLink2LED}, {ILLed5, &ZDLink3LED}, {ILLed6, &ZDLink4LED}};
    for (const auto &[lamp, led] : ports) {
        if (led->HighB == ModeDoubleBlink)
            flash(lamp, *led, DoubleBlink);
        else if (led->HighB == ModeSlowFlash)
            flash(lamp, *led, SlowFlash);
        else
            showLamp(lamp, ledColour(led->LowB));
    }

    // The network LED keeps its last colour when the hub reports neither a known colour nor a blink. A
    // blink decides the colour alone: setting the steady colour first would change the lamp and change it
    // back on every dark step, and repaint it ten times a second for nothing.
    const int blinks = NetLED.HighB;
    if (blinks >= 2 && blinks <= 5) {
        flash(Net_LED, NetLED, NetworkBlinks[blinks - 2]);
    } else {
        Net_LED->SetValue(true);
        if (NetLED.LowB < CodeCycle)
            Net_LED->SetColor(ledColour(NetLED.LowB));
        advance(NetLED, NetworkFreeRunLastStep);
    }
}

// "Apply to Port" starts Timer1, and this stops it: the timer has no other effect.
void TForm1::Timer1Timer() {
    Timer1->stop();
}
