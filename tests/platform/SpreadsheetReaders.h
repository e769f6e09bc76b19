#pragma once

// Readers of workbooks that share no code with the program: openpyxl, and LibreOffice where it is
// installed. Tests use them to see a written workbook as a spreadsheet user would.

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

struct ReadBack {
    bool ok = false;
    QString error;
    QString sheet;
    QString printArea;
    QJsonObject cells; // "AE13" -> {"type": "s", "value": "..."}

    QString Text(const QString &reference) const {
        return cells.value(reference).toObject().value(QStringLiteral("value")).toString();
    }
    QString Type(const QString &reference) const {
        return cells.value(reference).toObject().value(QStringLiteral("type")).toString();
    }
    bool Has(const QString &reference) const { return cells.contains(reference); }
};

// The active sheet of a workbook as openpyxl reads it.
inline ReadBack ReadWithOpenpyxl(const QString &path) {
    static const char *script = R"PY(
import json, sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
sheet = book.active
cells = {}
for row in sheet.iter_rows():
    for cell in row:
        if cell.value is not None:
            cells[cell.coordinate] = {"type": cell.data_type, "value": str(cell.value)}
area = sheet.print_area
print(json.dumps({"sheet": sheet.title, "printArea": str(area) if area else "", "cells": cells}))
)PY";
    ReadBack result;
    QProcess python;
    // Debian's own interpreter, which has the packaged openpyxl, even where another one comes first.
    const QString interpreter = QFileInfo::exists(QStringLiteral("/usr/bin/python3"))
                                    ? QStringLiteral("/usr/bin/python3")
                                    : QStringLiteral("python3");
    python.start(interpreter, {QStringLiteral("-c"), QString::fromLatin1(script), path});
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        result.error = QString::fromUtf8(python.readAllStandardError());
        return result;
    }
    const QJsonObject json = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    result.ok = true;
    result.sheet = json.value(QStringLiteral("sheet")).toString();
    result.printArea = json.value(QStringLiteral("printArea")).toString();
    result.cells = json.value(QStringLiteral("cells")).toObject();
    return result;
}

inline QString SofficePath() {
    return QStandardPaths::findExecutable(QStringLiteral("soffice"));
}

// Converts a workbook with LibreOffice (headless, with a profile of its own in a temporary folder) to
// the given format ("pdf", "csv"); gives the path of the result, or an empty text.
inline QString ConvertWithLibreOffice(const QString &path, const QString &format, const QString &outDir) {
    QTemporaryDir profile;
    QProcess soffice;
    soffice.start(SofficePath(),
                  {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile.path()).toString(),
                   QStringLiteral("--headless"), QStringLiteral("--convert-to"), format,
                   QStringLiteral("--outdir"), outDir, path});
    if (!soffice.waitForFinished(180000))
        return QString();
    const QString result = outDir + QLatin1Char('/') + QFileInfo(path).completeBaseName() + QLatin1Char('.') +
                           format.section(QLatin1Char(':'), 0, 0);
    return QFileInfo::exists(result) ? result : QString();
}
