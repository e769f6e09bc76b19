#include "Spreadsheet.h"

#include "Excerpt.h"
#include "SystemActions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <functional>
#include <zip.h>

namespace {
constexpr int MaxRow = 1048576;
constexpr int MaxColumn = 16384;

const QString MainNamespace = QStringLiteral("http://schemas.openxmlformats.org/spreadsheetml/2006/main");
const QString RelNamespace =
    QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
const QString PackageRelNamespace =
    QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships");
const QString CalcChainType =
    QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/calcChain");
const QString OfficeDocumentType =
    QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument");

QStringList &searchPaths() {
    static QStringList folders;
    return folders;
}

QString zipErrorText(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

// The folder part of a part name, "xl/" for "xl/workbook.xml".
QString partFolder(const QString &partName) {
    const int slash = partName.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : partName.left(slash + 1);
}

// A relationship target taken relative to the folder of the part that holds it, or from the package's
// root when it starts with "/".
QString resolveTarget(const QString &folder, const QString &target) {
    if (target.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(target.mid(1));
    return QDir::cleanPath(folder + target);
}

// "_rels/.rels" for "", "xl/_rels/workbook.xml.rels" for "xl/workbook.xml".
QString relsPartOf(const QString &partName) {
    const QString folder = partFolder(partName);
    return folder + QStringLiteral("_rels/") + partName.mid(folder.size()) + QStringLiteral(".rels");
}

// Relationship id -> (type, target) of a .rels part.
QMap<QString, QPair<QString, QString>> readRelationships(const QByteArray &xml) {
    QMap<QString, QPair<QString, QString>> relationships;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement() || reader.name() != QLatin1String("Relationship"))
            continue;
        const QXmlStreamAttributes attributes = reader.attributes();
        relationships.insert(attributes.value(QLatin1String("Id")).toString(),
                             {attributes.value(QLatin1String("Type")).toString(),
                              attributes.value(QLatin1String("Target")).toString()});
    }
    return relationships;
}

// Column and row of "AE13"; false when the text is no cell reference.
bool parseReference(QStringView reference, int &row, int &column) {
    int i = 0;
    column = 0;
    while (i < reference.size() && reference[i].isLetter()) {
        column = column * 26 + (reference[i].toUpper().unicode() - 'A' + 1);
        ++i;
    }
    bool ok = false;
    row = reference.mid(i).toInt(&ok);
    return i > 0 && ok;
}

// Characters that XML 1.0 cannot carry become U+FFFD, so that no text can break the sheet.
QString xmlSafe(const QString &text) {
    QString safe = text;
    for (QChar &c : safe) {
        const ushort u = c.unicode();
        if ((u < 0x20 && u != '\t' && u != '\n' && u != '\r') || u == 0xFFFE || u == 0xFFFF)
            c = QChar(0xFFFD);
    }
    return safe;
}

void writeInlineCell(QXmlStreamWriter &writer, int row, int column, const QString &text,
                     const QString &style) {
    writer.writeStartElement(QStringLiteral("c"));
    writer.writeAttribute(QStringLiteral("r"), TWorkbook::CellReference(row, column));
    if (!style.isEmpty())
        writer.writeAttribute(QStringLiteral("s"), style);
    writer.writeAttribute(QStringLiteral("t"), QStringLiteral("inlineStr"));
    writer.writeStartElement(QStringLiteral("is"));
    writer.writeStartElement(QStringLiteral("t"));
    const QString safe = xmlSafe(text);
    if (safe != safe.trimmed())
        writer.writeAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
    writer.writeCharacters(safe);
    writer.writeEndElement();
    writer.writeEndElement();
    writer.writeEndElement();
}

// Copies the reader's current start element to the writer exactly as it was written: its qualified
// name, its namespace declarations and its attributes.
void copyStartElement(const QXmlStreamReader &reader, QXmlStreamWriter &writer,
                      const QStringList &dropAttributes = {}) {
    writer.writeStartElement(reader.qualifiedName().toString());
    for (const QXmlStreamNamespaceDeclaration &declaration : reader.namespaceDeclarations()) {
        const QString prefix = declaration.prefix().toString();
        writer.writeAttribute(prefix.isEmpty() ? QStringLiteral("xmlns") : QStringLiteral("xmlns:") + prefix,
                              declaration.namespaceUri().toString());
    }
    for (const QXmlStreamAttribute &attribute : reader.attributes())
        if (!dropAttributes.contains(attribute.qualifiedName().toString()))
            writer.writeAttribute(attribute.qualifiedName().toString(), attribute.value().toString());
}

// Copies every token up to and including the end of the element whose start was just read.
void copyElement(QXmlStreamReader &reader, QXmlStreamWriter &writer);

void copyToken(QXmlStreamReader &reader, QXmlStreamWriter &writer) {
    switch (reader.tokenType()) {
    case QXmlStreamReader::StartElement:
        copyElement(reader, writer);
        break;
    case QXmlStreamReader::Characters:
        if (reader.isCDATA())
            writer.writeCDATA(reader.text().toString());
        else
            writer.writeCharacters(reader.text().toString());
        break;
    case QXmlStreamReader::Comment:
        writer.writeComment(reader.text().toString());
        break;
    case QXmlStreamReader::ProcessingInstruction:
        writer.writeProcessingInstruction(reader.processingInstructionTarget().toString(),
                                          reader.processingInstructionData().toString());
        break;
    default:
        break;
    }
}

void copyElement(QXmlStreamReader &reader, QXmlStreamWriter &writer) {
    copyStartElement(reader, writer);
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isEndElement()) {
            writer.writeEndElement();
            return;
        }
        copyToken(reader, writer);
    }
}

