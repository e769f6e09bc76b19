#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

class ClickableLabel;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QObject;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QWidget;

// Small helpers for building the form in code: every control gets its name as objectName, so tests and
// the settings store find it by name. Every label shows its text as it stands, never as rich text: labels
// show lines of files, file names and the system's error texts.
QLabel *MakeLabel(QWidget *parent, const QString &name, const QString &text);
// A label the code never refers to again: a caption or a separator between edits.
QLabel *MakeText(QWidget *parent, const QString &text);
ClickableLabel *MakeClickLabel(QWidget *parent, const QString &name, const QString &text);
QLineEdit *MakeEdit(QWidget *parent, const QString &name, const QString &text, int width = 0);
QCheckBox *MakeCheck(QWidget *parent, const QString &name, const QString &caption, bool checked = false);
QRadioButton *MakeRadio(QWidget *parent, const QString &name, const QString &caption, bool checked = false);
QPushButton *MakeButton(QWidget *parent, const QString &name, const QString &caption);
QGroupBox *MakeGroup(QWidget *parent, const QString &name, const QString &caption);
// The caption a screen reader speaks for `control`: a label beside it, made its buddy. A caption the page
// does not show is a hidden buddy; on Linux Qt names a drop-down list through its label only, never by an
// accessible name.
QLabel *CaptionFor(QWidget *control, const QString &text);
QLabel *UnshownCaptionFor(QWidget *control, const QString &text);
// The spoken name of one of the four edits of an address that a caption names: "Router, octet 2".
QString OctetName(const QString &caption, int octet);
// A new page of a page control, named and captioned.
QWidget *AddPage(QTabWidget *pages, const QString &name, const QString &caption);

// A control bound to a hub register carries the register's number (address + 1) as its Tag.
void SetTag(QObject *control, int tag);
int Tag(const QObject *control);

// A tool tip takes text that looks like markup for rich text; this gives the text a tip shows as it
// stands, for a tip that quotes text from outside the program.
QString ToolTipShowing(const QString &text);

// Text colour of a label or check box, as the decoders set it and tests read it.
void SetFontColor(QWidget *control, const QColor &color);
QColor FontColor(const QWidget *control);
void SetBold(QWidget *control, bool bold = true);
// Fixes a label that shows a live value at the size of the widest of its own text and `widest`: a new
// text then repaints the label alone, where a label of natural size asks the layouts around it for new
// room on every change.
void KeepLabelSize(QLabel *label, const QStringList &widest);

// Text must stand out from its background by at least this contrast ratio, enabled or disabled.
constexpr double LeastTextContrast = 4.5;
// The contrast ratio of two colours, from 1 (the same) to 21 (black on white).
double ContrastRatio(const QColor &a, const QColor &b);
// `text` as it shows on `background` (a translucent colour blended in), moved towards black or white, as
// far as needed and no further, until it reads there with at least contrast `least`.
QColor ReadableOn(const QColor &text, const QColor &background, double least = LeastTextContrast);
// A read-only edit's own background colour. Nothing can be typed into it enabled or disabled, so it shows
// its text alike in both states, readable on that colour.
void SetReadOnlyBackground(QWidget *edit, const QColor &background);

namespace Colors {
inline const QColor Red{255, 0, 0};
inline const QColor Navy{0, 0, 128};
inline const QColor Black{0, 0, 0};
inline const QColor Maroon{128, 0, 0};
inline const QColor MoneyGreen{192, 220, 192};
inline const QColor White{255, 255, 255};
} // namespace Colors
