#pragma once

#include <QString>
#include <QStringView>

// Every message that quotes a text from outside whose length nothing bounds (a line or a name read from
// a file, a name or a text the hub sends) quotes it through Excerpt, so that no such text can make a
// message, the log or a label as long as itself: a text longer than ExcerptLength characters is cut there
// and ends in "…". Paths are quoted whole: the system bounds them, and a path cut short names no file.
constexpr qsizetype ExcerptLength = 80;

QString Excerpt(QStringView text);
