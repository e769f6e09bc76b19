#include "VorelixApplication.h"

#include "FormWidgets.h"
#include "GroupAccessibility.h"
#include "SysUtils.h"

#include <QPalette>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {
const int TerminationSignals[] = {SIGTERM, SIGHUP, SIGINT};
struct sigaction previousActions[std::size(TerminationSignals)];
// A signal handler may do next to nothing; it only wakes the event loop through this pipe.
int signalPipe[2] = {-1, -1};

void wakeEventLoop(int) {
    // The signal may have interrupted code that is about to read errno: a full pipe must not change it.
    const int interruptedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    errno = interruptedErrno;
}

constexpr double FocusedSelectionContrast = 5.6;

// Before it paints over pixels the X server may still be reading from shared memory, Qt waits for a round
// trip to the server: on every repaint of the same spot, as the link time repaints ten times a second,
// each a wake of two threads. Pixels sent with the request need no such wait.
bool sharedPixelsTurnedOffHere = false;

int &withPixelsSentWithEachRequest(int &argc) {
    sharedPixelsTurnedOffHere = VorelixApplication::PrepareDisplayEnvironment();
    return argc;
}

// The style's palette with every text readable on what it is drawn on: the greyed text of a disabled
// control, the hint in an empty field, a tool tip. A selection keeps its light text and takes a highlight
// dark enough for it, with room for the light wash the style lays over a cell that has the keyboard focus.
QPalette readablePalette(QPalette palette) {
    const struct {
        QPalette::ColorRole text, background;
    } pairs[] = {
        {QPalette::WindowText, QPalette::Window},       {QPalette::Text, QPalette::Base},
        {QPalette::ButtonText, QPalette::Button},       {QPalette::PlaceholderText, QPalette::Base},
        {QPalette::ToolTipText, QPalette::ToolTipBase},
    };
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        for (const auto &pair : pairs)
            palette.setColor(
                group, pair.text,
                ReadableOn(palette.color(group, pair.text), palette.color(group, pair.background)));
        palette.setColor(group, QPalette::Highlight,
                         ReadableOn(palette.color(group, QPalette::Highlight),
                                    palette.color(group, QPalette::HighlightedText),
                                    FocusedSelectionContrast));
    }
    return palette;
}
} // namespace

bool VorelixApplication::PrepareDisplayEnvironment() {
    // The user's own choice in the environment stands.
    if (qEnvironmentVariableIsSet(NoSharedPixelsVariable))
        return false;
    qputenv(NoSharedPixelsVariable, "1");
    return true;
}

VorelixApplication::VorelixApplication(int &argc, char **argv)
    : QApplication(withPixelsSentWithEachRequest(argc), argv) {
    // Qt read it as it connected to the display. The programs the user opens from here (the desktop's
    // opener, a spreadsheet) start with the environment as it was.
    if (sharedPixelsTurnedOffHere)
        qunsetenv(NoSharedPixelsVariable);
    SpeakGroupsByTheirOwnCaption();
    setPalette(readablePalette(palette()));
}

VorelixApplication::~VorelixApplication() {
    StopOnTerminationSignals(nullptr);
}

bool VorelixApplication::notify(QObject *receiver, QEvent *event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        if (OnException)
            OnException(receiver, e);
        else
            beep();
    } catch (...) {
        const Exception unknown(QStringLiteral("An unknown error occurred"));
        if (OnException)
            OnException(receiver, unknown);
        else
            beep();
    }
    return false;
}

void VorelixApplication::StopOnTerminationSignals(std::function<void()> stop) {
    onTerminationSignal = std::move(stop);
    if (onTerminationSignal && !terminationNotifier) {
        if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        terminationNotifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
        connect(terminationNotifier, &QSocketNotifier::activated, this, [this] {
            char bytes[16];
            while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
            }
            if (onTerminationSignal)
                onTerminationSignal();
        });
        struct sigaction action = {};
        action.sa_handler = wakeEventLoop;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (std::size_t i = 0; i < std::size(TerminationSignals); ++i)
            ::sigaction(TerminationSignals[i], &action, &previousActions[i]);
    } else if (!onTerminationSignal && terminationNotifier) {
        for (std::size_t i = 0; i < std::size(TerminationSignals); ++i)
            ::sigaction(TerminationSignals[i], &previousActions[i], nullptr);
        delete terminationNotifier;
        terminationNotifier = nullptr;
        ::close(signalPipe[0]);
        ::close(signalPipe[1]);
        signalPipe[0] = signalPipe[1] = -1;
    }
}