// The document without the elements that `drop` picks, and everything inside them.
QByteArray withoutElements(const QByteArray &xml, const std::function<bool(const QXmlStreamReader &)> &drop) {
    QByteArray out;
    QXmlStreamWriter writer(&out);
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        reader.readNext();
        switch (reader.tokenType()) {
        case QXmlStreamReader::StartDocument:
            writer.writeStartDocument(QStringLiteral("1.0"), reader.isStandaloneDocument());
            break;
        case QXmlStreamReader::EndDocument:
            writer.writeEndDocument();
            break;
        case QXmlStreamReader::StartElement:
            if (drop(reader))
                reader.skipCurrentElement();
            else
                copyStartElement(reader, writer);
            break;
        case QXmlStreamReader::EndElement:
            writer.writeEndElement();
            break;
        default:
            copyToken(reader, writer);
            break;
        }
    }
    return out;
}

QString columnName(int column) {
    QString name;
    while (column > 0) {
        const int digit = (column - 1) % 26;
        name.prepend(QChar('A' + digit));
        column = (column - 1) / 26;
    }
    return name;
}

struct ZipArchive {
    zip_t *archive = nullptr;
    ~ZipArchive() {
        if (archive)
            zip_discard(archive);
    }
};
} // namespace

QString TWorkbook::CellReference(int row, int column) {
    return columnName(column) + QString::number(row);
}

TWorkbook TWorkbook::Open(const QString &path) {
    const QString shown = Excerpt(QDir::toNativeSeparators(path));
    if (!QFileInfo(path).isFile())
        throw ESpreadsheetError(QStringLiteral("The workbook \"%1\" does not exist").arg(shown));

    int errorCode = 0;
    ZipArchive zip;
    zip.archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &errorCode);
    if (!zip.archive)
        throw ESpreadsheetError(
            QStringLiteral("The workbook \"%1\" cannot be opened: %2").arg(shown, zipErrorText(errorCode)));

    TWorkbook book;
    book.fileName = path;
    const zip_int64_t count = zip_get_num_entries(zip.archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        if (zip_stat_index(zip.archive, i, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
            throw ESpreadsheetError(QStringLiteral("The workbook \"%1\" is damaged").arg(shown));
        Part part;
        part.name = QString::fromUtf8(stat.name);
        if (part.name.endsWith(QLatin1Char('/')))
            continue; // a folder entry
        part.data.resize(static_cast<qsizetype>(stat.size));
        zip_file_t *file = zip_fopen_index(zip.archive, i, 0);
        const zip_int64_t read =
            file ? zip_fread(file, part.data.data(), static_cast<zip_uint64_t>(part.data.size())) : -1;
        if (file)
            zip_fclose(file);
        if (read != static_cast<zip_int64_t>(stat.size))
            throw ESpreadsheetError(QStringLiteral("The workbook \"%1\" is damaged: %2 cannot be read")
                                        .arg(shown, Excerpt(part.name)));
        book.parts.append(part);
    }

    auto partData = [&book](const QString &name) -> const QByteArray * {
        for (const Part &part : book.parts)
            if (part.name == name)
                return &part.data;
        return nullptr;
    };
    auto notAWorkbook = [&shown](const QString &why) {
        return ESpreadsheetError(QStringLiteral("\"%1\" is not a workbook: %2").arg(shown, why));
    };

    // The package names its workbook part; the workbook names its sheets and which one is active.
    const QByteArray *packageRels = partData(QStringLiteral("_rels/.rels"));
    if (!packageRels)
        throw notAWorkbook(QStringLiteral("it has no package relationships"));
    QString workbookPart;
    for (const auto &relationship : readRelationships(*packageRels))
        if (relationship.first == OfficeDocumentType)
            workbookPart = resolveTarget(QString(), relationship.second);
    book.workbookPart = workbookPart;
    const QByteArray *workbookXml = partData(workbookPart);
    if (workbookPart.isEmpty() || !workbookXml)
        throw notAWorkbook(QStringLiteral("it has no workbook part"));

    int activeTab = 0;
    QStringList sheetNames, sheetIds;
    QXmlStreamReader reader(*workbookXml);
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement())
            continue;
        if (reader.name() == QLatin1String("workbookView") &&
            reader.attributes().hasAttribute(QLatin1String("activeTab")))
            activeTab = reader.attributes().value(QLatin1String("activeTab")).toInt();
        else if (reader.name() == QLatin1String("sheet")) {
            sheetNames << reader.attributes().value(QLatin1String("name")).toString();
            sheetIds << reader.attributes().value(RelNamespace, QLatin1String("id")).toString();
        }
    }
    if (reader.hasError())
        throw notAWorkbook(reader.errorString());
    if (sheetIds.isEmpty())
        throw notAWorkbook(QStringLiteral("it has no sheet"));
    if (activeTab < 0 || activeTab >= sheetIds.size())
        activeTab = 0;

    const QByteArray *workbookRels = partData(relsPartOf(workbookPart));
    if (!workbookRels)
        throw notAWorkbook(QStringLiteral("its sheets cannot be found"));
    const auto relationships = readRelationships(*workbookRels);
    const QString sheetPart =
        resolveTarget(partFolder(workbookPart), relationships.value(sheetIds[activeTab]).second);
    for (int i = 0; i < book.parts.size(); ++i)
        if (book.parts[i].name == sheetPart)
            book.activeSheetPart = i;
    if (book.activeSheetPart < 0)
        throw notAWorkbook(QStringLiteral("its sheet \"%1\" is missing").arg(Excerpt(sheetNames[activeTab])));
    book.activeSheetName = sheetNames[activeTab];

    // A sheet that does not parse would only fail later, at saving; say so now.
    QXmlStreamReader sheet(book.parts[book.activeSheetPart].data);
    while (!sheet.atEnd())
        sheet.readNext();
    if (sheet.hasError())
        throw notAWorkbook(QStringLiteral("its sheet \"%1\" is damaged: %2")
                               .arg(Excerpt(book.activeSheetName), sheet.errorString()));
    return book;
}

