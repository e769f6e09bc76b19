#pragma once

#include <QString>

// The control's own text for one of its error codes: the code and a short phrase ("Error 13: not
// connected"). The program shows it for a code that "ModbusErrors.txt" has no line for.
QString MbaxpErrorText(short code);
