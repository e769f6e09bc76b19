// The sheet model of a workbook: its active sheet found through the package, the cells written to it,
// and those cells merged into the sheet when it is saved.
#include "Workbook.h"

#include "Excerpt.h"
#include "TextFile.h"

#include <QDir>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <functional>

namespace {
constexpr int MaxRow = 1048576;
constexpr int MaxColumn = 16384;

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

// Characters that XML 1.0 cannot carry become U+FFFD, so that no text can break the sheet: controls,
// U+FFFE and U+FFFF, and an unpaired surrogate, which would stop the XML writer in mid-document.
QString xmlSafe(const QString &text) {
    QString safe = WithoutUnpairedSurrogates(text);
    for (QChar &c : safe) {
        const ushort u = c.unicode();
        if ((u < 0x20 && u != '\t' && u != '\n' && u != '\r') || u == 0xFFFE || u == 0xFFFF)
            c = QChar(0xFFFD);
    }
    return safe;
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

// Copies the whole document token by token. `takeStart` sees each start element first and may write
// it (and what it holds) itself, returning true; the XML declaration keeps its version and says
// standalone="yes" when `standalone` asks for it, else as the source did.
void copyDocument(QXmlStreamReader &reader, QXmlStreamWriter &writer, bool standalone,
                  const std::function<bool()> &takeStart) {
    while (!reader.atEnd()) {
        reader.readNext();
        switch (reader.tokenType()) {
        case QXmlStreamReader::StartDocument:
            writer.writeStartDocument(reader.documentVersion().isEmpty()
                                          ? QStringLiteral("1.0")
                                          : reader.documentVersion().toString(),
                                      standalone || reader.isStandaloneDocument());
            break;
        case QXmlStreamReader::EndDocument:
            writer.writeEndDocument();
            break;
        case QXmlStreamReader::StartElement:
            if (!takeStart())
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
}

// The document without the elements that `drop` picks, and everything inside them.
QByteArray withoutElements(const QByteArray &xml, const std::function<bool(const QXmlStreamReader &)> &drop) {
    QByteArray out;
    QXmlStreamWriter writer(&out);
    QXmlStreamReader reader(xml);
    copyDocument(reader, writer, false, [&] {
        if (!drop(reader))
            return false;
        reader.skipCurrentElement();
        return true;
    });
    if (writer.hasError())
        throw ESpreadsheetError(QStringLiteral("A part of the workbook could not be written"));
    return out;
}
} // namespace

void WriteInlineStringCell(QXmlStreamWriter &writer, int row, int column, const QString &text,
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

QString ColumnName(int column) {
    QString name;
    while (column > 0) {
        const int digit = (column - 1) % 26;
        name.prepend(QChar('A' + digit));
        column = (column - 1) / 26;
    }
    return name;
}

QString TWorkbook::CellReference(int row, int column) {
    return ColumnName(column) + QString::number(row);
}

TWorkbook TWorkbook::Open(const QString &path) {
    const QString shown = QDir::toNativeSeparators(path);
    TWorkbook book;
    book.fileName = path;
    book.parts = Xlsx::ReadPackage(path);

    auto partData = [&book](const QString &name) -> const QByteArray * {
        for (const Xlsx::Part &part : book.parts)
            if (part.name == name)
                return &part.data;
        return nullptr;
    };
    auto notAWorkbook = [&shown](const QString &why) {
        return ESpreadsheetError(QStringLiteral("\"%1\" is not a workbook: %2").arg(shown, why));
    };
    // Each part read as XML, here or when the workbook is saved, keeps within the package's bounds
    // before any reader sees it.
    qint64 xmlRead = 0;
    auto xmlPart = [&](const QString &name) -> const QByteArray * {
        const QByteArray *data = partData(name);
        if (!data)
            return nullptr;
        xmlRead += data->size();
        if (xmlRead > Xlsx::XmlReadLimit)
            throw ESpreadsheetError(
                QStringLiteral("The workbook \"%1\" is not opened: its sheet and the parts "
                               "read with it hold more than the %L2 bytes of XML a workbook "
                               "may have")
                    .arg(shown)
                    .arg(Xlsx::XmlReadLimit));
        if (const QString problem = Xlsx::XmlShapeProblem(*data); !problem.isEmpty())
            throw ESpreadsheetError(QStringLiteral("The workbook \"%1\" is not opened: its part %2 %3")
                                        .arg(shown, Excerpt(name), problem));
        return data;
    };
    xmlPart(QStringLiteral("[Content_Types].xml"));

    // The package names its workbook part; the workbook names its sheets and which one is active.
    const QByteArray *packageRels = xmlPart(QStringLiteral("_rels/.rels"));
    if (!packageRels)
        throw notAWorkbook(QStringLiteral("it has no package relationships"));
    QString workbookPart;
    for (const auto &relationship : Xlsx::ReadRelationships(*packageRels))
        if (relationship.first == Xlsx::OfficeDocumentType)
            workbookPart = Xlsx::ResolveTarget(QString(), relationship.second);
    book.workbookPart = workbookPart;
    const QByteArray *workbookXml = xmlPart(workbookPart);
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
            sheetIds << reader.attributes().value(Xlsx::RelNamespace, QLatin1String("id")).toString();
        }
    }
    if (reader.hasError())
        throw notAWorkbook(reader.errorString());
    if (sheetIds.isEmpty())
        throw notAWorkbook(QStringLiteral("it has no sheet"));
    if (activeTab < 0 || activeTab >= sheetIds.size())
        activeTab = 0;

    const QByteArray *workbookRels = xmlPart(Xlsx::RelsPartOf(workbookPart));
    if (!workbookRels)
        throw notAWorkbook(QStringLiteral("its sheets cannot be found"));
    const auto relationships = Xlsx::ReadRelationships(*workbookRels);
    const QString sheetPart =
        Xlsx::ResolveTarget(Xlsx::PartFolder(workbookPart), relationships.value(sheetIds[activeTab]).second);
    for (int i = 0; i < book.parts.size(); ++i)
        if (book.parts[i].name == sheetPart)
            book.activeSheetPart = i;
    if (book.activeSheetPart < 0)
        throw notAWorkbook(QStringLiteral("its sheet \"%1\" is missing").arg(Excerpt(sheetNames[activeTab])));
    xmlPart(sheetPart);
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
            WriteInlineStringCell(writer, row, c.key(), c.value(), QString());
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
    copyDocument(reader, writer, true, [&] {
        if (reader.name() != QLatin1String("sheetData"))
            return false;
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
                        WriteInlineStringCell(writer, rowNumber, pending.key(), pending.value(), QString());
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
                    WriteInlineStringCell(writer, rowNumber, pending.key(), pending.value(), QString());
                if (pending != ours.cend() && pending.key() == column) {
                    // Our text takes the cell's place and keeps its look.
                    const QString style = reader.attributes().value(QLatin1String("s")).toString();
                    WriteInlineStringCell(writer, rowNumber, column, pending.value(), style);
                    ++pending;
                    reader.skipCurrentElement();
                } else {
                    copyElement(reader, writer);
                }
            }
        }
        return true;
    });
    if (reader.hasError())
        throw ESpreadsheetError(
            QStringLiteral("The sheet \"%1\" of \"%2\" is damaged: %3")
                .arg(Excerpt(activeSheetName), QDir::toNativeSeparators(fileName), reader.errorString()));
    // The writer stops at a text it cannot encode and leaves the sheet unfinished.
    if (writer.hasError())
        throw ESpreadsheetError(QStringLiteral("The sheet \"%1\" of \"%2\" could not be written")
                                    .arg(Excerpt(activeSheetName), QDir::toNativeSeparators(fileName)));
    return out;
}

