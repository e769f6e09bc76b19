#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// How a text file is stored on disk. Utf8 is the program's ordinary encoding, without a byte-order mark;
// a file read without a mark (UTF-8, or failing that Windows-1252) is written back in it. The others carry
// their byte-order mark.
enum class TextEncoding { Utf8, Utf8WithBom, Utf16LE, Utf16BE };

struct TextFileContent {
    QStringList lines;
    TextEncoding encoding = TextEncoding::Utf8;
};

// Decoding: a byte-order mark picks UTF-8 or UTF-16 (LE/BE); without one, valid UTF-8 is read as
// UTF-8 and anything else as Windows-1252, so files written by the Windows program still load.
// Lines end with CR LF, LF or CR; a final line break adds no line; empty lines count.
TextFileContent DecodeText(const QByteArray &bytes);
QStringList SplitTextLines(const QString &text);
QString DecodeWindows1252(const QByteArray &bytes);

// Control characters shown as visible stand-ins: codes 0..31 and 127 as their Unicode control pictures
// (CR as U+240D, NUL as U+2400), codes 128..159 as U+FFFD, and the line and paragraph separators U+2028
// and U+2029 as U+2424. Text from outside (a hub, a peer) that goes into a line can then neither split
// that line, in a file or on the screen, nor hide inside it.
QString VisibleControlCharacters(const QString &text);

// Each unpaired UTF-16 surrogate as U+FFFD. A text from outside (a hub's register can hold 0xD800) may
// carry one, and no encoding can: UTF-8 would lose it, XML would end its document there.
QString WithoutUnpairedSurrogates(const QString &text);

// Encoding: every line, the last one too, ends with CR LF; a byte-order mark is written for every
// encoding except Utf8. A line is written as it is, but for a CR or LF inside it, written as its visible
// stand-in so one line given is always one line in the file, and an unpaired surrogate, written as U+FFFD
// so the file is well-formed. Lines read from a file hold neither line break, so they are saved as read.
QByteArray EncodeTextLines(const QStringList &lines, TextEncoding encoding);

// The most a text file read whole may hold. The program's own text files are a few KiB: a settings file
// of 757 lines with its broadcast tables is about 6 KiB, "Settings.ini" and "ModbusErrors.txt" are less.
// A file far larger is none of them, and reading it would only cost the window time and memory.
constexpr qint64 TextFileReadLimit = 1024 * 1024;

// Whole-file reads and writes. Reading raises EFOpenError when the file cannot be read or holds more than
// `maxBytes` (then none of it is read); writing goes through WriteWholeFile, so it raises EFCreateError
// when the file cannot be written and then leaves the old file as it was.
TextFileContent ReadTextFile(const QString &path, qint64 maxBytes = TextFileReadLimit);
// The newest lines of a text file, and whether the file holds more before them.
struct TextFileTail {
    QStringList lines;
    TextEncoding encoding = TextEncoding::Utf8;
    bool olderLinesLeftOut = false;
};

// The newest lines of a text file, at most `maxLines` of them and at most `maxCharacters` characters in
// all (line breaks not counted), reading no more of the file than they take, so a file far longer than
// its user keeps loads as quickly as a short one. The bound counts characters, not bytes, so the lines
// read, written back in any encoding, are read back whole. The encoding is the whole file's, as its
// byte-order mark gives it.
TextFileTail ReadTextFileTail(const QString &path, int maxLines, qint64 maxCharacters);
void WriteTextFile(const QString &path, const QStringList &lines, TextEncoding encoding = TextEncoding::Utf8);
