#pragma once

#include <QDateTime>
#include <QString>

// Dates and times in the user's regional short-date and long-time formats, as the event log and the
// clock captions show them. The long time carries no time-zone name.
QString RegionalShortDate(const QDate &date);
QString RegionalLongTime(const QTime &time);
QString RegionalDateTime(const QDateTime &stamp);

// The PC's local time now, and a local date and time, in the time zone the PC had when the program first
// asked. Qt's own local time asks the C library, which looks at the zone file again for every stamp; the
// program takes a stamp for every reply and ten times a second for the link time.
QDateTime LocalNow();
QDateTime LocalDateTime(const QDate &date, const QTime &time);
