// Workbooks written and filled by the spreadsheet layer, read back by readers that share no code with it.
#include "Spreadsheet.h"
#include "../support/RecordingSystemActions.h"
#include "SpreadsheetReaders.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

SheetDesign smallDesign() {
    SheetDesign design;
    design.sheetName = QStringLiteral("Settings");
    design.lastRow = 20;
    design.lastColumn = 31;
    design.columnWidths = {{2, 12}};
    design.cells = {
        {2, 2, QStringLiteral("Title"), SheetDesign::Title},
        {13, 24, QStringLiteral("Exported:"), SheetDesign::Label},
        {13, 31, QString(), SheetDesign::Value},
        {17, 2, QStringLiteral("IP address"), SheetDesign::Label},
        {17, 8, QString(), SheetDesign::Value},
        {17, 26, QString(), SheetDesign::Value},
    };
    return design;
}

class SpreadsheetTest : public ::testing::Test {
protected:
    QString Path(const QString &name) const { return dir.path() + QLatin1Char('/') + name; }
    QTemporaryDir dir;
};

} // namespace

TEST_F(SpreadsheetTest, FilledCellsReadBackAsTextBesideTheTemplatesLabels) {
    const QString templatePath = Path("Template.xlsx");
    WriteWorkbook(templatePath, smallDesign());
    const QByteArray templateBytes = ReadAll(templatePath);

    TWorkbook book = TWorkbook::Open(templatePath);
    EXPECT_EQ(book.ActiveSheetName(), "Settings");
    // Formula-like texts and numbers stay what they were typed as: texts.
    struct Case {
        int row, column;
        QString text, reference;
    };
    const Case cases[] = {
        {13, 31, "12/12/2026 10:00:00", "AE13"}, // replaces an empty styled cell of the template
        {17, 8, "=1+1", "H17"},
        {17, 10, "192", "J17"},      // a new cell between template cells of the row
        {17, 26, "@SUM(A1)", "Z17"}, // the last cell of the row
        {17, 40, "+7", "AN17"},      // after every template cell
        {1, 1, "first", "A1"},       // a row before all template rows
        {18, 8, " spaced ", "H18"},  // a row between template rows, blanks kept
        {65, 12, "HDLC", "L65"},     // a row after all template rows
        {19, 3,
         QString("tab\tand\x01"
                 "control"),
         "C19"},
        // A lone surrogate (a unit name whose register held 0xD800) would stop the sheet in mid-element.
        {18, 10, QString("AB") + QChar(0xD800) + "CD", "J18"},
        {18, 12, QString("x") + QChar(0xDC00), "L18"},
        {18, 14, QString("pair ") + QChar(0xD83D) + QChar(0xDE00), "N18"},
    };
    for (const Case &c : cases)
        book.SetCell(c.row, c.column, c.text);
    const QString filled = Path("Filled.xlsx");
    book.SaveAs(filled);
    EXPECT_EQ(ReadAll(templatePath), templateBytes) << "the template is never changed";

    const ReadBack read = ReadWithOpenpyxl(filled);
    ASSERT_TRUE(read.ok) << read.error;
    for (const Case &c : cases) {
        EXPECT_EQ(read.Type(c.reference), "s") << c.reference;
        QString expected = c.text;
        expected.replace(QChar(1), QChar(0xFFFD));
        if (!expected.contains(QChar(0xDE00)))
            expected.replace(QChar(0xD800), QChar(0xFFFD)).replace(QChar(0xDC00), QChar(0xFFFD));
        EXPECT_EQ(read.Text(c.reference), expected) << c.reference;
    }
    EXPECT_EQ(read.Text("B2"), "Title");
    EXPECT_EQ(read.Text("X13"), "Exported:");
    EXPECT_EQ(read.Text("B17"), "IP address");
    EXPECT_EQ(read.sheet, "Settings");
    EXPECT_TRUE(read.printArea.contains("$A$1:$AE$20")) << read.printArea;
}

TEST_F(SpreadsheetTest, AFilledWorkbookCanBeFilledAgainAndKeepsItsCells) {
    WriteWorkbook(Path("T.xlsx"), smallDesign());
    TWorkbook first = TWorkbook::Open(Path("T.xlsx"));
    first.SetCell(17, 8, "10");
    first.SetCell(17, 10, "20");
    first.SaveAs(Path("A.xlsx"));
    TWorkbook second = TWorkbook::Open(Path("A.xlsx"));
    second.SetCell(17, 10, "21");
    second.SaveAs(Path("B.xlsx"));
    const ReadBack read = ReadWithOpenpyxl(Path("B.xlsx"));
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.Text("H17"), "10");
    EXPECT_EQ(read.Text("J17"), "21");
}

