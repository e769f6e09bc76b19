#pragma once

#include <QApplication>
#include <exception>
#include <functional>

// The application object. An exception that escapes an event handler, a timer or a signal reaches
// notify(); it goes to the program's exception report instead of ending the program.
class VorelixApplication : public QApplication {
public:
    VorelixApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

    // Called with every exception caught in notify(); without a handler the exception is dropped
    // after a beep.
    std::function<void(QObject *, const std::exception &)> OnException;
};
