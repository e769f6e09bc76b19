#pragma once

#include <QDateTime>
#include <QString>

// Dates and times in the user's regional short-date and long-time formats, as the event log and the
// clock captions show them. The long time carries no time-zone name.
QString RegionalShortDate(const QDate &date);
QString RegionalLongTime(const QTime &time);
QString RegionalDateTime(const QDateTime &stamp);