TEST_F(SpreadsheetTest, BadWorkbooksAndCellsAreRefusedWithAReason) {
    QFile notZip(Path("text.xlsx"));
    ASSERT_TRUE(notZip.open(QIODevice::WriteOnly));
    notZip.write("just text");
    notZip.close();
    // Larger than a workbook may be: a file of 500 MB (sparse, so it costs the disk nothing), and one of a
    // few hundred KB whose parts unpack to more than the limit; neither is unpacked.
    QFile huge(Path("huge.xlsx"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly) && huge.resize(500LL * 1000 * 1000));
    huge.close();
    WriteWorkbook(Path("T.xlsx"), smallDesign());
    QList<Xlsx::Part> parts = Xlsx::ReadPackage(Path("T.xlsx"));
    parts.append({QStringLiteral("xl/media/zeros.bin"), QByteArray(Xlsx::PackageUnpackedLimit, '\0')});
    Xlsx::WritePackage(Path("unpacks.xlsx"), parts);
    ASSERT_LT(QFileInfo(Path("unpacks.xlsx")).size(), Xlsx::PackageReadLimit);
    const struct {
        QString path;
        QString says;
    } opens[] = {
        {Path("missing.xlsx"), "does not exist"},
        {Path("text.xlsx"), "cannot be opened"},
        {Path("huge.xlsx"), QString("is not opened: it holds %L1 bytes, more than the %L2 bytes")
                                .arg(500LL * 1000 * 1000)
                                .arg(Xlsx::PackageReadLimit)},
        {Path("unpacks.xlsx"), QString("is not opened: its parts unpack to more than the %L1 bytes")
                                   .arg(Xlsx::PackageUnpackedLimit)},
    };
    for (const auto &c : opens) {
        try {
            TWorkbook::Open(c.path);
            ADD_FAILURE() << c.path;
        } catch (const ESpreadsheetError &e) {
            EXPECT_TRUE(e.Message().contains(c.says)) << e.Message();
            EXPECT_TRUE(e.Message().contains(QFileInfo(c.path).fileName())) << e.Message();
        }
    }

    TWorkbook book = TWorkbook::Open(Path("T.xlsx"));
    for (const auto &[row, column] : {std::pair{0, 1}, {1, 0}, {1048577, 1}, {1, 16385}})
        EXPECT_THROW(book.SetCell(row, column, "x"), ESpreadsheetError) << row << "," << column;
    EXPECT_THROW(book.SaveAs(Path("T.xlsx")), ESpreadsheetError);
    EXPECT_THROW(book.SaveAs(Path("./T.xlsx")), ESpreadsheetError);
    EXPECT_THROW(book.SaveAs(Path("no-such-folder/F.xlsx")), ESpreadsheetError);
}

