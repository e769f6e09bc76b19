// "To Excel": the template in the data folder, the cells the window fills, and what reaches the user.
#include "FormFixture.h"

#include "../platform/SpreadsheetReaders.h"
#include "../support/RecordingSystemActions.h"
#include "Mbaxp.h"
#include "RadioGroup.h"
#include "Regional.h"
#include "Spreadsheet.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTabWidget>

namespace {
// What the window may spend filling a template at its bounds. The sanitizers' instrumentation makes the
// program's own code two to three times slower, and a sanitizer build allows for that.
#if defined(__SANITIZE_ADDRESS__)
constexpr qint64 FillBoundMs = 3 * 500;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr qint64 FillBoundMs = 3 * 500;
#else
constexpr qint64 FillBoundMs = 500;
#endif
#else
constexpr qint64 FillBoundMs = 500;
#endif
} // namespace

class SpreadsheetExportTest : public FormFixture {
protected:
    SpreadsheetExportTest() : scoped(&system) {
        QDir().mkpath(Bin());
        QFile program(Bin() + "/localc");
        program.open(QIODevice::WriteOnly);
        program.write("#!/bin/sh\n");
        program.close();
        program.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
        TSpreadsheetApplication::SetSearchPaths({Bin()});
    }
    ~SpreadsheetExportTest() override { TSpreadsheetApplication::SetSearchPaths({}); }

    QString Bin() const { return temp.path() + "/apps"; }

    // The workbook the last export showed, as openpyxl reads it.
    ReadBack Shown() {
        EXPECT_FALSE(system.opened.isEmpty());
        if (system.opened.isEmpty())
            return {};
        const QString path = system.opened.last().toLocalFile();
        EXPECT_TRUE(path.startsWith(DataDir() + "/Vorelix ")) << path;
        const ReadBack read = ReadWithOpenpyxl(path);
        EXPECT_TRUE(read.ok) << read.error;
        return read;
    }

    RecordingSystemActions system;
    ScopedSystemActions scoped;
};

TEST_F(SpreadsheetExportTest, BeforeTheHubIsReadTheNetworkCellsAreFilledAndTheFillingStopsAtTheFirstGroup) {
    TForm1 &form = StartForm();
    const QString octets[12] = {"10", "1", "2", "3", "10", "1", "2", "254", "255", "255", "255", "0"};
    QLineEdit *const edits[12] = {form.IP1,        form.IP2,        form.IP3,        form.IP4,
                                  form.edtRouter1, form.edtRouter2, form.edtRouter3, form.edtRouter4,
                                  form.edtMask1,   form.edtMask2,   form.edtmask3,   form.edtMask4};
    for (int i = 0; i < 12; ++i)
        edits[i]->setText(octets[i]);
    form.IP_Port->setText("502");
    form.IPTimeout->setText("30");
    form.Edit15->setText("=1+1"); // a unit name as a hub may hold it

    form.Button41->click();
    EXPECT_TRUE(QFile::exists(form.SpreadsheetTemplatePath()));
    EXPECT_EQ(form.SpreadsheetTemplatePath(), DataDir() + "/Vorelix.xlsx");
    ASSERT_EQ(system.opened.size(), 1);
    EXPECT_TRUE(system.started.isEmpty());
    const ReadBack read = Shown();

    const char *const octetCells[12] = {"H17", "J17", "L17", "N17", "H18", "J18",
                                        "L18", "N18", "H19", "J19", "L19", "N19"};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(read.Text(octetCells[i]), octets[i]) << octetCells[i];
    const struct {
        const char *cell;
        QString text;
    } cells[] = {
        {"AE13", RegionalDateTime(clock)}, {"P17", "502"}, {"Z17", "30"}, {"Z18", "No"}, {"Z19", "=1+1"},
    };
    for (const auto &c : cells) {
        EXPECT_EQ(read.Text(c.cell), c.text) << c.cell;
        EXPECT_EQ(read.Type(c.cell), "s") << c.cell;
    }
    // No transmission control is selected yet: nothing from row 22 on.
    for (const char *cell : {"H22", "H25", "X28", "L28", "L35", "X58", "L65"})
        EXPECT_FALSE(read.Has(cell)) << cell;
    // The template's labels are there beside the values.
    EXPECT_EQ(read.Text("B17"), "IP address");
    EXPECT_EQ(read.Text("B28"), "Port number");
    EXPECT_FALSE(LastLogText().contains("Exception")) << LastLogText();
}

