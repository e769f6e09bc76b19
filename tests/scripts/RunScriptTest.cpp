// scripts/run.sh as the README has it run, through its test seam: VORELIX_BIN_DIR points it at a folder of
// the test's own, where "vorelixview" is a stand-in that keeps the settings it was started with, waits
// until the test lets it go with a status to end with (or a signal ends it, which it notes), and "hubsim"
// is the real simulator behind a wrapper that notes its process id and gives it a unit name to be known
// by (or a simulator that fails); VORELIX_DEMO_DATA keeps the demo data folder in the test's temporary
// folder. Every run has stand-ins for the package and build tools
// first on its PATH, which note that they were called and fail, so a run that would install or build is
// seen and does neither.
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cctype>
#include <csignal>
#include <string>

namespace {

constexpr int WaitMs = 60000;
const QString SimulatorName = QStringLiteral("RunShSimulator");

bool WriteExecutable(const QString &path, const QString &text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) == text.toUtf8().size() &&
           file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Whether the process runs (a zombie does not).
bool Running(qint64 pid) {
    const QByteArray stat = ReadAll(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype end = stat.lastIndexOf(')');
    return end > 0 && end + 2 < stat.size() && stat.at(end + 2) != 'Z';
}

// The unit name the hub at 127.0.0.1:port gives for unit 16 (registers 8999 to 9013, one character each),
// or what went wrong.
QString UnitNameAt(quint16 port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!WaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 5000))
        return QStringLiteral("no connection: %1").arg(socket.errorString());
    socket.write(QByteArray::fromHex("00070000000610032327000f"));
    QByteArray reply;
    constexpr int ReplyLength = 7 + 2 + 30;
    WaitFor(
        [&] {
            reply += socket.readAll();
            return reply.size() >= ReplyLength;
        },
        5000);
    if (reply.size() != ReplyLength || !reply.startsWith(QByteArray::fromHex("00070000002110031e")))
        return QStringLiteral("no unit name in the reply %1").arg(QString::fromLatin1(reply.toHex()));
    QString name;
    for (int i = 9; i < ReplyLength; i += 2)
        name += QChar((static_cast<quint8>(reply.at(i)) << 8) | static_cast<quint8>(reply.at(i + 1)));
    return name.trimmed();
}

enum class Simulator { Real, CannotListen, NeverSaysWhere };

class RunScript {
public:
    explicit RunScript(Simulator simulator = Simulator::Real) {
        const QString bin = path("bin"), fakes = path("fakes"), record = path("record");
        ok = dir.isValid() && QDir().mkpath(bin) && QDir().mkpath(fakes) && QDir().mkpath(record) &&
             WriteExecutable(bin + "/vorelixview",
                             QStringLiteral("#!/bin/sh\n"
                                            "rec='%1'\n"
                                            "echo $$ >\"$rec/program.pid\"\n"
                                            // Noted only after a while, as the program's files are
                                            // written only as it closes.
                                            "for s in TERM INT HUP; do\n"
                                            "    trap \"sleep 0.2; echo $s >>'$rec/signalled'; exit 1\" $s\n"
                                            "done\n"
                                            "printf '%s' \"$XDG_DATA_HOME\" >\"$rec/xdg\"\n"
                                            "cp \"$XDG_DATA_HOME/VorelixProjects/Settings.ini\" \"$rec/\"\n"
                                            ": >\"$rec/started\"\n"
                                            "n=0\n"
                                            "while [ ! -e \"$rec/release\" ] && [ $n -lt 1200 ]; do\n"
                                            "    sleep 0.05; n=$((n + 1))\n"
                                            "done\n"
                                            "status=$(cat \"$rec/release\" 2>/dev/null)\n"
                                            "exit \"${status:-0}\"\n")
                                 .arg(record)) &&
             WriteExecutable(bin + "/hubsim", simulatorScript(simulator, record));
        for (const char *tool : {"dpkg-query", "apt-get", "sudo", "cmake", "ninja"})
            ok = ok && WriteExecutable(fakes + "/" + tool,
                                       QStringLiteral("#!/bin/sh\necho \"$0 $*\" >>'%1/installed-or-built'\n"
                                                      "exit 1\n")
                                           .arg(record));
    }

    ~RunScript() {
        Release();
        if (script.state() != QProcess::NotRunning) {
            script.terminate();
            if (!script.waitForFinished(5000))
                script.kill();
            script.waitForFinished(5000);
        }
        if (const qint64 pid = SimulatorPid(); pid > 0 && Running(pid))
            ::kill(static_cast<pid_t>(pid), SIGKILL);
    }

