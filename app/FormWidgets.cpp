#include "FormWidgets.h"

#include "ClickableLabel.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVariant>

namespace {
template <typename T> T *named(T *control, const QString &name) {
    control->setObjectName(name);
    return control;
}
} // namespace

QLabel *MakeLabel(QWidget *parent, const QString &name, const QString &text) {
    return named(new QLabel(text, parent), name);
}

ClickableLabel *MakeClickLabel(QWidget *parent, const QString &name, const QString &text) {
    auto *label = named(new ClickableLabel(text, parent), name);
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

int ChosenRow(const QListWidget *list) {
    const QListWidgetItem *item = list->currentItem();
    return item && item->isSelected() ? list->row(item) : -1;
}
