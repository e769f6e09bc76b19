// scripts/install-deps.sh run by a user who is not root (the user "nobody" through setpriv when the test
// runs as root, else the test's own user), on a PATH of the test's own that has the few tools the script
// uses and stand-ins: "dpkg-query" says two packages are missing, "apt-get" says it was called and fails,
// so that nothing is ever installed, and "sudo" is missing, refuses as it does a user without sudo rights,
// or runs the failing apt-get.
#include "TestSupport.h"

#include "OtherUser.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace {

bool WriteExecutable(const QString &path, const QString &text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) == text.toUtf8().size() &&
           file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                               QFileDevice::ReadOther | QFileDevice::ExeOther);
}

// The sudo on the PATH (none when null), a part of what the run says besides the script's message, and
// whether apt-get is run.
struct Sudo {
    const char *name;
    const char *script;
    const char *alsoSaid;
    bool runsAptGet;
};
void PrintTo(const Sudo &sudo, std::ostream *os) {
    *os << sudo.name;
}

class InstallDepsTest : public ::testing::TestWithParam<Sudo> {};

TEST_P(InstallDepsTest, WithoutRootNamesTheMissingPackagesAndSaysToRunItAsRoot) {
    const bool root = ::geteuid() == 0;
    const QString setpriv = QStandardPaths::findExecutable("setpriv");
    if (root && setpriv.isEmpty())
        SKIP_WITHOUT_FACILITY() << "setpriv is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString bin = dir.filePath("bin");
    ASSERT_TRUE(QDir().mkpath(bin));
    for (const char *tool : {"bash", "id", "grep"}) {
        const QString found = QStandardPaths::findExecutable(tool);
        ASSERT_FALSE(found.isEmpty()) << tool;
        ASSERT_TRUE(QFile::link(found, bin + '/' + tool)) << tool;
    }
    ASSERT_TRUE(WriteExecutable(bin + "/dpkg-query", "#!/bin/sh\n"
                                                     "case \"$3\" in cmake | libmodbus-dev) exit 1 ;; esac\n"
                                                     "printf 'install ok installed'\n"));
    ASSERT_TRUE(WriteExecutable(bin + "/apt-get", "#!/bin/sh\necho \"stand-in apt-get $*\"\nexit 100\n"));
    if (GetParam().script) {
        ASSERT_TRUE(WriteExecutable(bin + "/sudo", GetParam().script));
    }
    ASSERT_TRUE(OpenTheWayTo(bin));

    QProcessEnvironment environment;
    environment.insert("PATH", bin);
    environment.insert("HOME", QDir::tempPath());
    QProcess script;
    script.setProcessEnvironment(environment);
    script.setProcessChannelMode(QProcess::MergedChannels);
    script.setWorkingDirectory("/");
    const QString path = QStringLiteral(VORELIX_SOURCE_DIR "/scripts/install-deps.sh");
    if (root)
        script.start(setpriv, {QStringLiteral("--reuid=%1").arg(OtherUser::Uid),
                               QStringLiteral("--regid=%1").arg(OtherUser::Gid), "--clear-groups", path});
    else
        script.start(path);
    ASSERT_TRUE(script.waitForFinished(60000));
    const QString output = QString::fromUtf8(script.readAll());

    ASSERT_EQ(script.exitStatus(), QProcess::NormalExit) << output;
    EXPECT_NE(script.exitCode(), 0) << output;
    EXPECT_NE(script.exitCode(), 127) << output; // a command not found
    EXPECT_TRUE(output.contains("missing: cmake libmodbus-dev\n")) << output;
    EXPECT_TRUE(output.contains("run this script as root")) << output;
    EXPECT_TRUE(output.contains("apt-get install cmake libmodbus-dev\n")) << output;
    EXPECT_FALSE(output.contains("qt6-base-dev")) << output; // installed
    EXPECT_TRUE(output.contains(GetParam().alsoSaid)) << output;
    EXPECT_EQ(output.contains("stand-in apt-get"), GetParam().runsAptGet) << output;
}

INSTANTIATE_TEST_SUITE_P(
    Sudo, InstallDepsTest,
    ::testing::Values(
        Sudo{"NoSudo", nullptr, "", false},
        Sudo{"SudoRefuses", "#!/bin/sh\necho \"nobody is not in the sudoers file.\" >&2\nexit 1\n",
             "is not in the sudoers file", false},
        Sudo{"AptGetFailsUnderSudo", "#!/bin/sh\nexec \"$@\"\n", "stand-in apt-get update", true}),
    CaseName);

} // namespace
