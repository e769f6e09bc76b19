// The simulator's command line.
#include "HubSimOptions.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

// Two --exception options keep their command-line order; the first gave only an address and came
// back with code 2, while the second split 8999:4 at the colon into address and code.
TEST(HubSimOptionsTest, EveryOptionIsTaken) {
    HubSimOptions options;
    QString error;
    ASSERT_TRUE(ParseHubSimArguments(
        {"hubsim",    "--tcp",       "1502", "--rtu",       "/tmp/x/b", "--delay",       "250", "--drop",
         "4",         "--exception", "605",  "--exception", "8999:4",   "--close-after", "10",  "--version",
         "1,60,1,22", "--status",    "0x13", "--lifetime",  "30",       "--baud",        "9600"},
        &options, &error))
        << error;
    EXPECT_EQ(options.tcpPort, 1502);
    EXPECT_EQ(options.rtuDevice, "/tmp/x/b");
    EXPECT_EQ(options.replyDelayMs, 250);
    EXPECT_EQ(options.dropEvery, 4);
    ASSERT_EQ(options.exceptions.size(), 2);
    EXPECT_EQ(options.exceptions[0].address, 605);
    EXPECT_EQ(options.exceptions[0].code, 2);
    EXPECT_EQ(options.exceptions[1].address, 8999);
    EXPECT_EQ(options.exceptions[1].code, 4);
    EXPECT_EQ(options.closeAfter, 10);
    EXPECT_EQ(options.identity.version, (std::array<quint16, 4>{{1, 60, 1, 22}}));
    EXPECT_EQ(options.identity.status, 0x13);
    EXPECT_EQ(options.lifetimeSeconds, 30);
    EXPECT_EQ(options.baud, 9600);
}

TEST(HubSimOptionsTest, WrongOptionsAreRefusedWithAReason) {
    // Each case breaks one rule: a bare program name with neither --tcp nor --rtu, a port above
    // 65535, an exception code of 0, an exception with no number, a version of three parts instead
    // of four, a negative delay, a word that is no option, and a baud of 0 or not a number.
    const QStringList cases[] = {
        {"hubsim"},
        {"hubsim", "--tcp", "70000"},
        {"hubsim", "--tcp", "502", "--exception", "605:0"},
        {"hubsim", "--tcp", "502", "--exception", "abc"},
        {"hubsim", "--tcp", "502", "--version", "1,2,3"},
        {"hubsim", "--tcp", "502", "--delay", "-5"},
        {"hubsim", "--tcp", "502", "stray"},
        {"hubsim", "--rtu", "/tmp/x/b", "--baud", "0"},
        {"hubsim", "--rtu", "/tmp/x/b", "--baud", "fast"},
    };
    for (const QStringList &arguments : cases) {
        HubSimOptions options;
        QString error;
        // The joined arguments name the failing case, since every case runs in this one test.
        EXPECT_FALSE(ParseHubSimArguments(arguments, &options, &error)) << arguments.join(' ');
        EXPECT_FALSE(error.isEmpty()) << arguments.join(' ');
    }
}
