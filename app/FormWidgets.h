#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

class ClickableLabel;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QObject;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QWidget;

// Small helpers for building the form in code: every control gets its name as objectName, so tests and
// the settings store find it by name.
QLabel *MakeLabel(QWidget *parent, const QString &name, const QString &text);
ClickableLabel *MakeClickLabel(QWidget *parent, const QString &name, const QString &text);
QLineEdit *MakeEdit(QWidget *parent, const QString &name, const QString &text, int width = 0);
QCheckBox *MakeCheck(QWidget *parent, const QString &name, const QString &caption, bool checked = false);
QRadioButton *MakeRadio(QWidget *parent, const QString &name, const QString &caption, bool checked = false);
QPushButton *MakeButton(QWidget *parent, const QString &name, const QString &caption);
QGroupBox *MakeGroup(QWidget *parent, const QString &name, const QString &caption);
// A new page of a page control, named and captioned.
QWidget *AddPage(QTabWidget *pages, const QString &name, const QString &caption);

// A control bound to a hub register carries the register's number (address + 1) as its Tag.
void SetTag(QObject *control, int tag);
int Tag(const QObject *control);

// The row the user has chosen in a list, or -1. Tabbing into a list makes its first row current
// without choosing it, so only a selected current row counts.
int ChosenRow(const QListWidget *list);

// Text colour of a label or check box, as the decoders set it and tests read it.
void SetFontColor(QWidget *control, const QColor &color);
QColor FontColor(const QWidget *control);
void SetBold(QWidget *control, bool bold = true);
// Fixes a label that shows a live value at the size of the widest of its own text and `widest`: a new
// text then repaints the label alone, where a label of natural size asks the layouts around it for new
// room on every change.
void KeepLabelSize(QLabel *label, const QStringList &widest);

namespace Colors {
inline const QColor Red{255, 0, 0};
inline const QColor Navy{0, 0, 128};
inline const QColor Black{0, 0, 0};
inline const QColor Maroon{128, 0, 0};
inline const QColor MoneyGreen{192, 220, 192};
inline const QColor White{255, 255, 255};
} // namespace Colors
