#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <memory>

// A Windows-style INI file of our own: sections in brackets, "key=value" lines, section and key names
// matched without regard to case, order of sections and keys kept as found. Values are kept exactly
// (no list splitting, no escaping of keys) and trimmed of surrounding blanks. A value stored as
// "UTF7-coded:" followed by UTF-7 is decoded on reading; a value that a plain line cannot hold (line
// breaks, surrounding blanks are dropped) is written in that form. Lines that are neither a section nor
// a key (comments, garbage) are kept as they are and otherwise ignored, so a broken file still loads.
class TIniFile {
public:
    // Loads the file when it exists; a file that cannot be read starts empty, and UpdateFile then refuses
    // to replace it.
    explicit TIniFile(const QString &fileName);

    QString FileName() const { return fileName; }
    // Why a file that exists could not be read; empty when it was read or is not there.
    QString LoadError() const { return loadError; }
    QString ReadString(const QString &section, const QString &key, const QString &defaultValue) const;
    void WriteString(const QString &section, const QString &key, const QString &value);
    bool SectionExists(const QString &section) const;
    bool ValueExists(const QString &section, const QString &key) const;
    QStringList Sections() const;
    QStringList Keys(const QString &section) const;

    // Writes the file (UTF-8, CR LF); raises EFCreateError when it cannot be written.
    void UpdateFile();

private:
    struct Line {
        QString key; // empty for a line that holds no key
        QString raw;
    };
    struct Section {
        QString name;
        QString header; // the section's line as found, so that UpdateFile keeps it
        QList<Line> lines;
    };
    Section *find(const QString &section);
    const Section *find(const QString &section) const;

    QString fileName;
    QList<Line> preamble;
    QList<Section> sections;
    // Set when the file exists but could not be read: writing it would replace contents never seen.
    QString loadError;
};

// UTF-7 (RFC 2152), for the "UTF7-coded:" values of the settings store.
QString DecodeUtf7(const QString &encoded);
QString EncodeUtf7(const QString &text);

// The settings store of the main window: an INI file that is opened once at start-up and closed at
// shutdown. Until a file name is given it keeps its values in memory only and writes no file, so a data
// folder that cannot be used never leaves a settings file in whatever folder the program started from.
// Reads come from the file as it was opened. Writing goes into the file as it is on disk at that moment,
// so values that others wrote to it in the meantime (the port names, say) are kept.
class TIniFileStore {
public:
    TIniFileStore() = default;
    ~TIniFileStore();
    // One store, one file: a copy would write the same changes a second time.
    TIniFileStore(const TIniFileStore &) = delete;
    TIniFileStore &operator=(const TIniFileStore &) = delete;

    void SetIniFileName(const QString &fileName);
    QString IniFileName() const; // empty while the values are kept in memory only
    // Reads the file. False when it is there but cannot be read (LoadError says why): the store is open
    // all the same, with no values, and never writes over that file. Reading or writing a value opens
    // the store first when it is not open.
    bool Open();
    QString LoadError() const;
    // Writes the values changed since the last write, and stays open; raises EFCreateError on failure.
    void Flush();
    void Close(); // Flush, then let go of the file
    bool IsOpen() const { return ini != nullptr; }

    QString ReadString(const QString &section, const QString &key, const QString &defaultValue);
    void WriteString(const QString &section, const QString &key, const QString &value);
    // As WriteString, also when the store holds that value already: after the next Flush the file says
    // it, whatever others wrote there meanwhile.
    void RewriteString(const QString &section, const QString &key, const QString &value);
    bool ValueExists(const QString &section, const QString &key);

private:
    struct Change {
        QString section, key, value;
    };
    TIniFile &opened();

    QString fileName;
    std::unique_ptr<TIniFile> ini;
    QList<Change> unsaved; // in the order they were made
};
