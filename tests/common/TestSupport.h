#pragma once

#include <QString>
#include <functional>

// Runs the event loop until the condition holds or the time is up; true when it held.
bool WaitFor(const std::function<bool()> &condition, int timeoutMs);

// Reads a whole file as bytes (empty when it cannot be read).
QByteArray ReadAll(const QString &path);
