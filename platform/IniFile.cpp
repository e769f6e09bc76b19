#include "IniFile.h"

#include "SysUtils.h"
#include "TextFile.h"

#include <QFileInfo>
#include <QtGlobal>
#include <cstring>

namespace {

const QString kUtf7Prefix = QStringLiteral("UTF7-coded:");

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int base64Value(QChar c) {
    const char16_t u = c.unicode();
    if (u >= 'A' && u <= 'Z')
        return u - 'A';
    if (u >= 'a' && u <= 'z')
        return u - 'a' + 26;
    if (u >= '0' && u <= '9')
        return u - '0' + 52;
    if (u == '+')
        return 62;
    if (u == '/')
        return 63;
    return -1;
}

// Characters that UTF-7 may carry as they are (RFC 2152 sets D and O, and blank); everything else goes
// into a base64 run. A tab may go directly too, but the file would show it as a visible stand-in.
bool isDirectUtf7(QChar c) {
    const char16_t u = c.unicode();
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9'))
        return true;
    return u < 0x80 && u != 0 && std::strchr("'(),-./:? !\"#$%&*;<=>@[]^_`{|}", char(u)) != nullptr;
}

// Whether a text goes into a line of the file as it is: the file shows control characters (line breaks
// and tabs among them) as visible stand-ins.
bool writtenAsItIs(const QString &text) {
    return VisibleControlCharacters(text) == text;
}

// A plain "key=value" line loses line breaks and surrounding blanks, shows other control characters as
// stand-ins, cannot hold a lone surrogate in UTF-8, and would misread a text that itself begins with the
// prefix; such values go in UTF-7.
bool needsUtf7(const QString &value) {
    if (value.isEmpty())
        return false;
    if (value.front().isSpace() || value.back().isSpace() || value.startsWith(kUtf7Prefix))
        return true;
    return !writtenAsItIs(value) || WithoutUnpairedSurrogates(value) != value;
}

QString encodeValue(const QString &value) {
    return needsUtf7(value) ? kUtf7Prefix + EncodeUtf7(value) : value;
}

QString decodeValue(const QString &raw) {
    const QString value = raw.mid(raw.indexOf(QLatin1Char('=')) + 1).trimmed();
    if (value.startsWith(kUtf7Prefix))
        return DecodeUtf7(value.mid(kUtf7Prefix.size()));
    return value;
}

bool sameName(const QString &a, const QString &b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

void checkSectionName(const QString &section) {
    if (section.isEmpty() || section.contains(QLatin1Char(']')) || section.contains(QLatin1Char('\r')) ||
        section.contains(QLatin1Char('\n')))
        throw Exception(QStringLiteral("'%1' cannot be used as a section name of an INI file").arg(section));
}

void checkKeyName(const QString &key) {
    if (key.isEmpty() || key.contains(QLatin1Char('=')) || key.contains(QLatin1Char('\r')) ||
        key.contains(QLatin1Char('\n')) || key.startsWith(QLatin1Char('[')) ||
        key.startsWith(QLatin1Char(';')) || key.startsWith(QLatin1Char('#')))
        throw Exception(QStringLiteral("'%1' cannot be used as a key name of an INI file").arg(key));
}

} // namespace

QString DecodeUtf7(const QString &encoded) {
    // Lenient on purpose: a damaged value still reads as far as it makes sense, never as an error, so
    // one bad entry cannot stop the settings from loading.
    QString text;
    const qsizetype n = encoded.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = encoded.at(i++);
        if (c != QLatin1Char('+')) {
            text.append(c);
            continue;
        }
        if (i < n && encoded.at(i) == QLatin1Char('-')) {
            text.append(QLatin1Char('+'));
            ++i;
            continue;
        }
        quint32 buffer = 0;
        int bits = 0;
        while (i < n) {
            const int v = base64Value(encoded.at(i));
            if (v < 0)
                break;
            ++i;
            buffer = (buffer << 6) | quint32(v);
            bits += 6;
            if (bits >= 16) {
                bits -= 16;
                text.append(QChar(char16_t((buffer >> bits) & 0xFFFF)));
            }
            buffer &= (1u << bits) - 1;
        }
        if (i < n && encoded.at(i) == QLatin1Char('-'))
            ++i;
    }
    return text;
}

