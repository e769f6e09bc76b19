#include "Regional.h"

#include <QLocale>
#include <QRegularExpression>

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
