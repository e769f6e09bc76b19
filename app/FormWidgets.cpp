#include "FormWidgets.h"

#include "ClickableLabel.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTextDocument>
#include <QVariant>
#include <algorithm>
#include <cmath>

namespace {
template <typename T> T *named(T *control, const QString &name) {
    control->setObjectName(name);
    return control;
}

// A label left to guess would take a text that starts like markup ("<b>", "<img src=...>") for rich text,
// and an image tag would even load a file. The program's own captions need no markup.
template <typename T> T *plain(T *label) {
    label->setTextFormat(Qt::PlainText);
    return label;
}
} // namespace

QLabel *MakeLabel(QWidget *parent, const QString &name, const QString &text) {
    return plain(named(new QLabel(text, parent), name));
}

QLabel *MakeText(QWidget *parent, const QString &text) {
    return plain(new QLabel(text, parent));
}

ClickableLabel *MakeClickLabel(QWidget *parent, const QString &name, const QString &text) {
    auto *label = plain(named(new ClickableLabel(text, parent), name));
    label->setCursor(Qt::PointingHandCursor);
    return label;
}

QLineEdit *MakeEdit(QWidget *parent, const QString &name, const QString &text, int width) {
    auto *edit = named(new QLineEdit(text, parent), name);
    if (width > 0)
        edit->setFixedWidth(width);
    return edit;
}

QCheckBox *MakeCheck(QWidget *parent, const QString &name, const QString &caption, bool checked) {
    auto *box = named(new QCheckBox(caption, parent), name);
    box->setChecked(checked);
    return box;
}

QRadioButton *MakeRadio(QWidget *parent, const QString &name, const QString &caption, bool checked) {
    auto *button = named(new QRadioButton(caption, parent), name);
    button->setChecked(checked);
    return button;
}

QPushButton *MakeButton(QWidget *parent, const QString &name, const QString &caption) {
    return named(new QPushButton(caption, parent), name);
}

QGroupBox *MakeGroup(QWidget *parent, const QString &name, const QString &caption) {
    return named(new QGroupBox(caption, parent), name);
}

QLabel *CaptionFor(QWidget *control, const QString &text) {
    QLabel *label = MakeText(control->parentWidget(), text);
    label->setBuddy(control);
    return label;
}

QLabel *UnshownCaptionFor(QWidget *control, const QString &text) {
    QLabel *label = CaptionFor(control, text);
    label->hide();
    return label;
}

QString OctetName(const QString &caption, int octet) {
    return caption + QStringLiteral(", octet ") + QString::number(octet);
}

QWidget *AddPage(QTabWidget *pages, const QString &name, const QString &caption) {
    auto *page = named(new QWidget(pages), name);
    pages->addTab(page, caption);
    return page;
}

void SetTag(QObject *control, int tag) {
    control->setProperty("Tag", tag);
}

int Tag(const QObject *control) {
    return control->property("Tag").toInt();
}

void SetFontColor(QWidget *control, const QColor &color) {
    QPalette palette = control->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    control->setPalette(palette);
}

QColor FontColor(const QWidget *control) {
    return control->palette().color(QPalette::WindowText);
}

void KeepLabelSize(QLabel *label, const QStringList &widest) {
    const QString shown = label->text();
    QSize size = label->sizeHint();
    for (const QString &text : widest) {
        label->setText(text);
        size = size.expandedTo(label->sizeHint());
    }
    label->setText(shown);
    label->setFixedSize(size);
}

void SetBold(QWidget *control, bool bold) {
    QFont font = control->font();
    font.setBold(bold);
    control->setFont(font);
}

namespace {
double luminance(const QColor &colour) {
    const auto linear = [](double channel) {
        return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
           0.0722 * linear(colour.blueF());
}

QColor mix(const QColor &from, const QColor &to, double share) {
    const auto channel = [share](int a, int b) { return qRound(a + (b - a) * share); };
    return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()),
                  channel(from.blue(), to.blue()));
}
} // namespace

double ContrastRatio(const QColor &a, const QColor &b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReadableOn(const QColor &text, const QColor &background, double least) {
    const QColor shown = mix(background, text, text.alphaF());
    if (ContrastRatio(shown, background) >= least)
        return shown;
    const QColor black(0, 0, 0), white(255, 255, 255);
    const QColor extreme =
        ContrastRatio(black, background) >= ContrastRatio(white, background) ? black : white;
    for (int step = 1; step < 100; ++step) {
        const QColor moved = mix(shown, extreme, step / 100.0);
        if (ContrastRatio(moved, background) >= least)
            return moved;
    }
    return extreme;
}

void SetReadOnlyBackground(QWidget *edit, const QColor &background) {
    QPalette palette = edit->palette();
    const QColor text = ReadableOn(palette.color(QPalette::Active, QPalette::Text), background);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Base, background);
        palette.setColor(group, QPalette::Text, text);
    }
    edit->setPalette(palette);
}

QString ToolTipShowing(const QString &text) {
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text) : text;
}
