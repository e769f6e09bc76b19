#include "Dialogs.h"
#include "MainFormCode.h"
#include "VorelixApplication.h"
#include "WriteData.h"

#include <QLabel>

int main(int argc, char **argv) {
    VorelixApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vorelix"));
    QApplication::setDesktopFileName(QStringLiteral("vorelixview"));

    // In place before the window exists: the message box that start-up may show runs the event loop,
    // and the poll ticks in it.
    app.OnException = [](QObject *sender, const std::exception &e) {
        if (Form1 && Form1->Label149)
            Form1->ApplicationEvents1Exception(sender, e);
        else
            Dialogs().Beep();
    };
    // A request to stop may come while start-up still runs; the loop is then not entered at all.
    bool stopRequested = false;
    app.StopOnTerminationSignals([&stopRequested] {
        stopRequested = true;
        if (Form1)
            Form1->close();
        QApplication::quit();
    });

    int result = 0;
    {
        TForm1 form;
        new TDataWrite(&form); // hidden until opened; the main window owns it
        if (!stopRequested) {
            form.show();
            result = QApplication::exec();
        }
    }
    app.StopOnTerminationSignals(nullptr);
    app.OnException = nullptr;
    return result;
}
