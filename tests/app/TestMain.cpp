#include "MainFormCode.h"
#include "VorelixApplication.h"

#include <gtest/gtest.h>
#include <optional>

extern const std::optional<QByteArray> DisplayVariableAtStart =
    qEnvironmentVariableIsSet(VorelixApplication::NoSharedPixelsVariable)
        ? std::optional<QByteArray>(qgetenv(VorelixApplication::NoSharedPixelsVariable))
        : std::nullopt;

// The window tests run under the program's own application object, so that an exception escaping an
// event handler takes the same road to the exception report as in the program.
int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    VorelixApplication app(argc, argv);
    app.OnException = [](QObject *sender, const std::exception &e) {
        if (Form1)
            Form1->ApplicationEvents1Exception(sender, e);
    };
    return RUN_ALL_TESTS();
}
