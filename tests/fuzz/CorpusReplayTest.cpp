// Every input kept from fuzzing (fuzz/corpus/<target>) goes through its target once more: the inputs
// that once found a fault, and those that reach deep into the code, stay tests.
#include "FuzzTargets.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

struct Target {
    const char *name;
    void (*run)(const uint8_t *, size_t);
};

const Target Targets[] = {
    {"inifile", FuzzIniFile},    {"textfile", FuzzTextFile}, {"modbus_reply", FuzzModbusReply},
    {"mbap_link", FuzzMbapLink}, {"decoders", FuzzDecoders}, {"settingsfile", FuzzSettingsFile},
};

void PrintTo(const Target &target, std::ostream *os) {
    *os << target.name;
}

class CorpusReplayTest : public ::testing::TestWithParam<Target> {};

} // namespace

TEST_P(CorpusReplayTest, EveryKeptInputRunsClean) {
    const QDir corpus(QStringLiteral(VORELIX_FUZZ_CORPUS "/") + QString::fromLatin1(GetParam().name));
    const QStringList inputs = corpus.entryList(QDir::Files, QDir::Name);
    ASSERT_FALSE(inputs.isEmpty()) << corpus.path().toStdString();
    for (const QString &input : inputs) {
        SCOPED_TRACE(input.toStdString());
        QFile file(corpus.filePath(input));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        GetParam().run(reinterpret_cast<const uint8_t *>(bytes.constData()),
                       static_cast<size_t>(bytes.size()));
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, CorpusReplayTest, ::testing::ValuesIn(Targets), CaseName);
