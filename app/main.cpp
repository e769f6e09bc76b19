#include "MainFormCode.h"
#include "VorelixApplication.h"
#include "WriteData.h"

int main(int argc, char **argv) {
    VorelixApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vorelix"));
    QApplication::setDesktopFileName(QStringLiteral("vorelixview"));

    TForm1 form;
    new TDataWrite(&form); // hidden until opened; the main window owns it
    app.OnException = [&form](QObject *sender, const std::exception &e) {
        form.ApplicationEvents1Exception(sender, e);
    };
    form.show();
    const int result = QApplication::exec();
    app.OnException = nullptr;
    return result;
}