void TWorkbook::SetCell(int row, int column, const QString &text) {
    if (row < 1 || row > MaxRow || column < 1 || column > MaxColumn)
        throw ESpreadsheetError(QStringLiteral("There is no cell at row %1, column %2").arg(row).arg(column));
    cells.insert({row, column}, text);
}

QString TWorkbook::Cell(int row, int column) const {
    return cells.value({row, column});
}

QByteArray TWorkbook::mergedSheet() const {
    // The cells of each row, in column order, and the rows in row order.
    QMap<int, QMap<int, QString>> rows;
    for (auto it = cells.cbegin(); it != cells.cend(); ++it)
        rows[it.key().first].insert(it.key().second, it.value());

    QByteArray out;
    QXmlStreamWriter writer(&out);
    QXmlStreamReader reader(parts[activeSheetPart].data);
    auto writeRow = [&writer](int row, const QMap<int, QString> &rowCells) {
        writer.writeStartElement(QStringLiteral("row"));
        writer.writeAttribute(QStringLiteral("r"), QString::number(row));
        for (auto c = rowCells.cbegin(); c != rowCells.cend(); ++c)
            writeInlineCell(writer, row, c.key(), c.value(), QString());
        writer.writeEndElement();
    };
    // Rows still to be written before the row `upTo` (all of them for upTo 0).
    auto writeRowsBefore = [&](int upTo) {
        while (!rows.isEmpty() && (upTo == 0 || rows.firstKey() < upTo)) {
            writeRow(rows.firstKey(), rows.first());
            rows.erase(rows.begin());
        }
    };

    int nextRowNumber = 1;
    while (!reader.atEnd()) {
        reader.readNext();
        switch (reader.tokenType()) {
        case QXmlStreamReader::StartDocument:
            writer.writeStartDocument(reader.documentVersion().isEmpty()
                                          ? QStringLiteral("1.0")
                                          : reader.documentVersion().toString(),
                                      true);
            break;
        case QXmlStreamReader::EndDocument:
            writer.writeEndDocument();
            break;
        case QXmlStreamReader::StartElement: {
            if (reader.name() == QLatin1String("sheetData")) {
                copyStartElement(reader, writer);
                // Walk the template's rows, merging ours in.
                while (!reader.atEnd()) {
                    reader.readNext();
                    if (reader.isEndElement()) {
                        writeRowsBefore(0);
                        writer.writeEndElement();
                        break;
                    }
                    if (!reader.isStartElement() || reader.name() != QLatin1String("row")) {
                        copyToken(reader, writer);
                        continue;
                    }
                    const int rowNumber = reader.attributes().hasAttribute(QLatin1String("r"))
                                              ? reader.attributes().value(QLatin1String("r")).toInt()
                                              : nextRowNumber;
                    nextRowNumber = rowNumber + 1;
                    writeRowsBefore(rowNumber);
                    const QMap<int, QString> ours = rows.take(rowNumber);
                    if (ours.isEmpty()) {
                        copyElement(reader, writer);
                        continue;
                    }
                    // The row's span hint no longer holds once cells are added.
                    copyStartElement(reader, writer, {QStringLiteral("spans")});
                    auto pending = ours.cbegin();
                    int nextColumn = 1;
                    while (!reader.atEnd()) {
                        reader.readNext();
                        if (reader.isEndElement()) {
                            for (; pending != ours.cend(); ++pending)
                                writeInlineCell(writer, rowNumber, pending.key(), pending.value(), QString());
                            writer.writeEndElement();
                            break;
                        }
                        if (!reader.isStartElement() || reader.name() != QLatin1String("c")) {
                            copyToken(reader, writer);
                            continue;
                        }
                        int r = rowNumber, column = nextColumn;
                        if (reader.attributes().hasAttribute(QLatin1String("r")))
                            parseReference(reader.attributes().value(QLatin1String("r")), r, column);
                        nextColumn = column + 1;
                        for (; pending != ours.cend() && pending.key() < column; ++pending)
                            writeInlineCell(writer, rowNumber, pending.key(), pending.value(), QString());
                        if (pending != ours.cend() && pending.key() == column) {
                            // Our text takes the cell's place and keeps its look.
                            const QString style = reader.attributes().value(QLatin1String("s")).toString();
                            writeInlineCell(writer, rowNumber, column, pending.value(), style);
                            ++pending;
                            reader.skipCurrentElement();
                        } else {
                            copyElement(reader, writer);
                        }
                    }
                }
                break;
            }
            copyStartElement(reader, writer);
            break;
        }
        case QXmlStreamReader::EndElement:
            writer.writeEndElement();
            break;
        default:
            copyToken(reader, writer);
            break;
        }
    }
    if (reader.hasError())
        throw ESpreadsheetError(QStringLiteral("The sheet \"%1\" of \"%2\" is damaged: %3")
                                    .arg(Excerpt(activeSheetName),
                                         Excerpt(QDir::toNativeSeparators(fileName)), reader.errorString()));
    return out;
}

