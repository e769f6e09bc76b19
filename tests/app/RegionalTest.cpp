// Time stamps: the local time of every stamp, and of the link time ten times a second, is taken in the
// zone the PC had when the program first asked.
#include "Regional.h"

#include <QDateTime>
#include <gtest/gtest.h>

#include <ctime>

namespace {

// Sets the C library's time zone for the life of the object.
class ZoneOfTheCLibrary {
public:
    explicit ZoneOfTheCLibrary(const QByteArray &zone)
        : had(qEnvironmentVariableIsSet("TZ")), before(qgetenv("TZ")) {
        qputenv("TZ", zone);
        tzset();
    }
    ~ZoneOfTheCLibrary() {
        if (had)
            qputenv("TZ", before);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    bool had;
    QByteArray before;
};

// Qt's own local time asks the C library, which looks the zone up again for every stamp; the program's
// stamps keep the zone they started with, so a zone that the C library reports later does not show.
TEST(RegionalTest, StampsKeepTheZoneTheyStartedWith) {
    const QDateTime first = LocalNow();
    const int offset = first.offsetFromUtc();
    const qint64 noon = LocalDateTime(QDate(2026, 7, 1), QTime(12, 0)).toMSecsSinceEpoch();
    EXPECT_LE(qAbs(first.msecsTo(QDateTime::currentDateTimeUtc())), 5000);

    // Five and a half hours east, or eleven west where the PC is already five and a half east.
    const ZoneOfTheCLibrary other(offset == 19800 ? "XYZ+11" : "XYZ-5:30");
    ASSERT_NE(QDateTime::currentDateTime().offsetFromUtc(), offset);

    const QDateTime later = LocalNow();
    EXPECT_EQ(later.offsetFromUtc(), offset);
    EXPECT_LE(qAbs(QDateTime::currentDateTimeUtc().msecsTo(later)), 5000);
    const QDateTime laterNoon = LocalDateTime(QDate(2026, 7, 1), QTime(12, 0));
    EXPECT_EQ(laterNoon.toMSecsSinceEpoch(), noon);
    EXPECT_EQ(laterNoon.time(), QTime(12, 0));
}

} // namespace
