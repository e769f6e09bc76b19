// Text files as any bytes: byte-order marks, UTF-16 of either order, UTF-8 and Windows-1252 decode; the
// lines found are written back in every encoding and read back the same (an unpaired surrogate, which
// no encoding holds, as U+FFFD).
#include "FuzzTargets.h"

#include "TextFile.h"

void FuzzTextFile(const uint8_t *data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<int>(size));
    const TextFileContent content = DecodeText(bytes);
    for (const QString &line : content.lines)
        FuzzCheck(!line.contains(QLatin1Char('\n')) && !line.contains(QLatin1Char('\r')),
                  "a decoded line holds no line break");
    DecodeWindows1252(bytes);

    QStringList saved;
    for (const QString &line : content.lines)
        saved << WithoutUnpairedSurrogates(line);
    for (const TextEncoding encoding :
         {TextEncoding::Utf8, TextEncoding::Utf8WithBom, TextEncoding::Utf16LE, TextEncoding::Utf16BE}) {
        const TextFileContent back = DecodeText(EncodeTextLines(content.lines, encoding));
        FuzzCheck(back.lines == saved, "lines read are written back as they were");
        if (encoding != TextEncoding::Utf8)
            FuzzCheck(back.encoding == encoding, "a byte-order mark gives back its encoding");
    }
}