namespace {
// Writes the parts as a zip container, first into a file beside the target, which then takes its place.
void writeContainer(const QString &path, const QList<QPair<QString, QByteArray>> &parts) {
    const QString shown = Excerpt(QDir::toNativeSeparators(path));
    const QString partial = path + QStringLiteral(".partial");
    QFile::remove(partial);
    int errorCode = 0;
    zip_t *archive = zip_open(QFile::encodeName(partial).constData(), ZIP_CREATE | ZIP_TRUNCATE, &errorCode);
    if (!archive)
        throw ESpreadsheetError(
            QStringLiteral("The workbook \"%1\" cannot be written: %2").arg(shown, zipErrorText(errorCode)));
    for (const auto &part : parts) {
        // The archive reads the data when it is closed; `parts` outlives that.
        zip_source_t *source = zip_source_buffer(archive, part.second.constData(),
                                                 static_cast<zip_uint64_t>(part.second.size()), 0);
        if (!source || zip_file_add(archive, part.first.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
            if (source)
                zip_source_free(source);
            const QString why = QString::fromUtf8(zip_strerror(archive));
            zip_discard(archive);
            QFile::remove(partial);
            throw ESpreadsheetError(
                QStringLiteral("The workbook \"%1\" cannot be written: %2").arg(shown, why));
        }
    }
    if (zip_close(archive) != 0) {
        const QString why = QString::fromUtf8(zip_strerror(archive));
        zip_discard(archive);
        QFile::remove(partial);
        throw ESpreadsheetError(QStringLiteral("The workbook \"%1\" cannot be written: %2").arg(shown, why));
    }
    QFile::remove(path);
    if (!QFile::rename(partial, path)) {
        QFile::remove(partial);
        throw ESpreadsheetError(QStringLiteral("The workbook \"%1\" cannot be written").arg(shown));
    }
}
} // namespace

void TWorkbook::SaveAs(const QString &path) const {
    const QFileInfo target(path), source(fileName);
    if (target.absoluteFilePath() == source.absoluteFilePath() ||
        (target.exists() && target.canonicalFilePath() == source.canonicalFilePath()))
        throw ESpreadsheetError(
            QStringLiteral("The workbook \"%1\" is not saved over the file it was opened from")
                .arg(Excerpt(QDir::toNativeSeparators(path))));
    // The calculation chain lists the formula cells; one that a text has replaced would make the
    // spreadsheet program repair the file, so the chain goes and is rebuilt when the file is opened.
    const QString workbookRels = relsPartOf(workbookPart);
    QString calcChain;
    for (const Part &part : parts)
        if (part.name == workbookRels)
            for (const auto &relationship : readRelationships(part.data))
                if (relationship.first == CalcChainType)
                    calcChain = resolveTarget(partFolder(workbookPart), relationship.second);

    QList<QPair<QString, QByteArray>> out;
    for (int i = 0; i < parts.size(); ++i) {
        const Part &part = parts[i];
        if (i == activeSheetPart)
            out.append({part.name, mergedSheet()});
        else if (calcChain.isEmpty())
            out.append({part.name, part.data});
        else if (part.name == calcChain)
            continue;
        else if (part.name == QLatin1String("[Content_Types].xml"))
            out.append({part.name, withoutElements(part.data, [&calcChain](const QXmlStreamReader &r) {
                            return r.name() == QLatin1String("Override") &&
                                   r.attributes().value(QLatin1String("PartName")) ==
                                       QLatin1Char('/') + calcChain;
                        })});
        else if (part.name == workbookRels)
            out.append({part.name, withoutElements(part.data, [](const QXmlStreamReader &r) {
                            return r.name() == QLatin1String("Relationship") &&
                                   r.attributes().value(QLatin1String("Type")) == CalcChainType;
                        })});
        else
            out.append({part.name, part.data});
    }
    writeContainer(path, out);
}

// ---- a workbook made from a design ----

namespace {
QByteArray xmlOf(const std::function<void(QXmlStreamWriter &)> &body) {
    QByteArray out;
    QXmlStreamWriter writer(&out);
    writer.writeStartDocument(QStringLiteral("1.0"), true);
    body(writer);
    writer.writeEndDocument();
    return out;
}

void relationship(QXmlStreamWriter &w, const QString &id, const QString &type, const QString &target) {
    w.writeStartElement(QStringLiteral("Relationship"));
    w.writeAttribute(QStringLiteral("Id"), id);
    w.writeAttribute(QStringLiteral("Type"), type);
    w.writeAttribute(QStringLiteral("Target"), target);
    w.writeEndElement();
}

QByteArray stylesXml() {
    return xmlOf([](QXmlStreamWriter &w) {
        w.writeStartElement(QStringLiteral("styleSheet"));
        w.writeDefaultNamespace(MainNamespace);
        // Fonts: 0 body, 1 title, 2 heading, 3 label (grey), 4 value, 5 note (italic grey).
        struct Font {
            double size;
            bool bold, italic;
            const char *rgb;
        };
        const Font fonts[] = {{10, false, false, "FF000000"}, {16, true, false, "FF000080"},
                              {11, true, false, "FF000080"},  {10, false, false, "FF404040"},
                              {10, true, false, "FF000000"},  {9, false, true, "FF808080"}};
        w.writeStartElement(QStringLiteral("fonts"));
        w.writeAttribute(QStringLiteral("count"), QString::number(std::size(fonts)));
        for (const Font &f : fonts) {
            w.writeStartElement(QStringLiteral("font"));
            if (f.bold)
                w.writeEmptyElement(QStringLiteral("b"));
            if (f.italic)
                w.writeEmptyElement(QStringLiteral("i"));
            w.writeEmptyElement(QStringLiteral("sz"));
            w.writeAttribute(QStringLiteral("val"), QString::number(f.size));
            w.writeEmptyElement(QStringLiteral("color"));
            w.writeAttribute(QStringLiteral("rgb"), QString::fromLatin1(f.rgb));
            w.writeEmptyElement(QStringLiteral("name"));
            w.writeAttribute(QStringLiteral("val"), QStringLiteral("Arial"));
            w.writeEndElement();
        }
        w.writeEndElement();

        // Fills: the two that every workbook has, then a pale one for the value cells.
        w.writeStartElement(QStringLiteral("fills"));
        w.writeAttribute(QStringLiteral("count"), QStringLiteral("3"));
        for (const char *pattern : {"none", "gray125"}) {
            w.writeStartElement(QStringLiteral("fill"));
            w.writeEmptyElement(QStringLiteral("patternFill"));
            w.writeAttribute(QStringLiteral("patternType"), QString::fromLatin1(pattern));
            w.writeEndElement();
        }
        w.writeStartElement(QStringLiteral("fill"));
        w.writeStartElement(QStringLiteral("patternFill"));
        w.writeAttribute(QStringLiteral("patternType"), QStringLiteral("solid"));
        w.writeEmptyElement(QStringLiteral("fgColor"));
        w.writeAttribute(QStringLiteral("rgb"), QStringLiteral("FFEAF1FB"));
        w.writeEndElement();
        w.writeEndElement();
        w.writeEndElement();

        // Borders: none, and a thin line under a value.
        w.writeStartElement(QStringLiteral("borders"));
        w.writeAttribute(QStringLiteral("count"), QStringLiteral("2"));
        for (bool underline : {false, true}) {
            w.writeStartElement(QStringLiteral("border"));
            for (const char *side : {"left", "right", "top", "bottom"}) {
                if (underline && QLatin1String(side) == QLatin1String("bottom")) {
                    w.writeStartElement(QStringLiteral("bottom"));
                    w.writeAttribute(QStringLiteral("style"), QStringLiteral("thin"));
                    w.writeEmptyElement(QStringLiteral("color"));
                    w.writeAttribute(QStringLiteral("rgb"), QStringLiteral("FF7F9DB9"));
                    w.writeEndElement();
                } else {
                    w.writeEmptyElement(QString::fromLatin1(side));
                }
            }
            w.writeEmptyElement(QStringLiteral("diagonal"));
            w.writeEndElement();
        }
        w.writeEndElement();

        w.writeStartElement(QStringLiteral("cellStyleXfs"));
        w.writeAttribute(QStringLiteral("count"), QStringLiteral("1"));
        w.writeEmptyElement(QStringLiteral("xf"));
        w.writeAttribute(QStringLiteral("numFmtId"), QStringLiteral("0"));
        w.writeAttribute(QStringLiteral("fontId"), QStringLiteral("0"));
        w.writeAttribute(QStringLiteral("fillId"), QStringLiteral("0"));
        w.writeAttribute(QStringLiteral("borderId"), QStringLiteral("0"));
        w.writeEndElement();

        // One cell format per SheetDesign::Style, in its order; 49 is the text number format.
        struct Xf {
            int font, fill, border;
        };
        const Xf xfs[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 2, 1}, {5, 0, 0}};
        w.writeStartElement(QStringLiteral("cellXfs"));
        w.writeAttribute(QStringLiteral("count"), QString::number(std::size(xfs)));
        for (const Xf &xf : xfs) {
            w.writeEmptyElement(QStringLiteral("xf"));
            w.writeAttribute(QStringLiteral("numFmtId"), QStringLiteral("49"));
            w.writeAttribute(QStringLiteral("fontId"), QString::number(xf.font));
            w.writeAttribute(QStringLiteral("fillId"), QString::number(xf.fill));
            w.writeAttribute(QStringLiteral("borderId"), QString::number(xf.border));
            w.writeAttribute(QStringLiteral("xfId"), QStringLiteral("0"));
            w.writeAttribute(QStringLiteral("applyNumberFormat"), QStringLiteral("1"));
            w.writeAttribute(QStringLiteral("applyFont"), QStringLiteral("1"));
            w.writeAttribute(QStringLiteral("applyFill"), QStringLiteral("1"));
            w.writeAttribute(QStringLiteral("applyBorder"), QStringLiteral("1"));
        }
        w.writeEndElement();

        w.writeStartElement(QStringLiteral("cellStyles"));
        w.writeAttribute(QStringLiteral("count"), QStringLiteral("1"));
        w.writeEmptyElement(QStringLiteral("cellStyle"));
        w.writeAttribute(QStringLiteral("name"), QStringLiteral("Normal"));
        w.writeAttribute(QStringLiteral("xfId"), QStringLiteral("0"));
        w.writeAttribute(QStringLiteral("builtinId"), QStringLiteral("0"));
        w.writeEndElement();
        w.writeEndElement();
    });
}

QByteArray sheetXml(const SheetDesign &design) {
    return xmlOf([&design](QXmlStreamWriter &w) {
        w.writeStartElement(QStringLiteral("worksheet"));
        w.writeDefaultNamespace(MainNamespace);
        w.writeNamespace(RelNamespace, QStringLiteral("r"));
        w.writeStartElement(QStringLiteral("sheetPr"));
        w.writeEmptyElement(QStringLiteral("pageSetUpPr"));
        w.writeAttribute(QStringLiteral("fitToPage"), QStringLiteral("1"));
        w.writeEndElement();
        w.writeEmptyElement(QStringLiteral("dimension"));
        w.writeAttribute(QStringLiteral("ref"),
                         QStringLiteral("A1:") + TWorkbook::CellReference(design.lastRow, design.lastColumn));
        w.writeStartElement(QStringLiteral("sheetViews"));
        w.writeStartElement(QStringLiteral("sheetView"));
        w.writeAttribute(QStringLiteral("showGridLines"), QStringLiteral("0"));
        w.writeAttribute(QStringLiteral("tabSelected"), QStringLiteral("1"));
        w.writeAttribute(QStringLiteral("workbookViewId"), QStringLiteral("0"));
        w.writeEndElement();
        w.writeEndElement();
        w.writeEmptyElement(QStringLiteral("sheetFormatPr"));
        w.writeAttribute(QStringLiteral("defaultColWidth"), QString::number(design.defaultColumnWidth));
        w.writeAttribute(QStringLiteral("defaultRowHeight"), QStringLiteral("13.8"));
        if (!design.columnWidths.isEmpty()) {
            w.writeStartElement(QStringLiteral("cols"));
            for (auto it = design.columnWidths.cbegin(); it != design.columnWidths.cend(); ++it) {
                w.writeEmptyElement(QStringLiteral("col"));
                w.writeAttribute(QStringLiteral("min"), QString::number(it.key()));
                w.writeAttribute(QStringLiteral("max"), QString::number(it.key()));
                w.writeAttribute(QStringLiteral("width"), QString::number(it.value()));
                w.writeAttribute(QStringLiteral("customWidth"), QStringLiteral("1"));
            }
            w.writeEndElement();
        }
        QMap<int, QMap<int, const SheetDesign::Cell *>> rows;
        for (const SheetDesign::Cell &cell : design.cells)
            rows[cell.row][cell.column] = &cell;
        w.writeStartElement(QStringLiteral("sheetData"));
        for (auto row = rows.cbegin(); row != rows.cend(); ++row) {
            w.writeStartElement(QStringLiteral("row"));
            w.writeAttribute(QStringLiteral("r"), QString::number(row.key()));
            for (const SheetDesign::Cell *cell : row.value()) {
                if (cell->text.isEmpty()) {
                    w.writeEmptyElement(QStringLiteral("c"));
                    w.writeAttribute(QStringLiteral("r"), TWorkbook::CellReference(cell->row, cell->column));
                    w.writeAttribute(QStringLiteral("s"), QString::number(cell->style));
                } else {
                    writeInlineCell(w, cell->row, cell->column, cell->text, QString::number(cell->style));
                }
            }
            w.writeEndElement();
        }
        w.writeEndElement();
        w.writeEmptyElement(QStringLiteral("printOptions"));
        w.writeAttribute(QStringLiteral("horizontalCentered"), QStringLiteral("1"));
        w.writeEmptyElement(QStringLiteral("pageMargins"));
        for (const auto &[name, value] : {std::pair{"left", "0.5"},
                                          {"right", "0.5"},
                                          {"top", "0.6"},
                                          {"bottom", "0.6"},
                                          {"header", "0.3"},
                                          {"footer", "0.3"}})
            w.writeAttribute(QString::fromLatin1(name), QString::fromLatin1(value));
        w.writeEmptyElement(QStringLiteral("pageSetup"));
        w.writeAttribute(QStringLiteral("paperSize"), QStringLiteral("9"));
        w.writeAttribute(QStringLiteral("orientation"),
                         design.landscape ? QStringLiteral("landscape") : QStringLiteral("portrait"));
        w.writeAttribute(QStringLiteral("fitToWidth"), QStringLiteral("1"));
        w.writeAttribute(QStringLiteral("fitToHeight"), QStringLiteral("1"));
        w.writeEndElement();
    });
}
} // namespace