    bool Ready() const { return ok; }
    QString DemoFolder() const { return path("demo"); }

    // Runs the script with the arguments, with the seam or without it (then it would install and build).
    void Start(const QStringList &arguments, bool withSeam = true) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("PATH", path("fakes") + ":" + environment.value("PATH"));
        environment.insert("VORELIX_DEMO_DATA", DemoFolder());
        environment.remove("VORELIX_BIN_DIR");
        if (withSeam)
            environment.insert("VORELIX_BIN_DIR", path("bin"));
        script.setProcessEnvironment(environment);
        script.setProcessChannelMode(QProcess::MergedChannels);
        script.start(QStringLiteral(VORELIX_SOURCE_DIR "/scripts/run.sh"), arguments);
        script.closeWriteChannel();
    }

    // The program has been started (its stand-in has kept its settings).
    bool WaitForProgram() {
        return WaitFor([&] { return ProgramStarted() || script.state() == QProcess::NotRunning; }, WaitMs) &&
               ProgramStarted();
    }
    // Lets the program go; it ends with the status given.
    void Release(int status = 0) {
        QSaveFile file(path("record/release")); // whole, or not there: the program reads it once it is there
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray::number(status));
        file.commit();
    }
    // The script has ended, with the program let go first.
    bool Finish() {
        Release();
        return WaitForEnd();
    }
    bool WaitForEnd() {
        return WaitFor([&] { return script.state() == QProcess::NotRunning; }, WaitMs);
    }
    // Sends the signal to the script's own process, as `kill` does.
    bool Signal(int signal) {
        return script.processId() > 0 && ::kill(static_cast<pid_t>(script.processId()), signal) == 0;
    }

    int ExitCode() const { return script.exitStatus() == QProcess::NormalExit ? script.exitCode() : -1; }
    QString Output() {
        output += QString::fromUtf8(script.readAll());
        return output;
    }
    bool ProgramStarted() const { return QFile::exists(path("record/started")); }
    QString ProgramDataFolder() const { return QString::fromUtf8(ReadAll(path("record/xdg"))); }
    QString InstalledOrBuilt() const { return QString::fromUtf8(ReadAll(path("record/installed-or-built"))); }
    qint64 SimulatorPid() const { return ReadAll(path("record/hubsim.pid")).trimmed().toLongLong(); }
    qint64 ProgramPid() const { return ReadAll(path("record/program.pid")).trimmed().toLongLong(); }
    // The signals the program had, one a line, each noted as the program closed.
    QString ProgramSignals() const { return QString::fromUtf8(ReadAll(path("record/signalled"))); }

    // Where the program's settings point it, "a.b.c.d:port".
    QString HubAddress() const {
        QStringList edits;
        for (const char *key : {"Edit1.Text", "Edit2.Text", "Edit3.Text", "Edit4.Text", "Edit16.Text"}) {
            for (const QByteArray &line : ReadAll(path("record/Settings.ini")).split('\n'))
                if (line.startsWith(QByteArray(key) + '='))
                    edits << QString::fromUtf8(line.mid(qstrlen(key) + 1)).trimmed();
        }
        if (edits.size() != 5)
            return QStringLiteral("(no address in the settings: %1)").arg(edits.join(','));
        return edits.mid(0, 4).join('.') + ':' + edits.last();
    }

private:
    QString path(const char *name) const { return dir.path() + '/' + QLatin1String(name); }

    static QString simulatorScript(Simulator simulator, const QString &record) {
        const QString notePid = QStringLiteral("#!/bin/sh\necho $$ >'%1/hubsim.pid'\n").arg(record);
        switch (simulator) {
        case Simulator::Real:
            // The lifetime only ends a simulator this test would otherwise leave behind.
            return notePid + QStringLiteral("exec '%1' \"$@\" --name %2 --lifetime 120\n")
                                 .arg(QStringLiteral(HUBSIM_PATH), SimulatorName);
        case Simulator::CannotListen:
            return notePid + "echo 'hubsim: Cannot listen on 127.0.0.1:0: refused by the test' >&2\nexit 1\n";
        case Simulator::NeverSaysWhere:
            return notePid + "exec sleep 120\n";
        }
        return {};
    }

    QTemporaryDir dir;
    bool ok = false;
    QProcess script;
    QString output;
};

