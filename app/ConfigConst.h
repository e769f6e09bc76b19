#pragma once

#include <QString>

// What the hub's receive error status of user control means, indexed by the status once it is clamped
// into 0..UserControlErrorLast.
constexpr int UserControlErrorLast = 6;
extern const QString UserControlErrorTexts[UserControlErrorLast + 1];