void WriteWorkbook(const QString &path, const SheetDesign &design) {
    const QString docRel =
        QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/");
    const QByteArray contentTypes = xmlOf([](QXmlStreamWriter &w) {
        w.writeStartElement(QStringLiteral("Types"));
        w.writeDefaultNamespace(
            QStringLiteral("http://schemas.openxmlformats.org/package/2006/content-types"));
        const QPair<QString, QString> defaults[] = {
            {QStringLiteral("rels"),
             QStringLiteral("application/vnd.openxmlformats-package.relationships+xml")},
            {QStringLiteral("xml"), QStringLiteral("application/xml")}};
        for (const auto &d : defaults) {
            w.writeEmptyElement(QStringLiteral("Default"));
            w.writeAttribute(QStringLiteral("Extension"), d.first);
            w.writeAttribute(QStringLiteral("ContentType"), d.second);
        }
        const QString ml = QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.");
        const QPair<QString, QString> overrides[] = {
            {QStringLiteral("/xl/workbook.xml"), ml + QStringLiteral("sheet.main+xml")},
            {QStringLiteral("/xl/worksheets/sheet1.xml"), ml + QStringLiteral("worksheet+xml")},
            {QStringLiteral("/xl/styles.xml"), ml + QStringLiteral("styles+xml")}};
        for (const auto &o : overrides) {
            w.writeEmptyElement(QStringLiteral("Override"));
            w.writeAttribute(QStringLiteral("PartName"), o.first);
            w.writeAttribute(QStringLiteral("ContentType"), o.second);
        }
        w.writeEndElement();
    });
    const QByteArray packageRels = xmlOf([&](QXmlStreamWriter &w) {
        w.writeStartElement(QStringLiteral("Relationships"));
        w.writeDefaultNamespace(PackageRelNamespace);
        relationship(w, QStringLiteral("rId1"), OfficeDocumentType, QStringLiteral("xl/workbook.xml"));
        w.writeEndElement();
    });
    const QByteArray workbook = xmlOf([&](QXmlStreamWriter &w) {
        w.writeStartElement(QStringLiteral("workbook"));
        w.writeDefaultNamespace(MainNamespace);
        w.writeNamespace(RelNamespace, QStringLiteral("r"));
        w.writeStartElement(QStringLiteral("bookViews"));
        w.writeEmptyElement(QStringLiteral("workbookView"));
        w.writeAttribute(QStringLiteral("activeTab"), QStringLiteral("0"));
        w.writeEndElement();
        w.writeStartElement(QStringLiteral("sheets"));
        w.writeEmptyElement(QStringLiteral("sheet"));
        w.writeAttribute(QStringLiteral("name"), design.sheetName);
        w.writeAttribute(QStringLiteral("sheetId"), QStringLiteral("1"));
        w.writeAttribute(RelNamespace, QStringLiteral("id"), QStringLiteral("rId1"));
        w.writeEndElement();
        w.writeStartElement(QStringLiteral("definedNames"));
        w.writeStartElement(QStringLiteral("definedName"));
        w.writeAttribute(QStringLiteral("name"), QStringLiteral("_xlnm.Print_Area"));
        w.writeAttribute(QStringLiteral("localSheetId"), QStringLiteral("0"));
        QString quoted = design.sheetName;
        quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
        w.writeCharacters(QStringLiteral("'%1'!$A$1:$%2$%3")
                              .arg(quoted, columnName(design.lastColumn))
                              .arg(design.lastRow));
        w.writeEndElement();
        w.writeEndElement();
        w.writeEndElement();
    });
    const QByteArray workbookRels = xmlOf([&](QXmlStreamWriter &w) {
        w.writeStartElement(QStringLiteral("Relationships"));
        w.writeDefaultNamespace(PackageRelNamespace);
        relationship(w, QStringLiteral("rId1"), docRel + QStringLiteral("worksheet"),
                     QStringLiteral("worksheets/sheet1.xml"));
        relationship(w, QStringLiteral("rId2"), docRel + QStringLiteral("styles"),
                     QStringLiteral("styles.xml"));
        w.writeEndElement();
    });
    writeContainer(path, {{QStringLiteral("[Content_Types].xml"), contentTypes},
                          {QStringLiteral("_rels/.rels"), packageRels},
                          {QStringLiteral("xl/workbook.xml"), workbook},
                          {QStringLiteral("xl/_rels/workbook.xml.rels"), workbookRels},
                          {QStringLiteral("xl/styles.xml"), stylesXml()},
                          {QStringLiteral("xl/worksheets/sheet1.xml"), sheetXml(design)}});
}

