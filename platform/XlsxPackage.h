#pragma once

#include "SysUtils.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

// The spreadsheet application could not do what it was asked: there is none, or a workbook could not be
// opened, written to or saved.
class ESpreadsheetError : public Exception {
public:
    using Exception::Exception;
    QString ClassName() const override { return QStringLiteral("ESpreadsheetError"); }
};

// The package of an Office Open XML workbook (.xlsx): a zip container of named parts, which name each
// other through relationship parts.
namespace Xlsx {

inline const QString MainNamespace =
    QStringLiteral("http://schemas.openxmlformats.org/spreadsheetml/2006/main");
inline const QString RelNamespace =
    QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
inline const QString PackageRelNamespace =
    QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships");
inline const QString CalcChainType =
    QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/calcChain");
inline const QString OfficeDocumentType =
    QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument");

struct Part {
    QString name;
    QByteArray data;
};

// What a workbook read whole may take: the file itself, its parts unpacked, all together, and how many
// parts it has. The template the program makes is 3.5 KiB, unpacks to 11 KiB and has 6 parts;
// redesigned in a spreadsheet program (a border and a shade on every cell of the page, a second sheet
// of notes) it is 34 KiB, unpacks to 438 KiB and has 11 parts. A picture of a MiB or so still fits.
// Filling and showing a workbook at all of the bounds here keeps the window answering well within
// half a second.
constexpr qint64 PackageReadLimit = 2 * 1024 * 1024;
constexpr qint64 PackageUnpackedLimit = 2 * 1024 * 1024;
constexpr int PackagePartLimit = 256;

// The parts a workbook is filled through are read as XML: its relationships, the workbook part, the
// content types and the sheet being filled. Together they may hold XmlReadLimit bytes (9 KiB in the
// program's template, 71 KiB in the redesigned one). Size alone would bound nothing, since the XML
// reader takes time that grows with the square of an element's attributes, and with the namespace
// declarations in force times the elements that use them: so no element may be nested deeper than
// XmlDepthLimit or carry more than XmlAttributeLimit attributes, and no more than XmlNamespaceLimit
// namespace declarations may be in force at once. A spreadsheet program's parts nest about ten deep,
// with about ten attributes and ten namespaces at most. A document type declaration, which such parts
// never have, is refused too.
constexpr qint64 XmlReadLimit = 128 * 1024;
constexpr int XmlDepthLimit = 64;
constexpr int XmlAttributeLimit = 64;
constexpr int XmlNamespaceLimit = 32;

// Every part of the package at `path` in container order, folder entries left out; raises
// ESpreadsheetError when the file is missing, is no zip, cannot be read whole, or is larger (packed or
// unpacked, or in parts) than the limits above.
QList<Part> ReadPackage(const QString &path);

// What keeps `xml` outside the shape above, in words that follow "it" ("has an element with more than
// 64 attributes"), or an empty text when it is within it. Looks only at the bytes, in one pass, so no
// XML reader sees a part before the part has passed.
QString XmlShapeProblem(const QByteArray &xml);

// Writes the parts as a zip container; the file is replaced only once the whole container is written,
// and ESpreadsheetError says why it could not be.
void WritePackage(const QString &path, const QList<Part> &parts);

// The folder part of a part name, "xl/" for "xl/workbook.xml".
QString PartFolder(const QString &partName);
// A relationship target taken relative to the folder of the part that holds it, or from the package's
// root when it starts with "/".
QString ResolveTarget(const QString &folder, const QString &target);
// "_rels/.rels" for "", "xl/_rels/workbook.xml.rels" for "xl/workbook.xml".
QString RelsPartOf(const QString &partName);
// Relationship id -> (type, target) of a .rels part.
QMap<QString, QPair<QString, QString>> ReadRelationships(const QByteArray &xml);

} // namespace Xlsx
