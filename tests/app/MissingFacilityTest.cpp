// A test that lacks what it needs on this machine skips, but under CI (CI=true) it fails, so that what it
// guards is never left unchecked without anyone seeing it. A real one is run here as CI runs it, on a
// machine without socat.
#include "TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
struct MissingFacilityCase {
    const char *name;
    const char *ci; // the run's CI variable, or nullptr for none
    bool fails;
};

void PrintTo(const MissingFacilityCase &c, std::ostream *os) {
    *os << c.name;
}

class MissingFacilityTest : public ::testing::TestWithParam<MissingFacilityCase> {};
} // namespace

TEST_P(MissingFacilityTest, SkipsOutsideCiAndFailsUnderIt) {
    const MissingFacilityCase &c = GetParam();
    const QString test = QStringLiteral("WriteOnSlowLineTest.AUserWriteWaitsForOneTransactionNotForThePoll");
    QTemporaryDir emptyFolder;
    ASSERT_TRUE(emptyFolder.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A search path on which no socat is found.
    environment.insert(QStringLiteral("PATH"), emptyFolder.path());
    if (c.ci)
        environment.insert(QStringLiteral("CI"), QString::fromLatin1(c.ci));
    else
        environment.remove(QStringLiteral("CI"));

    QProcess run;
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")),
              {QStringLiteral("--gtest_filter=") + test});
    const bool ended = run.waitForFinished(120000);
    if (!ended)
        run.kill();
    ASSERT_TRUE(ended);
    const QString output = QString::fromLocal8Bit(run.readAll());

    EXPECT_EQ(run.exitCode() != 0, c.fails) << output;
    EXPECT_EQ(output.contains(QStringLiteral("[  FAILED  ] ") + test), c.fails) << output;
    EXPECT_EQ(output.contains(QStringLiteral("[  SKIPPED ] ") + test), !c.fails) << output;
    EXPECT_TRUE(output.contains(QStringLiteral("socat is not installed"))) << output;
}

INSTANTIATE_TEST_SUITE_P(Runs, MissingFacilityTest,
                         ::testing::Values(MissingFacilityCase{"WithoutCi", nullptr, false},
                                           MissingFacilityCase{"UnderCi", "true", true}),
                         CaseName);
