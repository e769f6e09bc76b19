#include "Excerpt.h"

QString Excerpt(QStringView text) {
    if (text.size() <= ExcerptLength)
        return text.toString();
    qsizetype cut = ExcerptLength;
    // Half a character would show as a stand-in glyph.
    if (text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut).toString() + QChar(0x2026);
}
