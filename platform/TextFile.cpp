#include "TextFile.h"

#include "FileWriter.h"
#include "RegularFile.h"
#include "SysUtils.h"

#include <QFile>
#include <cstring>
#include <limits>
#include <unistd.h>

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

// What a byte-order mark at the start of a file says, and how many bytes it takes.
struct Mark {
    TextEncoding encoding;
    int length;
};

Mark byteOrderMark(const QByteArray &head) {
    if (startsWith(head, "\xEF\xBB\xBF", 3))
        return {TextEncoding::Utf8WithBom, 3};
    if (startsWith(head, "\xFF\xFE", 2))
        return {TextEncoding::Utf16LE, 2};
    if (startsWith(head, "\xFE\xFF", 2))
        return {TextEncoding::Utf16BE, 2};
    return {TextEncoding::Utf8, 0};
}

bool isUtf16(TextEncoding encoding) {
    return encoding == TextEncoding::Utf16LE || encoding == TextEncoding::Utf16BE;
}

// The text of `bytes` from `start` on, in the encoding its mark gave; without a mark, valid UTF-8 is
// UTF-8 and anything else Windows-1252.
QString decodeBody(const QByteArray &bytes, qsizetype start, TextEncoding encoding) {
    switch (encoding) {
    case TextEncoding::Utf8WithBom:
        return QString::fromUtf8(bytes.constData() + start, bytes.size() - start);
    case TextEncoding::Utf16LE:
        return decodeUtf16(bytes, start, true);
    case TextEncoding::Utf16BE:
        return decodeUtf16(bytes, start, false);
    case TextEncoding::Utf8:
        break;
    }
    const QByteArray body = start == 0 ? bytes : bytes.mid(start);
    return isValidUtf8(body) ? QString::fromUtf8(body) : DecodeWindows1252(body);
}

// Where the first whole line of `bytes` begins, past the first line break (CR LF, LF or CR); -1 when
// there is none. Neither byte of a line break occurs inside a UTF-8 or Windows-1252 character, so the
// text before it may be cut anywhere; UTF-16 is looked at unit by unit.
qsizetype afterFirstLineBreak(const QByteArray &bytes, TextEncoding encoding) {
    const int unit = isUtf16(encoding) ? 2 : 1;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    auto at = [&](qsizetype i) -> char16_t {
        if (unit == 1)
            return p[i];
        return encoding == TextEncoding::Utf16LE ? char16_t(p[i] | (p[i + 1] << 8))
                                                 : char16_t((p[i] << 8) | p[i + 1]);
    };
    const qsizetype end = bytes.size() - (unit - 1);
    for (qsizetype i = 0; i < end; i += unit) {
        const char16_t c = at(i);
        if (c == u'\n')
            return i + unit;
        if (c == u'\r')
            return i + unit < end && at(i + unit) == u'\n' ? i + 2 * unit : i + unit;
    }
    return -1;
}

// The visible stand-in of a control code 0..31: its Unicode control picture.
QChar controlPicture(char16_t code) {
    return QChar(static_cast<char16_t>(0x2400 + code));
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
    const Mark mark = byteOrderMark(bytes);
    TextFileContent content;
    content.encoding = mark.encoding;
    content.lines = SplitTextLines(decodeBody(bytes, mark.length, mark.encoding));
    return content;
}

