// The settings file as any bytes: it loads, every section and key reads, and what is written reads back.
#include "FuzzTargets.h"

#include "IniFile.h"
#include "TextFile.h"

#include <QFile>
#include <QTemporaryDir>

void FuzzIniFile(const uint8_t *data, size_t size) {
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Settings.ini"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return;
        file.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size));
    }

    TIniFile ini(path);
    for (const QString &section : ini.Sections()) {
        FuzzCheck(ini.SectionExists(section), "a listed section exists");
        for (const QString &key : ini.Keys(section)) {
            FuzzCheck(ini.ValueExists(section, key), "a listed key exists");
            ini.ReadString(section, key, QString());
        }
    }

    // Any text as a value, kept as it is; the rest of the file is left alone.
    const QString value = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<int>(size));
    const QStringList sectionsBefore = ini.Sections();
    ini.WriteString(QStringLiteral("FuzzSection"), QStringLiteral("FuzzKey"), value);
    try {
        ini.UpdateFile();
    } catch (const std::exception &) {
        return; // a file that could not be read is never replaced
    }
    TIniFile again(path);
    FuzzCheck(again.ReadString(QStringLiteral("FuzzSection"), QStringLiteral("FuzzKey"), QString()) == value,
              "a value written reads back exactly");
    // A control character inside a name is written as its visible stand-in, which renames the section.
    for (const QString &section : sectionsBefore)
        if (VisibleControlCharacters(section) == section)
            FuzzCheck(again.SectionExists(section), "writing keeps every section");

    FuzzCheck(DecodeUtf7(EncodeUtf7(value)) == value, "UTF-7 encodes and decodes any text");
    DecodeUtf7(value);
}