QString EncodeUtf7(const QString &text) {
    // Blanks at either end travel in base64 too, so that trimming the encoded text loses nothing.
    qsizetype firstKept = 0;
    while (firstKept < text.size() && text.at(firstKept).isSpace())
        ++firstKept;
    qsizetype endKept = text.size();
    while (endKept > firstKept && text.at(endKept - 1).isSpace())
        --endKept;
    const auto direct = [&](qsizetype i) {
        return i >= firstKept && i < endKept && isDirectUtf7(text.at(i));
    };

    QString out;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('+')) {
            out += QLatin1String("+-");
            ++i;
            continue;
        }
        if (direct(i)) {
            out += c;
            ++i;
            continue;
        }
        out += QLatin1Char('+');
        quint32 buffer = 0;
        int bits = 0;
        while (i < n && !direct(i) && text.at(i) != QLatin1Char('+')) {
            buffer = (buffer << 16) | text.at(i).unicode();
            bits += 16;
            while (bits >= 6) {
                bits -= 6;
                out += QLatin1Char(kBase64[(buffer >> bits) & 0x3F]);
            }
            buffer &= (1u << bits) - 1;
            ++i;
        }
        if (bits > 0)
            out += QLatin1Char(kBase64[(buffer << (6 - bits)) & 0x3F]);
        // Always closed, so a following "-" or base64 letter cannot be taken for part of the run.
        out += QLatin1Char('-');
    }
    return out;
}

TIniFile::TIniFile(const QString &path) : fileName(path) {
    if (!QFileInfo::exists(path))
        return;
    QStringList lines;
    try {
        lines = ReadTextFile(path).lines;
    } catch (const EFOpenError &e) {
        loadError = e.Message();
        return;
    }
    // A section or key line padded with control characters (a vertical tab, a form feed) would no longer
    // read as one once they were written as stand-ins: it is kept in its plain form instead.
    for (const QString &raw : lines) {
        const QString trimmed = raw.trimmed();
        if (trimmed.startsWith(QLatin1Char('['))) {
            const qsizetype close = trimmed.indexOf(QLatin1Char(']'));
            if (close > 0) {
                const QString name = trimmed.mid(1, close - 1).trimmed();
                sections.append(
                    Section{name, writtenAsItIs(raw) ? raw : QLatin1Char('[') + name + QLatin1Char(']'), {}});
                continue;
            }
        }
        Line line{QString(), raw};
        const qsizetype eq = raw.indexOf(QLatin1Char('='));
        if (eq > 0 && !trimmed.startsWith(QLatin1Char(';')) && !trimmed.startsWith(QLatin1Char('#')) &&
            !trimmed.startsWith(QLatin1Char('['))) {
            line.key = raw.left(eq).trimmed();
            if (!writtenAsItIs(raw))
                line.raw = line.key + QLatin1Char('=') + raw.mid(eq + 1).trimmed();
        }
        if (sections.isEmpty())
            preamble.append(line);
        else
            sections.last().lines.append(line);
    }
}

TIniFile::Section *TIniFile::find(const QString &section) {
    const QString name = section.trimmed();
    for (Section &s : sections) {
        if (sameName(s.name, name))
            return &s;
    }
    return nullptr;
}

const TIniFile::Section *TIniFile::find(const QString &section) const {
    return const_cast<TIniFile *>(this)->find(section);
}

QString TIniFile::ReadString(const QString &section, const QString &key, const QString &defaultValue) const {
    const Section *s = find(section);
    if (!s)
        return defaultValue;
    const QString name = key.trimmed();
    for (const Line &line : s->lines) {
        if (!line.key.isEmpty() && sameName(line.key, name))
            return decodeValue(line.raw);
    }
    return defaultValue;
}