QString VisibleControlCharacters(const QString &text) {
    constexpr char16_t DeletePicture = 0x2421;
    constexpr char16_t NewlinePicture = 0x2424;
    QString visible = text;
    for (QChar &c : visible) {
        const char16_t code = c.unicode();
        if (code < 0x20)
            c = controlPicture(code);
        else if (code == 0x7F)
            c = QChar(DeletePicture);
        else if (code >= 0x80 && code < 0xA0)
            c = QChar(QChar::ReplacementCharacter);
        else if (c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = QChar(NewlinePicture);
    }
    return visible;
}

QString WithoutUnpairedSurrogates(const QString &text) {
    QString whole = text;
    const qsizetype n = whole.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = whole.at(i);
        if (c.isHighSurrogate() && i + 1 < n && whole.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            whole[i] = QChar(QChar::ReplacementCharacter);
    }
    return whole;
}

QByteArray EncodeTextLines(const QStringList &lines, TextEncoding encoding) {
    QString text;
    for (QString line : lines) {
        line.replace(QLatin1Char('\r'), controlPicture(u'\r'))
            .replace(QLatin1Char('\n'), controlPicture(u'\n'));
        text += WithoutUnpairedSurrogates(line);
        text += QLatin1String("\r\n");
    }
    switch (encoding) {
    case TextEncoding::Utf8:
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

namespace {
// A reader's failure, naming the file in part and giving the system's reason.
EFOpenError fileError(const char *doing, const QString &path, const QFile &file) {
    return EFOpenError(
        QStringLiteral("Cannot %1 file \"%2\". %3").arg(QLatin1String(doing), path, file.errorString()));
}

// Only a regular file is opened: a FIFO would wait for a writer, with the window, for as long as none
// comes.
void openToRead(QFile &file, const QString &path) {
    const FileToRead opened = OpenRegularFileToRead(path);
    if (opened.fd < 0)
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, opened.refusal));
    if (!file.open(opened.fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(opened.fd);
        throw fileError("open", path, file);
    }
}
} // namespace

TextFileContent ReadTextFile(const QString &path, qint64 maxBytes) {
    QFile file(path);
    openToRead(file, path);
    auto tooLarge = [&](const QString &size) {
        return EFOpenError(
            QStringLiteral(
                "The file \"%1\" is not read: it holds %2 the %3 bytes a file of its kind may hold")
                .arg(path, size, QStringLiteral("%L1").arg(maxBytes)));
    };
    if (file.size() > maxBytes)
        throw tooLarge(QStringLiteral("%L1 bytes, more than").arg(file.size()));
    // One byte past the bound tells a file that grew meanwhile from one that fits.
    const QByteArray bytes =
        file.read(maxBytes < std::numeric_limits<qint64>::max() ? maxBytes + 1 : maxBytes);
    if (file.error() != QFileDevice::NoError)
        throw fileError("read", path, file);
    if (bytes.size() > maxBytes)
        throw tooLarge(QStringLiteral("more than"));
    return DecodeText(bytes);
}

TextFileTail ReadTextFileTail(const QString &path, int maxLines, qint64 maxCharacters) {
    QFile file(path);
    openToRead(file, path);
    const qint64 size = file.size();
    const QByteArray head = file.read(3);
    if (file.error() != QFileDevice::NoError)
        throw fileError("read", path, file);
    const Mark mark = byteOrderMark(head);
    const int unit = isUtf16(mark.encoding) ? 2 : 1;
    // Enough bytes for the bound however the text is encoded: a UTF-16 code unit takes two bytes, or at
    // most three in UTF-8, and each line's break two more units.
    const qint64 maxBytes = (isUtf16(mark.encoding) ? 2 : 3) * (maxCharacters + 2 * qint64(maxLines));

    // Read a tail a few times larger each round until it holds enough lines, reaches the start of the
    // text, or reaches the byte bound.
    for (qint64 want = 64 * 1024;; want *= 4) {
        const qint64 reach = qMin(want, maxBytes);
        qint64 from = qMax<qint64>(mark.length, size - reach);
        from += (from - mark.length) % unit; // a UTF-16 tail starts on a whole unit
        const bool wholeText = from == mark.length;
        if (!file.seek(from))
            throw fileError("read", path, file);
        const QByteArray bytes = file.read(size - from);
        if (file.error() != QFileDevice::NoError)
            throw fileError("read", path, file);
        // Unless the tail starts where the text does, its first line is cut: it is left out.
        const qsizetype start = wholeText ? 0 : afterFirstLineBreak(bytes, mark.encoding);
        QStringList lines;
        if (start >= 0)
            lines = SplitTextLines(decodeBody(bytes, start, mark.encoding));
        if (wholeText || lines.size() >= maxLines || reach >= maxBytes) {
            // The newest lines that keep within both bounds.
            qsizetype first = lines.size();
            for (qint64 characters = 0; first > 0 && lines.size() - first < maxLines; --first) {
                characters += lines[first - 1].size();
                if (characters > maxCharacters)
                    break;
            }
            return {lines.mid(first), mark.encoding, !wholeText || first > 0};
        }
    }
}

void WriteTextFile(const QString &path, const QStringList &lines, TextEncoding encoding) {
    WriteWholeFile(path, EncodeTextLines(lines, encoding));
}