// A test's name from the hub it is given.
std::string NameOf(const char *hub) {
    std::string name;
    for (const char *c = hub; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

// A --hub argument and what the script makes of it: where it points the program, or a part of the
// message that refuses it.
struct HubArgument {
    const char *hub;
    const char *expected;
};
void PrintTo(const HubArgument &argument, std::ostream *os) {
    *os << argument.hub;
}

class RunScriptAcceptsTest : public ::testing::TestWithParam<HubArgument> {};

TEST_P(RunScriptAcceptsTest, PointsTheProgramAtTheHubAndStartsNoSimulator) {
    RunScript run;
    ASSERT_TRUE(run.Ready());
    run.Release();
    run.Start({"--hub", GetParam().hub});
    ASSERT_TRUE(run.Finish()) << run.Output();
    EXPECT_EQ(run.ExitCode(), 0) << run.Output();
    ASSERT_TRUE(run.ProgramStarted()) << run.Output();
    EXPECT_EQ(run.HubAddress(), QString::fromLatin1(GetParam().expected));
    EXPECT_EQ(run.ProgramDataFolder(), run.DemoFolder());
    EXPECT_EQ(run.SimulatorPid(), 0) << "a simulator was started";
    EXPECT_EQ(run.InstalledOrBuilt(), "");
}

INSTANTIATE_TEST_SUITE_P(Hubs, RunScriptAcceptsTest,
                         ::testing::Values(HubArgument{"127.0.0.1:1502", "127.0.0.1:1502"},
                                           HubArgument{"localhost:1502", "127.0.0.1:1502"},
                                           HubArgument{"localhost", "127.0.0.1:502"},
                                           HubArgument{"10.0.0.7", "10.0.0.7:502"},
                                           HubArgument{"192.168.255.254:65535", "192.168.255.254:65535"}),
                         [](const auto &info) { return NameOf(info.param.hub); });

class RunScriptRefusesTest : public ::testing::TestWithParam<HubArgument> {};

// Run without the seam: a refusal after the first install or build step would show as a call of the
// stand-in tools, and a status of 1.
TEST_P(RunScriptRefusesTest, WithAUsageMessageBeforeInstallingBuildingOrStartingAnything) {
    RunScript run;
    ASSERT_TRUE(run.Ready());
    run.Start({"--hub", GetParam().hub}, false);
    ASSERT_TRUE(run.Finish()) << run.Output();
    EXPECT_EQ(run.ExitCode(), 2) << run.Output();
    EXPECT_EQ(run.InstalledOrBuilt(), "");
    EXPECT_TRUE(run.Output().contains("usage:")) << run.Output();
    EXPECT_TRUE(run.Output().contains(GetParam().expected)) << run.Output();
    EXPECT_TRUE(run.Output().contains("IPv4 address")) << run.Output();
    EXPECT_FALSE(run.ProgramStarted());
    EXPECT_EQ(run.SimulatorPid(), 0);
    EXPECT_FALSE(QFile::exists(run.DemoFolder()));
}

// ".invalid" is a name that never resolves (RFC 6761). A port is refused with a host the script takes, so
// that only the port can be what it refuses.
const char *const PortRefused = "the port after the colon";
INSTANTIATE_TEST_SUITE_P(
    Hubs, RunScriptRefusesTest,
    ::testing::Values(HubArgument{"[::1]:502", "IPv6"}, HubArgument{"::1", "IPv6"},
                      HubArgument{"127.0.0.1:", PortRefused}, HubArgument{"10.0.0.300", "past 255"},
                      HubArgument{"127.0.0.1:0", PortRefused}, HubArgument{"127.0.0.1:65536", PortRefused},
                      HubArgument{"127.0.0.1:70000", PortRefused}, HubArgument{"localhost:abc", PortRefused},
                      HubArgument{"127.0.0.1:abc", PortRefused}, HubArgument{"10.0.0", "four numbers"},
                      HubArgument{"no-such-hub.invalid", "does not resolve"}),
    [](const auto &info) { return NameOf(info.param.hub); });

// Port 15020 was the simulator's fixed port: held here by a listener of the test (or by whoever already
// holds it), the demo still talks only to its own simulator, on the port that simulator took. No other test
// uses the port.
TEST(RunScriptTest, TheProgramIsGivenThePortItsOwnSimulatorTookNeverAHeldOne) {
    QTcpServer held;
    const bool holding = held.listen(QHostAddress::LocalHost, 15020);

    RunScript run;
    ASSERT_TRUE(run.Ready());
    run.Start({});
    ASSERT_TRUE(run.WaitForProgram()) << run.Output();
    const QString address = run.HubAddress();
    ASSERT_TRUE(address.startsWith("127.0.0.1:")) << address;
    const quint16 port = address.mid(10).toUShort();
    EXPECT_NE(port, 0) << address;
    EXPECT_NE(port, 15020) << address << (holding ? "" : " (15020 was held by another program)");
    EXPECT_EQ(UnitNameAt(port), SimulatorName) << "the program's port is not the script's simulator";
    EXPECT_EQ(run.ProgramDataFolder(), run.DemoFolder());
    const qint64 simulator = run.SimulatorPid();
    EXPECT_GT(simulator, 0);

    ASSERT_TRUE(run.Finish()) << run.Output();
    EXPECT_EQ(run.ExitCode(), 0) << run.Output();
    EXPECT_TRUE(run.Output().contains(QStringLiteral("listening on 127.0.0.1:%1").arg(port))) << run.Output();
    EXPECT_FALSE(Running(simulator)) << "the simulator was left running";
    EXPECT_EQ(run.InstalledOrBuilt(), "");
}

TEST(RunScriptTest, EndsWithTheProgramsStatusAndStopsTheSimulator) {
    RunScript run;
    ASSERT_TRUE(run.Ready());
    run.Start({});
    ASSERT_TRUE(run.WaitForProgram()) << run.Output();
    const qint64 simulator = run.SimulatorPid();
    EXPECT_GT(simulator, 0);
    run.Release(3);
    ASSERT_TRUE(run.WaitForEnd()) << run.Output();
    EXPECT_EQ(run.ExitCode(), 3) << run.Output();
    EXPECT_EQ(run.ProgramSignals(), "");
    EXPECT_FALSE(Running(simulator)) << "the simulator was left running";
}

// A signal to the script ends the program as closing its window does (the program closes on SIGTERM and
// saves its files), waits for it, stops the simulator and ends the script with the signal's status. The
// program has SIGTERM whatever the script had: a job in the background ignores SIGINT.
struct ScriptSignal {
    const char *name;
    int number;
};
void PrintTo(const ScriptSignal &signal, std::ostream *os) {
    *os << signal.name;
}

class RunScriptSignalTest : public ::testing::TestWithParam<ScriptSignal> {};

TEST_P(RunScriptSignalTest, ClosesTheProgramAndStopsTheSimulator) {
    RunScript run;
    ASSERT_TRUE(run.Ready());
    run.Start({});
    ASSERT_TRUE(run.WaitForProgram()) << run.Output();
    const qint64 program = run.ProgramPid(), simulator = run.SimulatorPid();
    ASSERT_GT(program, 0);
    ASSERT_GT(simulator, 0);
    ASSERT_TRUE(run.Signal(GetParam().number));
    ASSERT_TRUE(run.WaitForEnd()) << run.Output();
    EXPECT_EQ(run.ExitCode(), 128 + GetParam().number) << run.Output();
    // Noted as the program closed: the script waited for it.
    EXPECT_EQ(run.ProgramSignals(), "TERM\n") << "the program was not closed, or the script did not wait";
    EXPECT_FALSE(Running(program)) << "the program was left running";
    EXPECT_FALSE(Running(simulator)) << "the simulator was left running";
}

INSTANTIATE_TEST_SUITE_P(Signals, RunScriptSignalTest,
                         ::testing::Values(ScriptSignal{"SIGTERM", SIGTERM}, ScriptSignal{"SIGINT", SIGINT},
                                           ScriptSignal{"SIGHUP", SIGHUP}),
                         CaseName);

// Runs the script with a simulator that fails, and checks that the script stops with status 1 and a
// message before the program starts.
void ExpectTheScriptStopsBeforeTheProgram(RunScript &run) {
    ASSERT_TRUE(run.Ready());
    run.Start({});
    ASSERT_TRUE(run.Finish()) << run.Output();
    EXPECT_EQ(run.ExitCode(), 1) << run.Output();
    EXPECT_FALSE(run.ProgramStarted());
    EXPECT_TRUE(run.Output().contains("the program is not started")) << run.Output();
}

TEST(RunScriptTest, ASimulatorThatCannotListenStopsTheScriptBeforeTheProgram) {
    RunScript run(Simulator::CannotListen);
    ExpectTheScriptStopsBeforeTheProgram(run);
    EXPECT_TRUE(run.Output().contains("refused by the test")) << run.Output(); // what the simulator said
}

TEST(RunScriptTest, ASimulatorThatNeverSaysWhereItListensIsStoppedAndSoIsTheScript) {
    RunScript run(Simulator::NeverSaysWhere);
    ExpectTheScriptStopsBeforeTheProgram(run);
    const qint64 simulator = run.SimulatorPid();
    EXPECT_GT(simulator, 0);
    EXPECT_FALSE(Running(simulator)) << "the simulator was left running";
}

} // namespace
