#include "ConfigConst.h"

const QString UserControlErrorTexts[UserControlErrorLast + 1] = {
    QStringLiteral("Success"),
    QStringLiteral("Multi frame message part received, waiting for rest"),
    QStringLiteral("No data from partner"),
    QStringLiteral("Not enough register space"),
    QStringLiteral("Frame order error"),
    QStringLiteral("Queue mode, previous data not read by ethernet"),
    QStringLiteral("Undefined"),
};
