#include "Regional.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>

#include <limits>

namespace {
const QTimeZone &localZone() {
    static const QTimeZone zone = QTimeZone::systemTimeZone();
    return zone;
}
} // namespace

QString RegionalShortDate(const QDate &date) {
    return QLocale::system().toString(date, QLocale::ShortFormat);
}

QString RegionalLongTime(const QTime &time) {
    // Qt's long time format ends with the time zone ("t"); the log and the clock captions show none.
    static const QString format = [] {
        QString f = QLocale::system().timeFormat(QLocale::LongFormat);
        f.remove(QRegularExpression(QStringLiteral("\\s*\\bt+\\b")));
        return f.trimmed();
    }();
    return QLocale::system().toString(time, format);
}

QString RegionalDateTime(const QDateTime &stamp) {
    return RegionalShortDate(stamp.date()) + QLatin1Char(' ') + RegionalLongTime(stamp.time());
}

QDateTime LocalNow() {
    // The zone's offset from UTC holds until its next transition; only then is the zone asked again.
    static qint64 knownFrom = 0, knownUntil = 0;
    static int offset = 0;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now < knownFrom || now >= knownUntil) {
        const QDateTime utc = QDateTime::fromMSecsSinceEpoch(now, Qt::UTC);
        offset = localZone().offsetFromUtc(utc);
        const QDateTime next = localZone().nextTransition(utc).atUtc;
        knownFrom = now;
        knownUntil = next.isValid() ? next.toMSecsSinceEpoch() : std::numeric_limits<qint64>::max();
    }
    return QDateTime::fromMSecsSinceEpoch(now, Qt::OffsetFromUTC, offset);
}

QDateTime LocalDateTime(const QDate &date, const QTime &time) {
    return QDateTime(date, time, localZone());
}