TEST_F(SpreadsheetExportTest, EachExportIsANewApplicationAndANewFileAndTheTemplateStaysAsItWas) {
    TForm1 &form = StartForm();
    form.CheckBox1->setChecked(true);
    form.Link1Control->SetItemIndex(0);
    form.Link2Control->SetItemIndex(1);
    form.Button41->click();
    const auto first = form.Excel;
    const QByteArray templateBytes = ReadAll(form.SpreadsheetTemplatePath());
    form.Button41->click();
    EXPECT_NE(form.Excel, first);
    EXPECT_EQ(ReadAll(form.SpreadsheetTemplatePath()), templateBytes);
    ASSERT_EQ(system.opened.size(), 2);
    EXPECT_NE(system.opened[0], system.opened[1]);

    const ReadBack read = Shown();
    EXPECT_EQ(read.Text("Z18"), "Yes");
    EXPECT_EQ(read.Text("H22"), form.Link1Control->Items()[0]);
    EXPECT_EQ(read.Text("H23"), form.Link2Control->Items()[1]);
    EXPECT_FALSE(read.Has("H24"));
}

// The filled workbook opens with the application the desktop has for .xlsx files; the list of
// spreadsheet programs is the fallback for a desktop that cannot open it, whether its opener cannot be
// started at all or ends later, when the click has long been handled, without having opened it.
TEST_F(SpreadsheetExportTest, TheDesktopOpensTheWorkbookAndTheProgramListIsTheFallback) {
    TForm1 &form = StartForm();
    const struct {
        const char *name;
        bool openerStarts;
        bool openerFailsLater;
        bool programInstalled;
    } cases[] = {
        {"the opener opens it", true, false, true},
        {"the opener cannot be started", false, false, true},
        {"the opener ends without opening it", true, true, true},
        {"the opener ends without opening it and no program is installed", true, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        system.opened.clear();
        system.started.clear();
        system.openAnswer = c.openerStarts;
        TSpreadsheetApplication::SetSearchPaths({c.programInstalled ? Bin() : temp.path() + "/nothing-here"});
        const QString logBefore = LastLogText();
        form.Button41->click();
        ASSERT_EQ(system.opened.size(), 1);
        const QString shown = system.opened[0].toLocalFile();
        EXPECT_TRUE(QFileInfo(shown).isFile()) << shown;
        EXPECT_EQ(system.started.size(), c.openerStarts ? 0 : 1) << "the fallback starts at once or not yet";
        if (c.openerFailsLater)
            system.OpenerFails();

        const bool fallback = !c.openerStarts || c.openerFailsLater;
        if (fallback && c.programInstalled) {
            ASSERT_EQ(system.started.size(), 1);
            EXPECT_EQ(system.started[0].program, Bin() + "/localc");
            EXPECT_EQ(system.started[0].arguments, QStringList{shown});
            EXPECT_EQ(system.started[0].workingDirectory, DataDir());
        } else {
            EXPECT_TRUE(system.started.isEmpty()) << "no program of the list is started beside the desktop's";
        }
        if (fallback && !c.programInstalled) {
            EXPECT_TRUE(
                LastLogText().startsWith(" - Exception: ESpreadsheetError : The desktop could not open"))
                << LastLogText();
            EXPECT_TRUE(LastLogText().contains("localc"))
                << "names the programs looked for: " << LastLogText();
            EXPECT_TRUE(form.Label149->text().contains(QFileInfo(shown).fileName())) << form.Label149->text();
        } else {
            EXPECT_EQ(LastLogText(), logBefore);
        }
    }
}

TEST_F(SpreadsheetExportTest, NothingToShowTheWorkbookOrABrokenTemplateReachesTheExceptionReport) {
    TForm1 &form = StartForm();
    system.openAnswer = false;
    TSpreadsheetApplication::SetSearchPaths({temp.path() + "/nothing-here"});
    form.Button41->click();
    EXPECT_TRUE(LastLogText().startsWith(" - Exception: ESpreadsheetError : ")) << LastLogText();
    EXPECT_TRUE(LastLogText().contains("localc")) << "names the programs looked for: " << LastLogText();
    EXPECT_EQ(system.opened.size(), 1);
    EXPECT_TRUE(system.started.isEmpty());

    system.openAnswer.reset();
    TSpreadsheetApplication::SetSearchPaths({Bin()});
    QFile broken(form.SpreadsheetTemplatePath());
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a workbook");
    broken.close();
    form.Button41->click();
    EXPECT_TRUE(LastLogText().startsWith(" - Exception: ESpreadsheetError : ")) << LastLogText();
    EXPECT_TRUE(LastLogText().contains("Vorelix.xlsx")) << LastLogText();
    EXPECT_EQ(ReadAll(form.SpreadsheetTemplatePath()), "not a workbook")
        << "a present template is never replaced";
    EXPECT_EQ(system.opened.size(), 1);
}

TEST_F(SpreadsheetExportTest, OnceTheHubHasBeenReadAllFiftySevenCellsAreFilledWithThePortNames) {
    TForm1 &form = StartForm();
    form.Mbaxp1->InjectResultOk(1, QVector<quint16>(108, 0));
    for (short port = 1; port <= 4; ++port)
        form.Mbaxp1->InjectResultOk(static_cast<short>(16 + port),
                                    {static_cast<quint16>(port), 1, 2, 1, 0, 0, 0, 0, 0, 0, 0});
    form.PageControl1->setTabText(form.PageControl1->indexOf(form.Port1), "Boiler house");

    form.Button41->click();
    const ReadBack read = Shown();
    QStringList cells = {"AE13", "H17", "J17", "L17", "N17", "P17", "Z17", "H18", "J18", "L18", "N18",
                         "Z18",  "H19", "J19", "L19", "N19", "Z19", "H22", "H23", "H24", "H25"};
    for (int first : {28, 38, 48, 58}) {
        cells << QString("X%1").arg(first);
        for (int r = 0; r < 8; ++r)
            cells << QString("L%1").arg(first + r);
    }
    ASSERT_EQ(cells.size(), 57);
    for (const QString &cell : cells) {
        EXPECT_TRUE(read.Has(cell)) << cell.toStdString();
        EXPECT_EQ(read.Type(cell), "s") << cell.toStdString();
    }
    EXPECT_EQ(read.Text("X28"), "Boiler house");
    EXPECT_EQ(read.Text("X38"), "Port 2");
    EXPECT_EQ(read.Text("L48"), "3") << "the port number the hub reported";
    auto *channelType = form.findChild<TRadioGroup *>("P4ChannelType");
    ASSERT_TRUE(channelType);
    EXPECT_EQ(read.Text("L61"), channelType->Items().value(channelType->ItemIndex()));
}

// A unit name whose registers hold a lone surrogate ('A', 'B', 0xD800, 'C', 'D') reaches the sheet as
// U+FFFD: the workbook still opens and every cell is there. Before, the sheet ended in mid-element.
TEST_F(SpreadsheetExportTest, AUnitNameWithALoneSurrogateLeavesAWorkbookThatOpens) {
    TForm1 &form = StartForm();
    QVector<quint16> name(15, u' ');
    const quint16 sent[] = {'A', 'B', 0xD800, 'C', 'D'};
    std::copy(std::begin(sent), std::end(sent), name.begin());
    form.Mbaxp1->InjectResultOk(10, name);
    ASSERT_EQ(form.Edit15->text().at(2).unicode(), 0xD800);
    form.IP1->setText("10");

    form.Button41->click();
    const ReadBack read = Shown();
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.Text("Z19"), QString("AB") + QChar(QChar::ReplacementCharacter) + "CD" + QString(10, ' '));
    EXPECT_EQ(read.Text("H17"), "10");
    EXPECT_TRUE(read.Has("AE13"));
    EXPECT_FALSE(LastLogText().startsWith(" - Exception: ")) << LastLogText();
}

