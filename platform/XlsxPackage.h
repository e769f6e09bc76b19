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

// What a workbook read whole may take: the file itself, and its parts unpacked, all together. The
// template the program makes is under 4 KiB and unpacks to 11 KiB; one that a user redesigns, pictures
// and all, stays far below these.
constexpr qint64 PackageReadLimit = 16 * 1024 * 1024;
constexpr qint64 PackageUnpackedLimit = 64 * 1024 * 1024;

// Every part of the package at `path` in container order, folder entries left out; raises
// ESpreadsheetError when the file is missing, is no zip, cannot be read whole, or is larger (packed or
// unpacked) than the limits above.
QList<Part> ReadPackage(const QString &path);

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
