#include "VorelixApplication.h"

#include "SysUtils.h"

VorelixApplication::VorelixApplication(int &argc, char **argv) : QApplication(argc, argv) {}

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