// A template at each of a workbook's bounds opens and is filled; one step past any of them it is refused
// before its sheet is read, with a message that names the file and the bound.
TEST_F(SpreadsheetTest, ATemplateAtItsBoundsIsFilledAndOneStepPastThemIsRefused) {
    auto sheetOf = [](QList<Xlsx::Part> &parts) -> QByteArray & {
        for (Xlsx::Part &part : parts)
            if (part.name == "xl/worksheets/sheet1.xml")
                return part.data;
        throw std::logic_error("the design has no sheet");
    };
    // An extension at the end of the sheet, which a spreadsheet program keeps and nobody reads.
    auto extend = [&sheetOf](QList<Xlsx::Part> &parts, const QByteArray &attributes,
                             const QByteArray &inside) {
        sheetOf(parts).replace("</worksheet>", "<extLst><ext uri=\"{0}\"" + attributes + ">" + inside +
                                                   "</ext></extLst></worksheet>");
    };
    auto repeated = [](int count, const std::function<QByteArray(int)> &item) {
        QByteArray out;
        for (int i = 0; i < count; ++i)
            out += item(i);
        return out;
    };
    const QString sheet = "its part xl/worksheets/sheet1.xml ";
    const struct {
        const char *name;
        std::function<void(QList<Xlsx::Part> &, int past)> build;
        QString refusal;
    } cases[] = {
        {"parts",
         [](QList<Xlsx::Part> &parts, int past) {
             for (qsizetype n = parts.size(); n < Xlsx::PackagePartLimit + past; ++n)
                 parts.append({QString("xl/media/part%1.bin").arg(n), "x"});
         },
         QString("it has %L1 parts, more than the %L2 a workbook may have")
             .arg(Xlsx::PackagePartLimit + 1)
             .arg(Xlsx::PackagePartLimit)},
        {"XML read",
         [&sheetOf](QList<Xlsx::Part> &parts, int past) {
             qint64 read = 0;
             for (const Xlsx::Part &part : parts)
                 if (part.name != "xl/styles.xml")
                     read += part.data.size();
             const qint64 room = Xlsx::XmlReadLimit + past - read;
             sheetOf(parts).replace("</sheetData>", "<!--" + QByteArray(room - 7, ' ') + "--></sheetData>");
         },
         QString(
             "its sheet and the parts read with it hold more than the %L1 bytes of XML a workbook may have")
             .arg(Xlsx::XmlReadLimit)},
        {"attributes",
         [&](QList<Xlsx::Part> &parts, int past) {
             extend(parts, "", "<a" + repeated(Xlsx::XmlAttributeLimit + past, [](int i) {
                                   return " a" + QByteArray::number(i) + "=\"1\"";
                               }) + "/>");
         },
         sheet + QString("has an element with more than %1 attributes").arg(Xlsx::XmlAttributeLimit)},
        {"depth",
         [&](QList<Xlsx::Part> &parts, int past) {
             // The extension itself is the third level.
             const int below = Xlsx::XmlDepthLimit - 3 + past;
             extend(parts, "", QByteArray("<a>").repeated(below) + QByteArray("</a>").repeated(below));
         },
         sheet + QString("nests elements deeper than %1").arg(Xlsx::XmlDepthLimit)},
        {"namespaces",
         [&](QList<Xlsx::Part> &parts, int past) {
             // The sheet's root declares two.
             extend(parts,
                    repeated(Xlsx::XmlNamespaceLimit - 2 + past,
                             [](int i) { return " xmlns:n" + QByteArray::number(i) + "=\"urn:n\""; }),
                    "<n0:a/>");
         },
         sheet + QString("has more than %1 namespace declarations in force at once")
                     .arg(Xlsx::XmlNamespaceLimit)},
        {"document type",
         [&sheetOf](QList<Xlsx::Part> &parts, int past) {
             if (past)
                 sheetOf(parts).replace("?><worksheet", "?><!DOCTYPE worksheet><worksheet");
         },
         sheet + "declares a document type"},
    };
    for (const auto &c : cases) {
        for (int past : {0, 1}) {
            SCOPED_TRACE(std::string(c.name) + (past ? " past" : " at"));
            const QString path = Path(QString("%1 %2.xlsx").arg(c.name).arg(past));
            WriteWorkbook(path, smallDesign());
            QList<Xlsx::Part> parts = Xlsx::ReadPackage(path);
            c.build(parts, past);
            ASSERT_TRUE(QFile::remove(path));
            Xlsx::WritePackage(path, parts);

            if (past) {
                try {
                    TWorkbook::Open(path);
                    ADD_FAILURE() << "opened";
                } catch (const ESpreadsheetError &e) {
                    EXPECT_EQ(e.Message(),
                              QString("The workbook \"%1\" is not opened: %2").arg(path, c.refusal));
                }
                continue;
            }
            TWorkbook book = TWorkbook::Open(path);
            book.SetCell(17, 8, "10");
            book.SaveAs(Path("filled.xlsx"));
            const ReadBack read = ReadWithOpenpyxl(Path("filled.xlsx"));
            ASSERT_TRUE(read.ok) << read.error;
            EXPECT_EQ(read.Text("H17"), "10");
            EXPECT_EQ(read.Text("B17"), "IP address");
            QFile::remove(Path("filled.xlsx"));
        }
    }
}

