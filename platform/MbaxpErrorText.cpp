/*
 * Turns an error code of the control into a numbered English text: 12 gives "Error 12: timeout".
 * Each MbaxpError value has its own fixed phrase, and any other code falls back to a generic one.
 */
#include "MbaxpErrorText.h"

#include "Mbaxp.h"

namespace {
const char *phrase(short code) {
    switch (code) {
    case mbeNone:
        return "no error";
    case mbeIllegalFunction:
        return "illegal function";
    case mbeIllegalDataAddress:
        return "illegal data address";
    case mbeIllegalDataValue:
        return "illegal data value";
    case mbeServerDeviceFailure:
        return "slave device failure";
    case mbeAcknowledge:
        return "acknowledge";
    case mbeServerDeviceBusy:
        return "slave device busy";
    case mbeNegativeAcknowledge:
        return "negative acknowledge";
    case mbeMemoryParityError:
        return "memory parity error";
    case mbeUnknownException:
        return "unknown Modbus exception";
    case mbeGatewayPathUnavailable:
        return "gateway path unavailable";
    case mbeGatewayTargetFailed:
        return "gateway target failed to respond";
    case mbeTimeout:
        return "timeout";
    case mbeNotConnected:
        return "not connected";
    case mbeConnectionLost:
        return "connection lost";
    case mbePortOpenFailed:
        return "port cannot be opened";
    case mbeMalformedReply:
        return "malformed reply";
    case mbeInvalidSettings:
        return "invalid connection settings";
    case mbeInvalidRequest:
        return "invalid request";
    case mbeQueueFull:
        return "too many requests waiting";
    case mbeUnknownError:
        return "unknown communication error";
    // Codes outside the enum, such as 21 or -1, still get their number in the text, with this
    // phrase.
    default:
        return "communication error";
    }
}
} // namespace

QString MbaxpErrorText(short code) {
    // The phrases are plain ASCII literals, so QLatin1String wraps them without conversion.
    return QStringLiteral("Error %1: %2").arg(code).arg(QLatin1String(phrase(code)));
}
