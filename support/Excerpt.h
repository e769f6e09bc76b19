#pragma once

#include <QString>
#include <QStringView>

// Every message that quotes a text the program did not make (a line of a file, a name the hub sends, a
// path from outside) quotes it through Excerpt, so that no such text can make a message, the log or a
// label as long as itself: a text longer than ExcerptLength characters is cut there and ends in "…".
constexpr qsizetype ExcerptLength = 80;

QString Excerpt(QStringView text);
