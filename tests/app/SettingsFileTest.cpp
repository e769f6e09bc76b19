// The settings file: "Save" with the broadcast tables completing it, "Load" with its hub and port writes
// and the four chains of broadcast entries.
#include "FormFixture.h"
#include "RecordedRequest.h"

#include "Mbaxp.h"
#include "RadioGroup.h"
#include "TextFile.h"
#include "TextGrid.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {
QVector<quint16> words(std::initializer_list<int> values) {
    QVector<quint16> out;
    for (int v : values)
        out << static_cast<quint16>(v);
    return out;
}

// A settings file as "Save" writes it, with the values a test puts in: port p's address p, partners
// 10 + p, groups at 1, the hub part as given, broadcast word w of port p at 1000 * p + w.
QStringList SettingsFileLines() {
    QStringList lines(757);
    lines[0] = "Vorelix from Dravelle";
    for (int p = 1; p <= 4; ++p) {
        const int b = 1 + 50 * (p - 1);
        const QString block[] = {QString("***** Port/Link %1 *****").arg(p),
                                 "Port Address",
                                 QString::number(p),
                                 "Parntners",
                                 QString::number(10 + p),
                                 "Channel Type:",
                                 "2",
                                 "Interface Mode:",
                                 "5",
                                 "PLC Timeout Action:",
                                 "1",
                                 "Transmit Mode:",
                                 "1",
                                 p == 1 ? "/*" : "Transmit Mode:",
                                 p == 1 ? "/*" : "1",
                                 "Receive Mode:",
                                 "0"};
        for (int i = 0; i < 17; ++i)
            lines[b + i] = block[i];
        for (int i = 17; i < 50; ++i)
            lines[b + i] = "/*";
    }
    const QString general[] = {"***** General Content *****",
                               "***** Link 1 Control *****",
                               "0",
                               "***** Link 2 Control *****",
                               "1",
                               "***** Link 3 Control *****",
                               "2",
                               "***** Link 4 Control *****",
                               "3",
                               "Modbus Port",
                               "502",
                               "Ethernet Timeout",
                               "30",
                               "Reserved",
                               "Reserved",
                               "Define IP Address",
                               "true",
                               "IP Address",
                               "192",
                               "168",
                               "1",
                               "20",
                               "Router IP Address",
                               "192",
                               "168",
                               "1",
                               "1",
                               "Subnet mask",
                               "255",
                               "255",
                               "255",
                               "0"};
    for (int i = 0; i < 32; ++i)
        lines[201 + i] = general[i];
    for (int line = 233; line < 757; ++line)
        lines[line] = line < 244 ? QString("/*") : QString("/* %1").arg(line);
    for (int portIndex = 0; portIndex < 4; ++portIndex)
        for (int w = 0; w < 123; ++w)
            lines[240 + 128 * portIndex + w] = QString::number(1000 * (portIndex + 1) + w);
    return lines;
}
} // namespace

class SettingsFileTest : public FormFixture {
protected:
    TForm1 &Start() {
        StartForm();
        QObject::connect(form->Mbaxp1, &TMbaxp::Fired, form->Mbaxp1, [this](const MbaxpRequest &r) {
            fired.append({r.handle, r.slaveId, r.address, r.quantity, r.updateRate, r.values});
        });
        return *form;
    }

    QString Path(const QString &name) const { return temp.path() + "/" + name; }

    QString Save(const QString &name = "settings.txt") {
        dialogs.saveFileAnswers = {Path(name)};
        fired.clear();
        form->Button40->click();
        return Path(name);
    }

    void Load(const QString &path) {
        dialogs.openFileAnswers = {path};
        fired.clear();
        form->Button39->click();
    }