TEST_F(SpreadsheetTest, TheFilledWorkbookIsShownByTheDesktopOrElseByAProgramOnTheSearchPath) {
    RecordingSystemActions system;
    ScopedSystemActions scoped(&system);
    const QString bin = Path("bin");
    QDir().mkpath(bin);
    TSpreadsheetApplication::SetSearchPaths({bin});
    struct ResetSearchPaths {
        ~ResetSearchPaths() { TSpreadsheetApplication::SetSearchPaths({}); }
    } reset;

    auto application = TSpreadsheetApplication::Create();
    EXPECT_THROW(application->SetCell(1, 1, "x"), ESpreadsheetError) << "no workbook open";
    EXPECT_THROW(application->OpenWorkbook(Path("missing.xlsx")), ESpreadsheetError);
    WriteWorkbook(Path("T.xlsx"), smallDesign());
    application->OpenWorkbook(Path("T.xlsx"));
    application->SetCell(17, 8, "1");

    // Not visible: saved, shown nowhere.
    application->ShowWorkbook(Path("Hidden.xlsx"));
    EXPECT_TRUE(system.NothingAsked());
    EXPECT_EQ(ReadWithOpenpyxl(Path("Hidden.xlsx")).Text("H17"), "1");

    application->SetVisible(true);
    application->ShowWorkbook(Path("Shown.xlsx"));
    EXPECT_EQ(system.opened, QVector<QUrl>{QUrl::fromLocalFile(Path("Shown.xlsx"))});
    EXPECT_TRUE(system.started.isEmpty());
    EXPECT_EQ(ReadWithOpenpyxl(Path("Shown.xlsx")).Text("H17"), "1");

    // A desktop that cannot open it, and no program of the list installed.
    system.openAnswer = false;
    try {
        application->ShowWorkbook(Path("Again.xlsx"));
        ADD_FAILURE() << "nothing showed the workbook, and nothing said so";
    } catch (const ESpreadsheetError &e) {
        EXPECT_TRUE(e.Message().contains(Path("Again.xlsx"))) << e.Message();
        for (const QString &name : TSpreadsheetApplication::ProgramNames())
            EXPECT_TRUE(e.Message().contains(name)) << e.Message();
    }
    EXPECT_TRUE(system.started.isEmpty());

    // The first program of the list that is installed.
    for (const char *name : {"gnumeric", "localc"}) {
        QFile program(bin + "/" + name);
        ASSERT_TRUE(program.open(QIODevice::WriteOnly));
        program.write("#!/bin/sh\n");
        program.close();
        program.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    }
    application->ShowWorkbook(Path("Fallback.xlsx"));
    ASSERT_EQ(system.started.size(), 1);
    EXPECT_EQ(system.started[0].program, bin + "/localc");
    EXPECT_EQ(system.started[0].arguments, QStringList{Path("Fallback.xlsx")});
    EXPECT_EQ(system.opened.last(), QUrl::fromLocalFile(Path("Fallback.xlsx")));

    system.answer = false;
    EXPECT_THROW(application->ShowWorkbook(Path("Refused.xlsx")), ESpreadsheetError)
        << "the program could not be started";

    // The opener answers only later, when the application object may be gone: the fallback runs then, and
    // its failure goes to the one who asked.
    system.answer = true;
    system.openAnswer = true;
    system.started.clear();
    QStringList late;
    const auto report = [&late](const ESpreadsheetError &e) { late << e.Message(); };
    application->ShowWorkbook(Path("Late.xlsx"), report);
    application->ShowWorkbook(Path("LateRefused.xlsx"), report);
    application.reset();
    EXPECT_TRUE(system.started.isEmpty());
    system.answer = false;
    system.OpenerFails();
    ASSERT_EQ(late.size(), 1);
    EXPECT_TRUE(late[0].contains("localc could not be started")) << late[0];
    system.answer = true;
    system.openerFailures.removeLast();
    system.OpenerFails();
    ASSERT_EQ(system.started.size(), 2);
    EXPECT_EQ(system.started[1].arguments, QStringList{Path("Late.xlsx")});
    EXPECT_EQ(late.size(), 1);
}

TEST_F(SpreadsheetTest, LibreOfficeOpensTheFilledWorkbook) {
    if (SofficePath().isEmpty())
        SKIP_WITHOUT_FACILITY() << "LibreOffice is not installed";
    WriteWorkbook(Path("T.xlsx"), smallDesign());
    TWorkbook book = TWorkbook::Open(Path("T.xlsx"));
    book.SetCell(17, 8, "=1+1");
    book.SetCell(17, 26, "Hub \"North\"");
    book.SaveAs(Path("Filled.xlsx"));
    const QString csv = ConvertWithLibreOffice(Path("Filled.xlsx"), "csv", dir.path());
    ASSERT_FALSE(csv.isEmpty());
    const QString text = QString::fromUtf8(ReadAll(csv));
    const QStringList rows = text.split('\n');
    ASSERT_GE(rows.size(), 17);
    // Row 17: the label in B, the formula-like text in H as typed, not its result.
    EXPECT_TRUE(rows[16].contains("IP address")) << rows[16];
    EXPECT_TRUE(rows[16].contains("=1+1")) << rows[16];
    EXPECT_FALSE(rows[16].contains(",2,")) << rows[16];
    EXPECT_TRUE(rows[16].contains("Hub \"\"North\"\"")) << rows[16];
}

