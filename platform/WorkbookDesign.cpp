// A workbook made from scratch: the template that the export fills, when the data folder has none.
#include "Workbook.h"

#include <QXmlStreamWriter>
#include <functional>

namespace {
// Runs `body` between an XML declaration that says standalone="yes" and the document's end, which
// also closes any element the body left open. The writer's error is checked only after the whole
// body has run, so one failure anywhere in a part turns into a single ESpreadsheetError and no
// half-written part comes back.
QByteArray xmlOf(const std::function<void(QXmlStreamWriter &)> &body) {
    QByteArray out;
    QXmlStreamWriter writer(&out);
    writer.writeStartDocument(QStringLiteral("1.0"), true);
    body(writer);
    writer.writeEndDocument();
    // The writer stops at a text it cannot encode and leaves the document unfinished.
    if (writer.hasError())
        throw ESpreadsheetError(QStringLiteral("A part of the new workbook could not be written"));
    return out;
}

// One package relationship: the part at `target`, relative to the folder of the part whose
// relationships these are, is of `type` and is known by `id`.
void relationship(QXmlStreamWriter &w, const QString &id, const QString &type, const QString &target) {
    w.writeStartElement(QStringLiteral("Relationship"));
    w.writeAttribute(QStringLiteral("Id"), id);
    w.writeAttribute(QStringLiteral("Type"), type);
    w.writeAttribute(QStringLiteral("Target"), target);
    w.writeEndElement();
}

// Cells refer to their format by its place in cellXfs, and each format refers to its font, fill
// and border by their places in the lists written before it. So the order of every list here is
// part of the design, and a list inserted at the front would shift every index after it.
QByteArray stylesXml() {
    return xmlOf([](QXmlStreamWriter &w) {
        w.writeStartElement(QStringLiteral("styleSheet"));
        w.writeDefaultNamespace(Xlsx::MainNamespace);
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
        // The count follows the table, so a font added to it needs no second edit here.
        w.writeAttribute(QStringLiteral("count"), QString::number(std::size(fonts)));
        for (const Font &f : fonts) {
            w.writeStartElement(QStringLiteral("font"));
            if (f.bold)
                w.writeEmptyElement(QStringLiteral("b"));
            if (f.italic)
                w.writeEmptyElement(QStringLiteral("i"));
            // An attribute written after an empty element belongs to that element, which is how
            // each of these one-attribute elements gets its value.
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
        // Counted by hand: the loop below writes two fills and the solid one makes three, so a
        // fill added needs this number raised.
        w.writeAttribute(QStringLiteral("count"), QStringLiteral("3"));
        for (const char *pattern : {"none", "gray125"}) {
            w.writeStartElement(QStringLiteral("fill"));
            w.writeEmptyElement(QStringLiteral("patternFill"));
            w.writeAttribute(QStringLiteral("patternType"), QString::fromLatin1(pattern));
            w.writeEndElement();
        }
        // The pale fill is index 2, the one the Value format uses.
        w.writeStartElement(QStringLiteral("fill"));
        w.writeStartElement(QStringLiteral("patternFill"));
        w.writeAttribute(QStringLiteral("patternType"), QStringLiteral("solid"));
        w.writeEmptyElement(QStringLiteral("fgColor"));
        w.writeAttribute(QStringLiteral("rgb"), QStringLiteral("FFEAF1FB"));
        // The two ends close patternFill and then fill; fgColor, as an empty element, closed
        // itself.
        w.writeEndElement();
        w.writeEndElement();
        w.writeEndElement();

        // Borders: none, and a thin line under a value.
        w.writeStartElement(QStringLiteral("borders"));
        // Two borders: index 0 with every side empty, index 1 with a thin bottom line, the one the
        // Value format uses.
        w.writeAttribute(QStringLiteral("count"), QStringLiteral("2"));
        for (bool underline : {false, true}) {
            w.writeStartElement(QStringLiteral("border"));
            // Every border lists its sides in this fixed order, each as an element even when it
            // draws nothing.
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

        // The single master format that each cell format below names through xfId 0, and that the
        // Normal cell style names too.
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
        // Read as font, fill and border indices, in SheetDesign::Style order: Plain is 0, Title 1
        // and so on, so Value, at 4, gets font 4, the pale fill 2 and the underline border 1.
        const Xf xfs[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 2, 1}, {5, 0, 0}};
        w.writeStartElement(QStringLiteral("cellXfs"));
        w.writeAttribute(QStringLiteral("count"), QString::number(std::size(xfs)));
        // Each apply flag makes the cell format's own number format, font, fill and border count
        // instead of the master format's.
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

        // The one named style every workbook carries, linked to the master format.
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

// The worksheet's children are written in the order the SpreadsheetML schema fixes for them, so a
// new element goes in its place in that order, not at the end.
QByteArray sheetXml(const SheetDesign &design) {
    return xmlOf([&design](QXmlStreamWriter &w) {
        w.writeStartElement(QStringLiteral("worksheet"));
        w.writeDefaultNamespace(Xlsx::MainNamespace);
        w.writeNamespace(Xlsx::RelNamespace, QStringLiteral("r"));
        // fitToPage switches on the fitToWidth and fitToHeight values that pageSetup gives at the
        // end.
        w.writeStartElement(QStringLiteral("sheetPr"));
        w.writeEmptyElement(QStringLiteral("pageSetUpPr"));
        w.writeAttribute(QStringLiteral("fitToPage"), QStringLiteral("1"));
        w.writeEndElement();
        w.writeEmptyElement(QStringLiteral("dimension"));
        // The used range, from A1 to the design's last cell: lastRow 40 and lastColumn 6 give
        // "A1:F40".
        w.writeAttribute(QStringLiteral("ref"),
                         QStringLiteral("A1:") + TWorkbook::CellReference(design.lastRow, design.lastColumn));
        w.writeStartElement(QStringLiteral("sheetViews"));
        w.writeStartElement(QStringLiteral("sheetView"));
        // Grid lines hidden, so only the borders the formats draw show, and this one sheet is the
        // selected tab.
        w.writeAttribute(QStringLiteral("showGridLines"), QStringLiteral("0"));
        w.writeAttribute(QStringLiteral("tabSelected"), QStringLiteral("1"));
        w.writeAttribute(QStringLiteral("workbookViewId"), QStringLiteral("0"));
        w.writeEndElement();
        w.writeEndElement();
        w.writeEmptyElement(QStringLiteral("sheetFormatPr"));
        w.writeAttribute(QStringLiteral("defaultColWidth"), QString::number(design.defaultColumnWidth));
        w.writeAttribute(QStringLiteral("defaultRowHeight"), QStringLiteral("13.8"));
        // The cols element is written only when some column has a width of its own, so no empty
        // one appears.
        if (!design.columnWidths.isEmpty()) {
            w.writeStartElement(QStringLiteral("cols"));
            // Each width is a range of one column, min and max alike; the map hands them out in
            // ascending column order.
            for (auto it = design.columnWidths.cbegin(); it != design.columnWidths.cend(); ++it) {
                w.writeEmptyElement(QStringLiteral("col"));
                w.writeAttribute(QStringLiteral("min"), QString::number(it.key()));
                w.writeAttribute(QStringLiteral("max"), QString::number(it.key()));
                w.writeAttribute(QStringLiteral("width"), QString::number(it.value()));
                w.writeAttribute(QStringLiteral("customWidth"), QStringLiteral("1"));
            }
            w.writeEndElement();
        }
        // Groups the design's cells by row and then column, so rows and cells come out in
        // ascending order whatever order the list has; a later cell at the same place replaces an
        // earlier one.
        QMap<int, QMap<int, const SheetDesign::Cell *>> rows;
        for (const SheetDesign::Cell &cell : design.cells)
            rows[cell.row][cell.column] = &cell;
        w.writeStartElement(QStringLiteral("sheetData"));
        for (auto row = rows.cbegin(); row != rows.cend(); ++row) {
            w.writeStartElement(QStringLiteral("row"));
            w.writeAttribute(QStringLiteral("r"), QString::number(row.key()));
            for (const SheetDesign::Cell *cell : row.value()) {
                // An empty text still gets a cell carrying its format, so a Value cell with
                // nothing in it keeps its fill and its line; WriteInlineStringCell would instead
                // write an empty string into it.
                if (cell->text.isEmpty()) {
                    w.writeEmptyElement(QStringLiteral("c"));
                    w.writeAttribute(QStringLiteral("r"), TWorkbook::CellReference(cell->row, cell->column));
                    w.writeAttribute(QStringLiteral("s"), QString::number(cell->style));
                } else {
                    // The style's number in the enum is its index in cellXfs, as stylesXml writes
                    // them.
                    WriteInlineStringCell(w, cell->row, cell->column, cell->text,
                                          QString::number(cell->style));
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
        // Orientation follows `landscape`; with fitToPage set, the print area is scaled down to
        // one page wide and one page high.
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

// Builds each of the six parts with xmlOf and hands them to Xlsx::WritePackage in one call, so a
// part that cannot be written raises before any file is touched. No shared string part is made,
// since every cell holds an inline string.
void WriteWorkbook(const QString &path, const SheetDesign &design) {
    const QString docRel =
        QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/");
    // Parts named by extension get the Default types; the three main parts get their own through
    // Override. Part names here begin with a slash, unlike the names the package holds.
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
    // Xlsx::OfficeDocumentType is the relationship TWorkbook::Open follows from the package to its
    // workbook part.
    const QByteArray packageRels = xmlOf([&](QXmlStreamWriter &w) {
        w.writeStartElement(QStringLiteral("Relationships"));
        w.writeDefaultNamespace(Xlsx::PackageRelNamespace);
        relationship(w, QStringLiteral("rId1"), Xlsx::OfficeDocumentType, QStringLiteral("xl/workbook.xml"));
        w.writeEndElement();
    });
    const QByteArray workbook = xmlOf([&](QXmlStreamWriter &w) {
        w.writeStartElement(QStringLiteral("workbook"));
        w.writeDefaultNamespace(Xlsx::MainNamespace);
        w.writeNamespace(Xlsx::RelNamespace, QStringLiteral("r"));
        w.writeStartElement(QStringLiteral("bookViews"));
        // activeTab 0 makes the single sheet the one that TWorkbook::Open picks as active.
        w.writeEmptyElement(QStringLiteral("workbookView"));
        w.writeAttribute(QStringLiteral("activeTab"), QStringLiteral("0"));
        w.writeEndElement();
        w.writeStartElement(QStringLiteral("sheets"));
        w.writeEmptyElement(QStringLiteral("sheet"));
        w.writeAttribute(QStringLiteral("name"), design.sheetName);
        w.writeAttribute(QStringLiteral("sheetId"), QStringLiteral("1"));
        // The r:id names rId1 in the workbook's relationships below, which leads to
        // worksheets/sheet1.xml.
        w.writeAttribute(Xlsx::RelNamespace, QStringLiteral("id"), QStringLiteral("rId1"));
        w.writeEndElement();
        w.writeStartElement(QStringLiteral("definedNames"));
        w.writeStartElement(QStringLiteral("definedName"));
        // The print area is a defined name scoped by localSheetId to the first sheet, counted from
        // 0.
        w.writeAttribute(QStringLiteral("name"), QStringLiteral("_xlnm.Print_Area"));
        w.writeAttribute(QStringLiteral("localSheetId"), QStringLiteral("0"));
        // The sheet name is always quoted, and each apostrophe in it doubled: a sheet named Q's
        // with lastColumn 6 and lastRow 40 gives 'Q''s'!$A$1:$F$40.
        QString quoted = design.sheetName;
        quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
        w.writeCharacters(QStringLiteral("'%1'!$A$1:$%2$%3")
                              .arg(quoted, ColumnName(design.lastColumn))
                              .arg(design.lastRow));
        w.writeEndElement();
        w.writeEndElement();
        w.writeEndElement();
    });
    // Targets resolve from the workbook's folder, so "styles.xml" is the part xl/styles.xml listed
    // below.
    const QByteArray workbookRels = xmlOf([&](QXmlStreamWriter &w) {
        w.writeStartElement(QStringLiteral("Relationships"));
        w.writeDefaultNamespace(Xlsx::PackageRelNamespace);
        relationship(w, QStringLiteral("rId1"), docRel + QStringLiteral("worksheet"),
                     QStringLiteral("worksheets/sheet1.xml"));
        relationship(w, QStringLiteral("rId2"), docRel + QStringLiteral("styles"),
                     QStringLiteral("styles.xml"));
        w.writeEndElement();
    });
    Xlsx::WritePackage(path, {{QStringLiteral("[Content_Types].xml"), contentTypes},
                              {QStringLiteral("_rels/.rels"), packageRels},
                              {QStringLiteral("xl/workbook.xml"), workbook},
                              {QStringLiteral("xl/_rels/workbook.xml.rels"), workbookRels},
                              {QStringLiteral("xl/styles.xml"), stylesXml()},
                              {QStringLiteral("xl/worksheets/sheet1.xml"), sheetXml(design)}});
}