    void WriteFile(const QString &name, const QByteArray &bytes) const {
        QFile file(Path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    void WriteLines(const QString &name, const QStringList &lines) const {
        WriteFile(name, (lines.join("\r\n") + "\r\n").toUtf8());
    }

    QStringList Lines(const QString &path) const {
        const QByteArray bytes = ReadAll(path);
        EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
        EXPECT_TRUE(bytes.endsWith("\r\n"));
        QStringList lines = QString::fromUtf8(bytes).split("\r\n");
        lines.removeLast();
        return lines;
    }

    // The hub confirms each broadcast entry of a load that went out, until no port has one outstanding.
    void ConfirmChains() {
        QList<short> outstanding;
        for (const Request &r : fired)
            if (r.handle >= 57 && r.handle <= 60)
                outstanding << r.handle;
        while (!outstanding.isEmpty()) {
            const short handle = outstanding.takeFirst();
            const int before = fired.size();
            form->Mbaxp1->InjectResultOk(handle, {});
            if (fired.size() > before)
                outstanding << handle;
        }
    }

    // The hub answers the broadcast-table reads of these ports: register i of port p holds 1000 * p + i,
    // as in SettingsFileLines().
    void AnswerTables(std::initializer_list<int> ports) {
        for (int port : ports) {
            QVector<quint16> registers(123);
            for (int i = 0; i < 123; ++i)
                registers[i] = static_cast<quint16>(1000 * port + i);
            form->Mbaxp1->InjectResultOk(static_cast<short>(126 + port), registers);
        }
    }

    QList<Request> FiredOn(short handle) const {
        QList<Request> on;
        for (const Request &r : fired)
            if (r.handle == handle)
                on << r;
        return on;
    }

    QList<Request> fired;
};

// ---- save ----

TEST_F(SettingsFileTest, ASaveAsksForTheTablesAndWritesTheWholeFileOnlyOnceTheyAreIn) {
    TForm1 &form = Start();
    form.IP_Port->setText("502");
    form.IP1->setText("10");
    form.edtmask3->setText("255");
    const QString path = Save();

    // The four tables are asked for, ports 1 to 4; until they are in, nothing is on disk.
    EXPECT_EQ(fired, (QList<Request>{{127, 17, 4199, 123, 2500, {}},
                                     {128, 18, 4199, 123, 2500, {}},
                                     {129, 19, 4199, 123, 2500, {}},
                                     {130, 20, 4199, 123, 2500, {}}}));
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(form.SaveActive, 4);
    EXPECT_FALSE(form.Label163->isHidden());
    EXPECT_EQ(form.Label163->text(), "Ports Left: 4");

    AnswerTables({1, 2, 3, 4});
    const QStringList lines = Lines(path);
    ASSERT_EQ(lines.size(), 757);
    const struct {
        int line;
        QString text;
    } cases[] = {
        {0, "Vorelix from Dravelle"},
        {1, "***** Port/Link 1 *****"},
        {2, "Port Address"},
        {4, "Parntners"},
        {6, "Channel Type:"},
        {7, "-1"}, // no channel type selected before the hub was read
        {8, "Interface Mode:"},
        {10, "PLC Timeout Action:"},
        {12, "Transmit Mode:"},
        {14, "/*"},
        {15, "/*"},
        {16, "Receive Mode:"},
        {17, "-1"},
        {18, "/*"},
        {50, "/*"},
        {51, "***** Port/Link 2 *****"},
        {64, "Transmit Mode:"},
        {65, form.findChild<TRadioGroup *>("P2TransmitMode") ? "-1" : "?"},
        {151, "***** Port/Link 4 *****"},
        {200, "/*"},
        {201, "***** General Content *****"},
        {202, "***** Link 1 Control *****"},
        {203, "-1"},
        {208, "***** Link 4 Control *****"},
        {210, "Modbus Port"},
        {211, "502"},
        {212, "Ethernet Timeout"},
        {214, "Reserved"},
        {215, "Reserved"},
        {216, "Define IP Address"},
        {217, "false"},
        {218, "IP Address"},
        {219, "10"},
        {223, "Router IP Address"},
        {228, "Subnet mask"},
        {231, "255"},
        {233, "/*"},
        {239, "/*"},
        {240, "1000"},
        {244, "1004"},
        {362, "1122"},
        {363, "/* 363"},
        {367, "/* 367"},
        {746, "4122"},
        {747, "/* 747"},
        {756, "/* 756"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(lines[c.line], c.text) << "line " << c.line;
    EXPECT_EQ(form.SaveActive, 0);
    EXPECT_EQ(form.Label163->text(), "Save complete");
    EXPECT_EQ(form.OpenDialog1FileName, path) << "the next load offers the file just saved";
}

// A complete save is the file a load reads: with the window showing what a test file holds and the hub
// answering that file's tables, the save writes that file line for line.
TEST_F(SettingsFileTest, ACompleteSaveWritesTheFileLineForLine) {
    TForm1 &form = Start();
    for (int p = 1; p <= 4; ++p) {
        const QString name = QString("P%1").arg(p);
        form.findChild<QLineEdit *>(name + "Address")->setText(QString::number(p));
        form.findChild<QLineEdit *>(name + "Partners")->setText(QString::number(10 + p));
        const std::pair<const char *, int> groups[] = {{"ChannelType", 2},
                                                       {"InterfaceMode", 5},
                                                       {"PLCTimeoutAction", 1},
                                                       {"TransmitMode", 1},
                                                       {"ReceiveMode", 0}};
        for (const auto &[group, index] : groups)
            form.findChild<TRadioGroup *>(name + group)->SetItemIndex(index);
    }
    // A link control has three items: the fourth one's choice differs from the file's.
    TRadioGroup *const links[] = {form.Link1Control, form.Link2Control, form.Link3Control, form.Link4Control};
    for (int i = 0; i < 4; ++i)
        links[i]->SetItemIndex(i % 3);
    QStringList expected = SettingsFileLines();
    expected[209] = "0";
    form.IP_Port->setText("502");
    form.IPTimeout->setText("30");
    form.CheckBox1->setChecked(true);
    const std::pair<QLineEdit *, const char *> edits[] = {
        {form.IP1, "192"},        {form.IP2, "168"},        {form.IP3, "1"},        {form.IP4, "20"},
        {form.edtRouter1, "192"}, {form.edtRouter2, "168"}, {form.edtRouter3, "1"}, {form.edtRouter4, "1"},
        {form.edtMask1, "255"},   {form.edtMask2, "255"},   {form.edtmask3, "255"}, {form.edtMask4, "0"}};
    for (const auto &[edit, text] : edits)
        edit->setText(text);

    const QString path = Save();
    AnswerTables({2, 4, 1, 3});
    EXPECT_EQ(Lines(path), expected);
}

TEST_F(SettingsFileTest, TheFirstFourTablesCompleteTheFileInWhateverOrderTheyCome) {
    TForm1 &form = Start();
    const QString path = Save();
    QStringList labels;
    QObject::connect(form.Mbaxp1, &TMbaxp::ResultOk, form.Mbaxp1, [&] { labels << form.Label163->text(); });
    auto table = [](int port) {
        QVector<quint16> registers(123);
        for (int i = 0; i < 123; ++i)
            registers[i] = static_cast<quint16>(port * 100 + i);
        registers[1] = 0xFFFF; // -1 in the file
        return registers;
    };
    for (int port : {3, 1, 4, 2})
        form.Mbaxp1->InjectResultOk(static_cast<short>(126 + port), table(port));
    EXPECT_EQ(form.SaveActive, 0);

    const QStringList lines = Lines(path);
    ASSERT_EQ(lines.size(), 757);
    for (int port = 1; port <= 4; ++port) {
        const int first = 240 + 128 * (port - 1);
        EXPECT_EQ(lines[first], QString::number(port * 100)) << port;
        EXPECT_EQ(lines[first + 1], "-1") << port;
        EXPECT_EQ(lines[first + 122], QString::number(port * 100 + 122)) << port;
        EXPECT_EQ(lines[first + 123], QString("/* %1").arg(first + 123)) << port;
    }
    for (int line : {233, 239})
        EXPECT_EQ(lines[line], "/*");
    EXPECT_EQ(lines[747], "/* 747");

    // A reply with no save running stores nothing and still ends on "Save complete".
    form.Mbaxp1->InjectResultOk(127, QVector<quint16>(123, 9));
    EXPECT_EQ(Lines(path), lines);
    EXPECT_EQ(form.Label163->text(), "Save complete");
}

TEST_F(SettingsFileTest, TheProgressLabelCountsThePortsLeft) {
    TForm1 &form = Start();
    Save();
    QStringList texts;
    // The label is set twice in the last step; watch every text it takes.
    for (short handle : {127, 128, 129, 130}) {
        form.Mbaxp1->InjectResultOk(handle, QVector<quint16>(123, 1));
        texts << form.Label163->text();
    }
    EXPECT_EQ(texts, (QStringList{"Ports Left: 4", "Ports Left: 3", "Ports Left: 2", "Save complete"}));
}

// A save that ends before its four tables are in writes nothing: a good file it was to replace stays as it
// was, and the progress label and the exception report say that nothing was saved. Replies that come
// afterwards still fill the grid, store nothing and leave the label as it is.
TEST_F(SettingsFileTest, ASaveEndedBeforeItsTablesAreInWritesNothingAndSaysSo) {
    TForm1 &form = Start();
    const struct {
        const char *name;
        std::function<void()> end;
        QString label, why;
    } cases[] = {
        {"save dialog cancelled",
         [&] {
             dialogs.saveFileAnswers = {""};
             form.Button40->click();
         },
         "Not saved: cancelled", "its save was cancelled before the broadcast tables were all in"},
        {"broadcast Read", [&] { form.Button23->click(); }, "Not saved: ended by Read",
         "\"Read\" asked for the broadcast tables before the save had them all"},
        {"port 3's table not read", [&] { form.Mbaxp1->InjectResultError(129, mbeTimeout); },
         "Not saved: no table from port 3",
         "the broadcast table of port 3 could not be read (12 : Timeout: no reply from the unit)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WriteLines("good.txt", SettingsFileLines());
        const QByteArray good = ReadAll(Path("good.txt"));
        const QString path = Save("good.txt");
        AnswerTables({1, 2});
        c.end();
        EXPECT_EQ(form.SaveActive, 0);
        EXPECT_EQ(form.Label163->text(), c.label);
        const QString report =
            "EFCreateError : Nothing was written to the settings file \"" + path + "\": " + c.why;
        EXPECT_EQ(LastLogText(), " - Exception: " + report);
        EXPECT_EQ(form.Label149->text(), "Exception: " + report);

        for (short handle : {127, 128, 129, 130})
            form.Mbaxp1->InjectResultOk(handle, QVector<quint16>(123, 7));
        EXPECT_EQ(ReadAll(path), good);
        EXPECT_EQ(form.Label163->text(), c.label);
        EXPECT_EQ(GridCell(form.StringGrid1, 4, 1), "7") << "the grid still shows the replies";
    }
}

// What the label said belongs to the save it was about: a new save shows its own progress at once, and a
// save that a newer one replaced writes nothing and says so in the report.
TEST_F(SettingsFileTest, ANewSaveNeverShowsAnEarlierSavesOutcome) {
    TForm1 &form = Start();
    Save("first.txt");
    AnswerTables({1, 2, 3, 4});
    ASSERT_EQ(form.Label163->text(), "Save complete");

    const QString second = Save("second.txt");
    EXPECT_EQ(form.Label163->text(), "Ports Left: 4");
    AnswerTables({1});
    EXPECT_EQ(form.Label163->text(), "Ports Left: 4");

    const QString third = Save("third.txt");
    EXPECT_EQ(LastLogText(), " - Exception: EFCreateError : Nothing was written to the settings file \"" +
                                 second + "\": a new save began before the broadcast tables were all in");
    EXPECT_EQ(form.Label163->text(), "Ports Left: 4");
    AnswerTables({1, 2, 3});
    EXPECT_EQ(form.Label163->text(), "Ports Left: 2");
    AnswerTables({4});
    EXPECT_EQ(form.Label163->text(), "Save complete");
    EXPECT_EQ(Lines(third).size(), 757);
    EXPECT_FALSE(QFileInfo::exists(second));
}

// The save keeps its lines in memory, so whatever becomes of the file while the tables come does not
// matter: the last table writes the file whole.
TEST_F(SettingsFileTest, WhatBecomesOfTheFileBetweenTablesDoesNotMatter) {
    TForm1 &form = Start();
    const struct {
        const char *name;
        std::function<void(const QString &path)> spoil;
    } cases[] = {
        {"file gone", [](const QString &path) { QFile::remove(path); }},
        {"file cut short",
         [](const QString &path) {
             const QStringList lines = QString::fromUtf8(ReadAll(path)).split("\r\n").mid(0, 300);
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
             file.write((lines.join("\r\n") + "\r\n").toUtf8());
         }},
        {"file written by another program",
         [](const QString &path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
             file.write("something else\r\n");
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WriteLines("saved.txt", SettingsFileLines());
        const QString path = Save("saved.txt");
        AnswerTables({1});
        c.spoil(path);
        AnswerTables({2, 3, 4});
        const QStringList lines = Lines(path);
        ASSERT_EQ(lines.size(), 757);
        EXPECT_EQ(lines.mid(240, 123), SettingsFileLines().mid(240, 123));
        EXPECT_EQ(lines[0], "Vorelix from Dravelle");
        EXPECT_EQ(form.Label163->text(), "Save complete");
        EXPECT_FALSE(LastLogText().startsWith(" - Exception: ")) << LastLogText();
    }
}

// A file that cannot be written when the last table comes is reported as any failed write: the report
// names it, the label says nothing was saved and that port's column keeps what it showed; the save is
// over, and a "Read" afterwards shows the tables again.
TEST_F(SettingsFileTest, ASaveWhoseFileCannotBeWrittenSaysSoAndLeavesTheLastPortsColumn) {
    TForm1 &form = Start();
    const QString path = Save("a folder in its place.txt");
    AnswerTables({1, 2, 3});
    ASSERT_TRUE(QDir().mkpath(path));
    const QString shown = GridCell(form.StringGrid1, 4, 1);

    form.Mbaxp1->InjectResultOk(130, QVector<quint16>(123, 55));
    EXPECT_TRUE(LastLogText().startsWith(" - Exception: EFCreateError : ")) << LastLogText();
    EXPECT_TRUE(LastLogText().contains(path)) << LastLogText();
    EXPECT_EQ(form.Label163->text(), "Not saved: the file could not be written");
    EXPECT_EQ(GridCell(form.StringGrid1, 4, 1), shown) << "port 4's column is not refreshed";
    EXPECT_EQ(GridCell(form.StringGrid1, 4, 123), shown);
    EXPECT_EQ(form.SaveActive, 0);
    EXPECT_TRUE(QFileInfo(path).isDir());

    form.Button23->click();
    form.Mbaxp1->InjectResultOk(130, QVector<quint16>(123, 55));
    EXPECT_EQ(GridCell(form.StringGrid1, 4, 1), "55");
    EXPECT_EQ(form.Label163->text(), "Not saved: the file could not be written");
}

// ---- load ----

TEST_F(SettingsFileTest, ALoadWritesTheHubAndEachPortAndStartsTheFourChains) {
    TForm1 &form = Start();
    // What the hub reported last of the two registers the file does not hold.
    QVector<quint16> general(108, 0);
    general[111 - 99] = 2;
    form.Mbaxp1->InjectResultOk(1, general);
    QVector<quint16> port3(11, 0);
    port3[1006 - 999] = 5;
    form.Mbaxp1->InjectResultOk(19, port3);

    QStringList lines = SettingsFileLines();
    const int b2 = 51, b3 = 101;
    lines[b2 + 6] = "-1";    // port 2: no channel type
    lines[b2 + 8] = "-1";    // no interface mode
    lines[b2 + 12] = "-1";   // no transmit mode
    lines[b2 + 14] = "1";    // the second transmit value is not read
    lines[b2 + 16] = "-1";   // no receive mode
    lines[b3 + 2] = "70000"; // the register keeps the low 16 bits
    WriteLines("load.txt", lines);
    Load(Path("load.txt"));

    EXPECT_FALSE(form.Label162->isHidden());
    EXPECT_EQ(form.Label162->text(), "Write Started");
    EXPECT_EQ(form.LoadedData, lines);
    const QList<Request> expected = {
        {137, 17, 1000, 8, 1000, words({1, 11, 2, -1, 0, 1, 0, 1})},
        {138, 18, 1000, 8, 1000, words({2, 12, -1, 0, 0, -5, 0, 1})},
        {139, 19, 1000, 8, 1000, words({70000 & 0xFFFF, 13, 2, -1, 0, 1, 5, 1})},
        {140, 20, 1000, 8, 1000, words({4, 14, 2, -1, 0, 1, 0, 1})},
        {136, 16, 105, 20, 1000,
         words({0, 1, 2, 3, 502, 30, 2, 1, 192, 168, 1, 20, 192, 168, 1, 1, 255, 255, 255, 0})},
        {57, 17, 4199, 2, 1000, words({1000, 1001})},
        {58, 18, 4199, 2, 1000, words({2000, 2001})},
        {59, 19, 4199, 2, 1000, words({3000, 3001})},
        {60, 20, 4199, 2, 1000, words({4000, 4001})},
    };
    EXPECT_EQ(fired, expected);
}

TEST_F(SettingsFileTest, EachConfirmedChainWriteSendsThePortsNextEntryUntilTheLoadIsComplete) {
    TForm1 &form = Start();
    WriteLines("load.txt", SettingsFileLines());
    Load(Path("load.txt"));
    QStringList texts;
    QObject::connect(form.Mbaxp1, &TMbaxp::ResultOk, form.Mbaxp1, [&] { texts << form.Label162->text(); });

    // Port 2 a step ahead of the others, to see the chains run side by side.
    fired.clear();
    form.Mbaxp1->InjectResultOk(58, {});
    EXPECT_EQ(form.Label162->text(), "Per Port: 0 : 1 : 0 : 0");
    EXPECT_EQ(fired, (QList<Request>{{58, 18, 4203, 2, 1000, words({2004, 2005})}}));
    // The hub confirms each port's outstanding write in turn until no port has one.
    QList<short> outstanding = {57, 58, 59, 60};
    while (!outstanding.isEmpty()) {
        const short handle = outstanding.takeFirst();
        const int before = fired.size();
        form.Mbaxp1->InjectResultOk(handle, {});
        if (fired.size() > before)
            outstanding << handle;
    }
    // References 1 to 29 follow the first; the last one's words sit at 240 + 116 of the port's area.
    for (short handle : {57, 58, 59, 60})
        EXPECT_EQ(FiredOn(handle).size(), 29) << handle;
    EXPECT_EQ(FiredOn(60).last(), (Request{60, 20, 4199 + 116, 2, 1000, words({4116, 4117})}));
    EXPECT_EQ(texts.size(), 120);
    EXPECT_EQ(texts[0], "Per Port: 0 : 1 : 0 : 0");
    // A finishing port shows 30 before its counter goes back to 0; the last one ends on "Load Complete".
    EXPECT_EQ(texts.filter(QRegularExpression("^Per Port: .*\\b30\\b")).size(), 3)
        << texts.join("\n").toStdString();
    EXPECT_EQ(form.Label162->text(), "Load Complete");
    for (short counter : form.WriteCounter)
        EXPECT_EQ(counter, 0);
}

TEST_F(SettingsFileTest, ASecondLoadRestartsTheChainsWithTheNewLines) {
    TForm1 &form = Start();
    WriteLines("first.txt", SettingsFileLines());
    Load(Path("first.txt"));
    for (int i = 0; i < 5; ++i)
        form.Mbaxp1->InjectResultOk(57, {});
    EXPECT_EQ(form.WriteCounter[0], 5);

    QStringList second = SettingsFileLines();
    second[240] = "77";
    second[244] = "88";
    WriteLines("second.txt", second);
    Load(Path("second.txt"));
    for (short counter : form.WriteCounter)
        EXPECT_EQ(counter, 0);
    EXPECT_EQ(FiredOn(57), (QList<Request>{{57, 17, 4199, 2, 1000, words({77, 1001})}}));
    fired.clear();
    form.Mbaxp1->InjectResultOk(57, {});
    EXPECT_EQ(fired, (QList<Request>{{57, 17, 4203, 2, 1000, words({88, 1005})}}));
}

TEST_F(SettingsFileTest, AFileWithoutTheSignatureIsRefusedAndTheRunningChainsKeepTheirLines) {
    TForm1 &form = Start();
    WriteLines("good.txt", SettingsFileLines());
    Load(Path("good.txt"));
    const QStringList loaded = form.LoadedData;
    for (const QString &first :
         {QString("vorelix from dravelle"), QString("Vorelix from Dravelle "), QString()}) {
        QStringList lines = SettingsFileLines();
        lines[0] = first;
        WriteLines("bad.txt", lines);
        dialogs.calls.clear();
        Load(Path("bad.txt"));
        ASSERT_EQ(dialogs.Count("message"), 1) << first;
        EXPECT_EQ(dialogs.calls.last().text, "This file is not as I expected it to be, I will not use it.");
        EXPECT_EQ(dialogs.calls.last().icon, MsgIcon::Error);
        EXPECT_TRUE(fired.isEmpty()) << first;
        EXPECT_EQ(form.LoadedData, loaded);
        EXPECT_EQ(form.Label162->text(), "Write Started");
    }
    fired.clear();
    form.Mbaxp1->InjectResultOk(57, {});
    EXPECT_EQ(fired, (QList<Request>{{57, 17, 4203, 2, 1000, words({1004, 1005})}}));
}

TEST_F(SettingsFileTest, Line217IsFalseOnlyWhenItSaysExactlyFalse) {
    Start();
    const struct {
        QString text;
        quint16 value;
    } cases[] = {{"false", 0}, {"true", 1}, {"False", 1}, {"", 1}, {"0", 1}};
    for (const auto &c : cases) {
        QStringList lines = SettingsFileLines();
        lines[217] = c.text;
        WriteLines("load.txt", lines);
        Load(Path("load.txt"));
        const QList<Request> hub = FiredOn(136);
        ASSERT_EQ(hub.size(), 1) << c.text;
        EXPECT_EQ(hub[0].values[7], c.value) << '"' << c.text << '"';
    }
}

TEST_F(SettingsFileTest, FilesOfTheWindowsProgramLoad) {
    Start();
    QStringList lines = SettingsFileLines();
    lines[4] = QString("Parntners ") + QChar(0xE9);
    // Windows-1252 with CR LF, a label holding a character outside ASCII.
    const QByteArray cp1252 = lines.join("\r\n").toLatin1() + "\r\n";
    const QList<QByteArray> files = {
        cp1252,
        "\xEF\xBB\xBF" + lines.join("\r\n").toUtf8() + "\r\n",
        lines.join("\n").toUtf8(),
    };
    for (const QByteArray &bytes : files) {
        WriteFile("windows.txt", bytes);
        Load(Path("windows.txt"));
        EXPECT_EQ(FiredOn(136).size(), 1);
        EXPECT_EQ(FiredOn(60).size(), 1);
        EXPECT_EQ(form->LoadedData.value(4), QString("Parntners ") + QChar(0xE9));
        EXPECT_EQ(dialogs.Count("message"), 0);
    }
}

// Half a configuration in the hub is a broken hub: a file the load cannot use whole writes nothing, and
// the report names the file and its first bad line.
TEST_F(SettingsFileTest, ABadFileWritesNothingAndNamesItsFirstBadLine) {
    TForm1 &form = Start();
    WriteLines("good.txt", SettingsFileLines());
    Load(Path("good.txt"));
    ConfirmChains();
    const QStringList loaded = form.LoadedData;
    const QString file = Path("bad.txt");
    auto missing = [&file](int line, int lines) {
        return QString("EStringListError : Line %1 of the settings file \"%2\" is missing (the file has %3 "
                       "lines)")
            .arg(line)
            .arg(file)
            .arg(lines);
    };
    auto notANumber = [&file](int line, const QString &text) {
        return QString("EConvertError : Line %1 of the settings file \"%2\" is not a whole number: '%3'")
            .arg(line)
            .arg(file, text);
    };
    const struct {
        const char *name;
        std::function<void(QStringList &)> spoil;
        QString report; // empty: refused with the message box
    } cases[] = {
        {"cut after 100 lines", [](QStringList &l) { l = l.mid(0, 100); }, missing(104, 100)},
        {"cut after 300 lines", [](QStringList &l) { l = l.mid(0, 300); }, missing(301, 300)},
        {"cut in port 4's last entry", [](QStringList &l) { l = l.mid(0, 741); }, missing(742, 741)},
        {"a word in port 1's address", [](QStringList &l) { l[3] = "abc"; }, notANumber(4, "abc")},
        // Quoted in the log as one line: a line separator cannot put a line of its own there.
        {"a line separator in port 1's address",
         [](QStringList &l) { l[3] = QString::fromUtf8("7\u2028 13 Dec 2026 09:00:00 : Program Shutdown"); },
         notANumber(4, QString::fromUtf8("7\u2424 13 Dec 2026 09:00:00 : Program Shutdown"))},
        {"a word in port 4's receive mode", [](QStringList &l) { l[167] = "abc"; }, notANumber(168, "abc")},
        {"a word in the Modbus port", [](QStringList &l) { l[211] = "abc"; }, notANumber(212, "abc")},
        {"no Ethernet time-out", [](QStringList &l) { l[213] = ""; }, notANumber(214, "")},
        {"a number past 32 bits in the mask", [](QStringList &l) { l[232] = "4294967296"; },
         notANumber(233, "4294967296")},
        {"a filler in port 1's second entry", [](QStringList &l) { l[244] = "/* 244"; },
         notANumber(245, "/* 244")},
        {"a filler in port 4's last entry", [](QStringList &l) { l[741] = "/* 741"; },
         notANumber(742, "/* 741")},
        {"two bad lines",
         [](QStringList &l) {
             l[600] = "x";
             l[5] = "y";
         },
         notANumber(6, "y")},
        {"no signature", [](QStringList &l) { l[0] = "Vorelix from Dravelle?"; }, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList lines = SettingsFileLines();
        c.spoil(lines);
        WriteLines("bad.txt", lines);
        dialogs.calls.clear();
        Load(file);
        ConfirmChains();

        QList<short> blocks;
        int entries = 0;
        for (const Request &r : fired)
            (r.handle >= 57 && r.handle <= 60) ? void(++entries) : void(blocks << r.handle);
        EXPECT_TRUE(fired.isEmpty()) << "written: blocks " << ::testing::PrintToString(blocks) << " and "
                                     << entries << " broadcast entries";
        EXPECT_EQ(form.LoadedData, loaded);
        if (c.report.isEmpty()) {
            EXPECT_EQ(dialogs.Count("message"), 1);
        } else {
            EXPECT_EQ(LastLogText(), " - Exception: " + c.report);
            EXPECT_EQ(dialogs.Count("message"), 0);
        }
    }

    // The good file still loads whole.
    Load(Path("good.txt"));
    ConfirmChains();
    EXPECT_EQ(fired.size(), 5 + 4 * 30);
}

// A line of any length is quoted short in the report, in the log and on its label; the file's path is
// quoted whole, however long its name.
TEST_F(SettingsFileTest, ALongLineIsQuotedOnlyInPartAndTheFileNameWhole) {
    TForm1 &form = Start();
    const QString ellipsis(QChar(0x2026));
    // Far longer than any quote, and still within the size a settings file may have.
    const QString digits(200000, QLatin1Char('7'));
    const QString longName = QString(200, QLatin1Char('n')) + ".txt";
    for (const QString &name : {QString("long line.txt"), longName}) {
        SCOPED_TRACE(name.left(20).toStdString());
        QStringList lines = SettingsFileLines();
        lines[3] = digits;
        WriteLines(name, lines);
        Load(Path(name));
        EXPECT_TRUE(fired.isEmpty());
        const QString report = QString("EConvertError : Line 4 of the settings file \"%1\" is not a whole "
                                       "number: '%2'")
                                   .arg(Path(name), digits.left(80) + ellipsis);
        EXPECT_EQ(LastLogText(), " - Exception: " + report);
        EXPECT_EQ(form.Label149->text(), "Exception: " + report);
    }
}

// The real file dialogs: a name typed without an extension is a ".txt" file, in "Load" as in "Save".
TEST_F(SettingsFileTest, ANameTypedWithoutAnExtensionIsATxtFileInLoadAsInSave) {
    TForm1 &form = Start();
    WriteLines("typed.txt", SettingsFileLines());
    form.OpenDialog1FileName = temp.path();
    form.SaveDialog1FileName = temp.path();
    SetDialogService(nullptr);
    // Types the name into the next file dialog and confirms it with Enter, as a user would; a dialog
    // that does not take it (or a box it raises) is closed after half a second. Enter goes in from a timer
    // of its own, since a box it raises holds it up.
    int ticks = 0;
    bool typed = false;
    QString answer;
    QTimer user;
    user.setInterval(20);
    QObject::connect(&user, &QTimer::timeout, [&] {
        ++ticks;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (!widget->isVisible())
                continue;
            if (auto *box = qobject_cast<QMessageBox *>(widget); box && ticks > 25)
                box->reject();
            auto *dialog = qobject_cast<QFileDialog *>(widget);
            if (!dialog)
                continue;
            auto *name = dialog->findChild<QLineEdit *>("fileNameEdit");
            if (!typed && name) {
                typed = true;
                QTest::keyClicks(name, answer);
                QTimer::singleShot(0, name, [name] { QTest::keyClick(name, Qt::Key_Return); });
            } else if (ticks > 25) {
                dialog->reject();
            }
        }
    });
    auto answerWith = [&](const QString &name) {
        ticks = 0;
        typed = false;
        answer = name;
        user.start();
    };

    answerWith("typed");
    form.Button39->click();
    EXPECT_EQ(form.OpenDialog1FileName, Path("typed.txt"));
    EXPECT_EQ(fired.size(), 9);
    EXPECT_EQ(form.LoadedData, SettingsFileLines());

    answerWith("saved");
    form.Button40->click();
    EXPECT_EQ(form.SaveDialog1FileName, Path("saved.txt"));
    AnswerTables({1, 2, 3, 4});
    EXPECT_EQ(ReadAll(Path("saved.txt")).count("\r\n"), 757);
    user.stop();
    SetDialogService(&dialogs);
}

TEST_F(SettingsFileTest, AFileThatCannotBeReadIsReported) {
    TForm1 &form = Start();
    Load(Path("missing.txt"));
    EXPECT_TRUE(LastLogText().startsWith(" - Exception: EFOpenError : ")) << LastLogText().toStdString();
    EXPECT_TRUE(fired.isEmpty());
    EXPECT_TRUE(form.LoadedData.isEmpty());
}

// A file far larger than any settings file (the open dialog's "All Files" lets one be picked) is refused
// before any of it is read, and the report names it. Sparse files, so they cost the disk nothing.
TEST_F(SettingsFileTest, AFileLargerThanASettingsFileCanBeIsRefusedUnread) {
    TForm1 &form = Start();
    // The largest file that still loads: a settings file whose last filler line is padded out.
    QStringList lines = SettingsFileLines();
    const qsizetype written = (lines.join("\r\n") + "\r\n").toUtf8().size();
    lines[756] += QString(TextFileReadLimit - written, QLatin1Char(' '));
    WriteLines("at limit.txt", lines);
    ASSERT_EQ(QFileInfo(Path("at limit.txt")).size(), TextFileReadLimit);
    Load(Path("at limit.txt"));
    EXPECT_EQ(FiredOn(136).size(), 1);
    EXPECT_EQ(form.LoadedData.size(), 757);
    const QStringList loaded = form.LoadedData;

    for (const qint64 size : {TextFileReadLimit + 1, 500LL * 1000 * 1000}) {
        SCOPED_TRACE(size);
        QFile sparse(Path("huge.bin"));
        ASSERT_TRUE(sparse.open(QIODevice::WriteOnly) && sparse.resize(size));
        sparse.close();
        QElapsedTimer took;
        took.start();
        Load(Path("huge.bin"));
        EXPECT_LT(took.elapsed(), 1000);
        EXPECT_EQ(LastLogText(), QString(" - Exception: EFOpenError : The file \"%1\" is not read: it holds "
                                         "%L2 bytes, more than the %L3 bytes a file of its kind may hold")
                                     .arg(Path("huge.bin"))
                                     .arg(size)
                                     .arg(TextFileReadLimit));
        EXPECT_TRUE(fired.isEmpty());
        EXPECT_EQ(form.LoadedData, loaded);
    }
}

// "Write Started" is shown once a file is accepted; a refused one (unreadable, too large, without the
// signature, with a bad line) leaves the label as it was: hidden before the first load, and afterwards
// with what the load before it is doing.
TEST_F(SettingsFileTest, ARefusedFileLeavesTheProgressLabelAsItWas) {
    TForm1 &form = Start();
    QStringList noSignature = SettingsFileLines();
    noSignature[0] = "Vorelix";
    WriteLines("no signature.txt", noSignature);
    QStringList badLine = SettingsFileLines();
    badLine[3] = "abc";
    WriteLines("bad line.txt", badLine);
    QFile sparse(Path("huge.txt"));
    ASSERT_TRUE(sparse.open(QIODevice::WriteOnly) && sparse.resize(TextFileReadLimit + 1));
    sparse.close();
    const QStringList refused = {Path("missing.txt"), Path("huge.txt"), Path("no signature.txt"),
                                 Path("bad line.txt")};

    const QString unused = form.Label162->text();
    for (const QString &path : refused) {
        Load(path);
        EXPECT_TRUE(form.Label162->isHidden()) << path;
        EXPECT_EQ(form.Label162->text(), unused) << path;
    }

    WriteLines("good.txt", SettingsFileLines());
    Load(Path("good.txt"));
    EXPECT_EQ(form.Label162->text(), "Write Started");
    form.Mbaxp1->InjectResultOk(58, {});
    const QString progress = form.Label162->text();
    EXPECT_EQ(progress, "Per Port: 0 : 1 : 0 : 0");
    for (const QString &path : refused) {
        Load(path);
        EXPECT_FALSE(form.Label162->isHidden()) << path;
        EXPECT_EQ(form.Label162->text(), progress) << path;
    }
}
