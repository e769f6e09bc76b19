#include "TextFile.h"

#include "Excerpt.h"
#include "SysUtils.h"

#include <QFile>
#include <QSaveFile>
#include <cstring>

namespace {

// Windows-1252 for 0x80..0x9F. The five positions the code page leaves undefined keep their C1 control
// character, as Windows itself reads them, so no byte of an old file is lost.
const char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

bool startsWith(const QByteArray &bytes, const char *mark, int length) {
    return bytes.size() >= length && memcmp(bytes.constData(), mark, static_cast<size_t>(length)) == 0;
}

// Strict: no overlong forms, no encoded surrogates, nothing above U+10FFFF, no cut-off sequence. A file
// that fails any of these is not UTF-8 and is read as Windows-1252 instead.
bool isValidUtf8(const QByteArray &bytes) {
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra = 0;
        unsigned char lowest = 0x80;
        unsigned char highest = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            if (c == 0xE0)
                lowest = 0xA0;
            else if (c == 0xED)
                highest = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            if (c == 0xF0)
                lowest = 0x90;
            else if (c == 0xF4)
                highest = 0x8F;
        } else {
            return false;
        }
        if (i + extra >= n)
            return false;
        if (p[i + 1] < lowest || p[i + 1] > highest)
            return false;
        for (int k = 2; k <= extra; ++k) {
            if (p[i + k] < 0x80 || p[i + k] > 0xBF)
                return false;
        }
        i += extra + 1;
    }
    return true;
}

QString decodeUtf16(const QByteArray &bytes, qsizetype start, bool littleEndian) {
    QString text;
    const qsizetype units = (bytes.size() - start) / 2;
    text.reserve(units + 1);
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData()) + start;
    for (qsizetype i = 0; i < units; ++i) {
        const unsigned char a = p[2 * i];
        const unsigned char b = p[2 * i + 1];
        text.append(QChar(littleEndian ? char16_t(a | (b << 8)) : char16_t((a << 8) | b)));
    }
    // An odd last byte cannot be a character; it is shown rather than silently dropped.
    if ((bytes.size() - start) % 2 != 0)
        text.append(QChar(QChar::ReplacementCharacter));
    return text;
}

QByteArray encodeUtf16(const QString &text, bool littleEndian) {
    QByteArray bytes;
    bytes.reserve(text.size() * 2);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const char low = static_cast<char>(u & 0xFF);
        const char high = static_cast<char>(u >> 8);
        if (littleEndian) {
            bytes.append(low);
            bytes.append(high);
        } else {
            bytes.append(high);
            bytes.append(low);
        }
    }
    return bytes;
}

} // namespace

QString DecodeWindows1252(const QByteArray &bytes) {
    QString text;
    text.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b >= 0x80 && b <= 0x9F)
            text.append(QChar(kCp1252High[b - 0x80]));
        else
            text.append(QChar(char16_t(b)));
    }
    return text;
}

QStringList SplitTextLines(const QString &text) {
    QStringList lines;
    const qsizetype n = text.size();
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines.append(text.mid(start, i - start));
            if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            start = ++i;
        } else {
            ++i;
        }
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

TextFileContent DecodeText(const QByteArray &bytes) {
    TextFileContent content;
    QString text;
    if (startsWith(bytes, "\xEF\xBB\xBF", 3)) {
        content.encoding = TextEncoding::Utf8WithBom;
        text = QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    } else if (startsWith(bytes, "\xFF\xFE", 2)) {
        content.encoding = TextEncoding::Utf16LE;
        text = decodeUtf16(bytes, 2, true);
    } else if (startsWith(bytes, "\xFE\xFF", 2)) {
        content.encoding = TextEncoding::Utf16BE;
        text = decodeUtf16(bytes, 2, false);
    } else if (isValidUtf8(bytes)) {
        text = QString::fromUtf8(bytes);
    } else {
        text = DecodeWindows1252(bytes);
    }
    content.lines = SplitTextLines(text);
    return content;
}

QString VisibleControlCharacters(const QString &text) {
    constexpr char16_t ControlPictures = 0x2400;
    constexpr char16_t DeletePicture = 0x2421;
    QString visible = text;
    for (QChar &c : visible) {
        const char16_t code = c.unicode();
        if (code < 0x20)
            c = QChar(static_cast<char16_t>(ControlPictures + code));
        else if (code == 0x7F)
            c = QChar(DeletePicture);
        else if (code >= 0x80 && code < 0xA0)
            c = QChar(QChar::ReplacementCharacter);
    }
    return visible;
}

QByteArray EncodeTextLines(const QStringList &lines, TextEncoding encoding) {
    QString text;
    for (const QString &line : lines) {
        text += VisibleControlCharacters(line);
        text += QLatin1String("\r\n");
    }
    switch (encoding) {
    case TextEncoding::Ansi:
        return text.toUtf8();
    case TextEncoding::Utf8WithBom:
        return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    case TextEncoding::Utf16LE:
        return QByteArray("\xFF\xFE", 2) + encodeUtf16(text, true);
    case TextEncoding::Utf16BE:
        return QByteArray("\xFE\xFF", 2) + encodeUtf16(text, false);
    }
    return text.toUtf8();
}

TextFileContent ReadTextFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(
            QStringLiteral("Cannot open file \"%1\". %2").arg(Excerpt(path), file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw EFOpenError(
            QStringLiteral("Cannot read file \"%1\". %2").arg(Excerpt(path), file.errorString()));
    return DecodeText(bytes);
}

void WriteTextFile(const QString &path, const QStringList &lines, TextEncoding encoding) {
    const QByteArray bytes = EncodeTextLines(lines, encoding);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw EFCreateError(
            QStringLiteral("Cannot create file \"%1\". %2").arg(Excerpt(path), file.errorString()));
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw EFCreateError(QStringLiteral("Cannot write file \"%1\". %2").arg(Excerpt(path), reason));
    }
    if (!file.commit())
        throw EFCreateError(
            QStringLiteral("Cannot write file \"%1\". %2").arg(Excerpt(path), file.errorString()));
}