TEST_F(SpreadsheetTest, ATemplateMadeByAnotherProgramIsFilledOnItsActiveSheet) {
    // A workbook of openpyxl's making: shared strings, a formula, two sheets of which the second is
    // active.
    const QString made = Path("Other.xlsx");
    QProcess python;
    python.start(QFileInfo::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3",
                 {"-c",
                  "import sys, openpyxl\n"
                  "book = openpyxl.Workbook()\n"
                  "book.active.title = 'Cover'\n"
                  "book.active['A1'] = 'cover page'\n"
                  "sheet = book.create_sheet('Data')\n"
                  "sheet['B17'] = 'IP address'\n"
                  "sheet['H17'] = '=1+2'\n"
                  "sheet['C20'] = 5\n"
                  "book.active = 1\n"
                  "book.save(sys.argv[1])\n",
                  made});
    ASSERT_TRUE(python.waitForFinished(60000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();

    TWorkbook book = TWorkbook::Open(made);
    EXPECT_EQ(book.ActiveSheetName(), "Data");
    book.SetCell(17, 8, "10");   // over the formula
    book.SetCell(17, 10, "1");   // beside it
    book.SetCell(20, 2, "left"); // before a number in its row
    book.SaveAs(Path("OtherFilled.xlsx"));

    const ReadBack read = ReadWithOpenpyxl(Path("OtherFilled.xlsx"));
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.sheet, "Data");
    EXPECT_EQ(read.Text("B17"), "IP address");
    EXPECT_EQ(read.Text("H17"), "10");
    EXPECT_EQ(read.Type("H17"), "s");
    EXPECT_EQ(read.Text("J17"), "1");
    EXPECT_EQ(read.Text("B20"), "left");
    EXPECT_EQ(read.Text("C20"), "5");
    EXPECT_EQ(read.Type("C20"), "n");
}

TEST_F(SpreadsheetTest, AFormulaReplacedByATextTakesTheCalculationChainWithIt) {
    // openpyxl writes no calculation chain; one is added as a spreadsheet program would keep it.
    const QString made = Path("Chain.xlsx");
    QProcess python;
    python.start(QFileInfo::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3",
                 {"-c",
                  "import sys, zipfile, openpyxl\n"
                  "book = openpyxl.Workbook()\n"
                  "book.active['H17'] = '=1+2'\n"
                  "book.save(sys.argv[1] + '.tmp')\n"
                  "src = zipfile.ZipFile(sys.argv[1] + '.tmp')\n"
                  "dst = zipfile.ZipFile(sys.argv[1], 'w')\n"
                  "for item in src.infolist():\n"
                  "    data = src.read(item.filename)\n"
                  "    if item.filename == '[Content_Types].xml':\n"
                  "        data = data.replace(b'</Types>', b'<Override PartName=\"/xl/calcChain.xml\" "
                  "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml\"/"
                  "></Types>')\n"
                  "    if item.filename == 'xl/_rels/workbook.xml.rels':\n"
                  "        data = data.replace(b'</Relationships>', b'<Relationship Id=\"rIdChain\" "
                  "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/calcChain\" "
                  "Target=\"calcChain.xml\"/></Relationships>')\n"
                  "    dst.writestr(item, data)\n"
                  "dst.writestr('xl/calcChain.xml', '<calcChain "
                  "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><c r=\"H17\" "
                  "i=\"1\"/></calcChain>')\n"
                  "dst.close()\n",
                  made});
    ASSERT_TRUE(python.waitForFinished(60000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();

    TWorkbook book = TWorkbook::Open(made);
    book.SetCell(17, 8, "text now");
    book.SaveAs(Path("ChainFilled.xlsx"));

    // Whether the chain is a part, and named in the content types and the workbook's relationships.
    auto chain = [](const QString &path) {
        QProcess check;
        check.start(
            QFileInfo::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3",
            {"-c",
             "import sys, zipfile\n"
             "z = zipfile.ZipFile(sys.argv[1])\n"
             "print('xl/calcChain.xml' in z.namelist(), b'calcChain' in z.read('[Content_Types].xml'), "
             "b'calcChain' in z.read('xl/_rels/workbook.xml.rels'))\n",
             path});
        check.waitForFinished(60000);
        return check.readAllStandardOutput().trimmed();
    };
    EXPECT_EQ(chain(made), "True True True");
    EXPECT_EQ(chain(Path("ChainFilled.xlsx")), "False False False");
    const ReadBack read = ReadWithOpenpyxl(Path("ChainFilled.xlsx"));
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.Text("H17"), "text now");
    EXPECT_EQ(read.Type("H17"), "s");
}