void TWorkbook::SaveAs(const QString &path) const {
    const QFileInfo target(path), source(fileName);
    if (target.absoluteFilePath() == source.absoluteFilePath() ||
        (target.exists() && target.canonicalFilePath() == source.canonicalFilePath()))
        throw ESpreadsheetError(
            QStringLiteral("The workbook \"%1\" is not saved over the file it was opened from")
                .arg(QDir::toNativeSeparators(path)));
    // The calculation chain lists the formula cells; one that a text has replaced would make the
    // spreadsheet program repair the file, so the chain goes and is rebuilt when the file is opened.
    const QString workbookRels = Xlsx::RelsPartOf(workbookPart);
    QString calcChain;
    for (const Xlsx::Part &part : parts)
        if (part.name == workbookRels)
            for (const auto &relationship : Xlsx::ReadRelationships(part.data))
                if (relationship.first == Xlsx::CalcChainType)
                    calcChain = Xlsx::ResolveTarget(Xlsx::PartFolder(workbookPart), relationship.second);

    QList<Xlsx::Part> out;
    for (int i = 0; i < parts.size(); ++i) {
        const Xlsx::Part &part = parts[i];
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
                                   r.attributes().value(QLatin1String("Type")) == Xlsx::CalcChainType;
                        })});
        else
            out.append({part.name, part.data});
    }
    Xlsx::WritePackage(path, out);
}