// ---- the application ----

QStringList TSpreadsheetApplication::ProgramNames() {
    return {QStringLiteral("localc"),         QStringLiteral("libreoffice"),
            QStringLiteral("soffice"),        QStringLiteral("gnumeric"),
            QStringLiteral("calligrasheets"), QStringLiteral("onlyoffice-desktopeditors")};
}

void TSpreadsheetApplication::SetSearchPaths(const QStringList &folders) {
    searchPaths() = folders;
}

std::shared_ptr<TSpreadsheetApplication> TSpreadsheetApplication::Create() {
    for (const QString &name : ProgramNames()) {
        const QString program = QStandardPaths::findExecutable(name, searchPaths());
        if (!program.isEmpty())
            return std::shared_ptr<TSpreadsheetApplication>(new TSpreadsheetApplication(program));
    }
    throw ESpreadsheetError(QStringLiteral("No spreadsheet application is installed (looked for %1)")
                                .arg(ProgramNames().join(QStringLiteral(", "))));
}

void TSpreadsheetApplication::OpenWorkbook(const QString &path) {
    workbook = std::make_unique<TWorkbook>(TWorkbook::Open(path));
}

const TWorkbook &TSpreadsheetApplication::ActiveWorkbook() const {
    if (!workbook)
        throw ESpreadsheetError(QStringLiteral("No workbook is open"));
    return *workbook;
}

void TSpreadsheetApplication::SetCell(int row, int column, const QString &text) {
    if (!workbook)
        throw ESpreadsheetError(QStringLiteral("No workbook is open"));
    workbook->SetCell(row, column, text);
}

void TSpreadsheetApplication::ShowWorkbook(const QString &path) {
    ActiveWorkbook().SaveAs(path);
    if (visible && !SystemActions::Current().StartDetached(program, {path}, QFileInfo(path).absolutePath()))
        throw ESpreadsheetError(
            QStringLiteral("%1 could not be started to show \"%2\"")
                .arg(Excerpt(QDir::toNativeSeparators(program)), Excerpt(QDir::toNativeSeparators(path))));
}
