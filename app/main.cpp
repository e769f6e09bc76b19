#include "Dialogs.h"
#include "MainFormCode.h"
#include "Mbaxp.h"
#include "VorelixApplication.h"
#include "WriteData.h"

#include <QDialog>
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
        // An open dialog is answered as if cancelled, so that whatever waits on it goes on and ends; the
        // event loop may not be running yet, and a message box of start-up would otherwise wait forever.
        for (int open = 0; open < 16; ++open) {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal)
                break;
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->done(QDialog::Rejected);
            else
                modal->close();
        }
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
    // The window's last writes (the unit name) are still going out; the link lets go within its bound.
    TMbaxp::WaitForClosingLinks();
    app.StopOnTerminationSignals(nullptr);
    app.OnException = nullptr;
    return result;
}