// A template far larger than a workbook may be (sparse, so it costs the disk nothing) is not unpacked:
// the export says so, naming it, and shows nothing.
TEST_F(SpreadsheetExportTest, ATemplateFarTooLargeIsRefusedUnread) {
    TForm1 &form = StartForm();
    QFile huge(form.SpreadsheetTemplatePath());
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly) && huge.resize(500LL * 1000 * 1000));
    huge.close();
    form.Button41->click();
    EXPECT_TRUE(LastLogText().startsWith(" - Exception: ESpreadsheetError : The workbook \"" +
                                         form.SpreadsheetTemplatePath() + "\" is not opened: it holds "))
        << LastLogText();
    EXPECT_TRUE(system.opened.isEmpty());
    EXPECT_EQ(QFileInfo(form.SpreadsheetTemplatePath()).size(), 500LL * 1000 * 1000);
}

// The costliest template a workbook's bounds let through: its sheet filled out to the XML bound with
// styled cells (each an element with attributes, which the XML reader spends most on), a picture that
// does not compress filling out what it may unpack to, and as many parts as it may have. It is filled
// and shown well within half a second; one byte more of sheet and it is refused at once, with a message
// that names the template and the bound.
TEST_F(SpreadsheetExportTest, ATemplateAtItsBoundsIsFilledQuicklyAndOnePastThemIsRefusedAtOnce) {
    TForm1 &form = StartForm();
    form.Button41->click();
    const QString path = form.SpreadsheetTemplatePath();
    const QList<Xlsx::Part> own = Xlsx::ReadPackage(path);
    // Room left in the file for the container's own records of each part.
    const qint64 containerRoom = 64 * 1024;
    auto build = [&](int pastBytes) {
        QList<Xlsx::Part> parts = own;
        qint64 read = 0, unpacked = 0;
        for (const Xlsx::Part &part : parts) {
            unpacked += part.data.size();
            if (part.name != "xl/styles.xml")
                read += part.data.size();
        }
        QByteArray rows;
        const qint64 room = Xlsx::XmlReadLimit + pastBytes - read;
        for (int row = 100; rows.size() < room - 400; ++row) {
            rows += "<row r=\"" + QByteArray::number(row) + "\">";
            for (int column = 1; column <= 20; ++column)
                rows += "<c r=\"" + TWorkbook::CellReference(row, column).toLatin1() + "\" s=\"4\"/>";
            rows += "</row>";
        }
        rows += QByteArray(room - rows.size(), ' ');
        for (Xlsx::Part &part : parts)
            if (part.name == "xl/worksheets/sheet1.xml")
                part.data.replace("</sheetData>", rows + "</sheetData>");
        unpacked += room;
        while (parts.size() < Xlsx::PackagePartLimit - 1) {
            parts.append({QString("xl/media/part%1.bin").arg(parts.size()), "x"});
            ++unpacked;
        }
        QByteArray picture(Xlsx::PackageUnpackedLimit - containerRoom - unpacked, '\0');
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(picture.data()), picture.size() / 4);
        parts.append({"xl/media/image1.png", picture});
        QFile::remove(path);
        Xlsx::WritePackage(path, parts);
        return parts;
    };

    const QList<Xlsx::Part> atBounds = build(0);
    ASSERT_EQ(atBounds.size(), Xlsx::PackagePartLimit);
    ASSERT_LE(QFileInfo(path).size(), Xlsx::PackageReadLimit);
    system.opened.clear();
    QElapsedTimer took;
    took.start();
    form.Button41->click();
    EXPECT_LT(took.elapsed(), FillBoundMs);
    const ReadBack read = Shown();
    EXPECT_TRUE(read.Has("AE13"));
    EXPECT_EQ(read.Text("Z18"), "No");
    EXPECT_EQ(read.Text("B17"), "IP address");
    EXPECT_FALSE(LastLogText().contains("Exception")) << LastLogText();

    build(1);
    system.opened.clear();
    took.start();
    form.Button41->click();
    EXPECT_LT(took.elapsed(), FillBoundMs);
    EXPECT_EQ(LastLogText(),
              QString(" - Exception: ESpreadsheetError : The workbook \"%1\" is not opened: its sheet "
                      "and the parts read with it hold more than the %L2 bytes of XML a workbook may "
                      "have")
                  .arg(path)
                  .arg(Xlsx::XmlReadLimit));
    EXPECT_TRUE(system.opened.isEmpty());
}
