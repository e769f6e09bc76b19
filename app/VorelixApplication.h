#pragma once

#include <QApplication>
#include <exception>
#include <functional>

class QSocketNotifier;

// The application object. An exception that escapes an event handler, a timer or a signal reaches
// notify(); it goes to the program's exception report instead of ending the program. It sets what every
// window shares: a palette whose text reads on its background, enabled or disabled, and groups that a
// screen reader speaks by their own captions.
class VorelixApplication : public QApplication {
public:
    VorelixApplication(int &argc, char **argv);
    ~VorelixApplication() override;

    bool notify(QObject *receiver, QEvent *event) override;

    // Sets up, before the application connects to the display, how the window's pixels reach an X server:
    // with each request rather than through shared memory, unless the environment already says. True
    // when it set the variable. The constructor calls it, and takes the variable out again once the
    // display is connected.
    static bool PrepareDisplayEnvironment();
    static constexpr const char *NoSharedPixelsVariable = "QT_XCB_NO_MITSHM";

    // Called with every exception caught in notify(); without a handler the exception is dropped
    // after a beep.
    std::function<void(QObject *, const std::exception &)> OnException;

    // When the session ends, the service manager stops the program or Ctrl+C is pressed in its
    // terminal (SIGTERM, SIGHUP, SIGINT), `stop` runs in the event loop, so the program can close as
    // if its window had been closed instead of dying without its shutdown. An empty `stop` gives the
    // signals back their previous handling.
    void StopOnTerminationSignals(std::function<void()> stop);

private:
    std::function<void()> onTerminationSignal;
    QSocketNotifier *terminationNotifier = nullptr;
};
