#include "HubSimOptions.h"
#include "HubSimServer.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void OnStopSignal(int) {
    const char byte = 1;
    // Nothing else is safe inside a signal handler; the event loop reads the pipe and quits.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[0], &byte, 1);
}

// SIGTERM, SIGINT and SIGHUP end the event loop, so the serial device and its lock are released on the way
// out.
void QuitOnStopSignals(QCoreApplication &app) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] { app.quit(); });
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    HubSimOptions options;
    QString error;
    if (!ParseHubSimArguments(app.arguments(), &options, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 2;
    }
    HubSimServer server(options);
    if (!server.start(&error)) {
        std::fprintf(stderr, "hubsim: %s\n", qPrintable(error));
        return 1;
    }
    QuitOnStopSignals(app);
    if (options.lifetimeSeconds > 0)
        QTimer::singleShot(options.lifetimeSeconds * 1000, &app, &QCoreApplication::quit);

    // Callers wait for these lines before they connect.
    if (options.tcpPort >= 0)
        std::printf("hubsim listening tcp 127.0.0.1:%u\n", server.tcpPort());
    if (!options.rtuDevice.isEmpty())
        std::printf("hubsim rtu %s\n", qPrintable(options.rtuDevice));
    std::fflush(stdout);
    return app.exec();
}