void TIniFile::WriteString(const QString &section, const QString &key, const QString &value) {
    const QString sectionName = section.trimmed();
    const QString keyName = key.trimmed();
    checkSectionName(sectionName);
    checkKeyName(keyName);

    Section *s = find(sectionName);
    if (!s) {
        // A blank line between sections, as an editor would leave it.
        QList<Line> &tail = sections.isEmpty() ? preamble : sections.last().lines;
        const QString lastLine = !tail.isEmpty()       ? tail.last().raw
                                 : !sections.isEmpty() ? sections.last().header
                                                       : QString();
        if (!lastLine.trimmed().isEmpty())
            tail.append(Line{QString(), QString()});
        sections.append(Section{sectionName, QLatin1Char('[') + sectionName + QLatin1Char(']'), {}});
        s = &sections.last();
    }

    qsizetype insertAt = 0;
    for (qsizetype i = 0; i < s->lines.size(); ++i) {
        Line &line = s->lines[i];
        if (line.key.isEmpty())
            continue;
        if (sameName(line.key, keyName)) {
            line.raw = line.key + QLatin1Char('=') + encodeValue(value);
            return;
        }
        insertAt = i + 1;
    }
    s->lines.insert(insertAt, Line{keyName, keyName + QLatin1Char('=') + encodeValue(value)});
}

bool TIniFile::SectionExists(const QString &section) const {
    return find(section) != nullptr;
}

bool TIniFile::ValueExists(const QString &section, const QString &key) const {
    const Section *s = find(section);
    if (!s)
        return false;
    const QString name = key.trimmed();
    for (const Line &line : s->lines) {
        if (!line.key.isEmpty() && sameName(line.key, name))
            return true;
    }
    return false;
}

QStringList TIniFile::Sections() const {
    QStringList names;
    for (const Section &s : sections) {
        if (!names.contains(s.name, Qt::CaseInsensitive))
            names.append(s.name);
    }
    return names;
}

QStringList TIniFile::Keys(const QString &section) const {
    QStringList keys;
    if (const Section *s = find(section)) {
        for (const Line &line : s->lines) {
            if (!line.key.isEmpty() && !keys.contains(line.key, Qt::CaseInsensitive))
                keys.append(line.key);
        }
    }
    return keys;
}

void TIniFile::UpdateFile() {
    if (!loadError.isEmpty())
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". It could not be read (%2), so writing "
                                           "it would lose its contents")
                                .arg(fileName, loadError));
    QStringList lines;
    for (const Line &line : preamble)
        lines.append(line.raw);
    for (const Section &s : sections) {
        lines.append(s.header);
        for (const Line &line : s.lines)
            lines.append(line.raw);
    }
    WriteTextFile(fileName, lines, TextEncoding::Utf8);
}

TIniFileStore::~TIniFileStore() {
    // The program closes the store itself and reports a failure; this only keeps a forgotten Close from
    // losing the values.
    try {
        Close();
    } catch (const std::exception &e) {
        qWarning("Settings not saved: %s", e.what());
    }
}

void TIniFileStore::SetIniFileName(const QString &newName) {
    if (ini)
        Close();
    fileName = newName;
}

QString TIniFileStore::IniFileName() const {
    return fileName;
}

bool TIniFileStore::Open() {
    if (!ini) {
        ini = std::make_unique<TIniFile>(IniFileName());
        unsaved.clear();
    }
    return ini->LoadError().isEmpty();
}

QString TIniFileStore::LoadError() const {
    return ini ? ini->LoadError() : QString();
}

TIniFile &TIniFileStore::opened() {
    // A file that cannot be read leaves the store open with no values; Open said so to whoever asked.
    Open();
    return *ini;
}

void TIniFileStore::Flush() {
    if (!ini || unsaved.isEmpty() || fileName.isEmpty())
        return;
    TIniFile current(IniFileName());
    for (const Change &change : unsaved)
        current.WriteString(change.section, change.key, change.value);
    // On failure the changes stay, so a later Flush or Close can still save them.
    current.UpdateFile();
    unsaved.clear();
}

void TIniFileStore::Close() {
    if (!ini)
        return;
    Flush();
    ini.reset();
}

QString TIniFileStore::ReadString(const QString &section, const QString &key, const QString &defaultValue) {
    return opened().ReadString(section, key, defaultValue);
}

void TIniFileStore::WriteString(const QString &section, const QString &key, const QString &value) {
    TIniFile &values = opened();
    if (values.ValueExists(section, key) && values.ReadString(section, key, QString()) == value)
        return;
    values.WriteString(section, key, value);
    unsaved.append(Change{section, key, value});
}

void TIniFileStore::RewriteString(const QString &section, const QString &key, const QString &value) {
    opened().WriteString(section, key, value);
    unsaved.append(Change{section, key, value});
}

bool TIniFileStore::ValueExists(const QString &section, const QString &key) {
    return opened().ValueExists(section, key);
}
