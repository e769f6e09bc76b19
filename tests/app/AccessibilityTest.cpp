// What a screen reader hears of the window and what a user sees of it: every control says what it is, and
// its text stands out from its background whether the control is enabled or not.
#include "FormFixture.h"
#include "RadioGroup.h"
#include "WriteData.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <cmath>
#include <functional>
#include <optional>

namespace {
QString withoutAmpersands(QString text) {
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return text.trimmed();
}

// A widget that is a part of another control (a table's header, a drop-down's editor, a tab bar's
// arrows) is spoken as part of that control.
bool isPartOfAnotherControl(const QWidget *widget) {
    for (const QWidget *up = widget->parentWidget(); up && !up->isWindow(); up = up->parentWidget())
        if (qobject_cast<const QAbstractScrollArea *>(up) || qobject_cast<const QComboBox *>(up) ||
            qobject_cast<const QTabBar *>(up))
            return true;
    return false;
}

bool isInput(const QWidget *widget) {
    return qobject_cast<const QAbstractButton *>(widget) || qobject_cast<const QLineEdit *>(widget) ||
           qobject_cast<const QComboBox *>(widget) || qobject_cast<const QAbstractItemView *>(widget) ||
           qobject_cast<const QPlainTextEdit *>(widget) || qobject_cast<const QTextEdit *>(widget) ||
           qobject_cast<const QAbstractSpinBox *>(widget) || qobject_cast<const QGroupBox *>(widget);
}

// What a screen reader says a control is. On Linux Qt publishes a drop-down list's current item as its
// name and names the list itself only through the label that points to it.
QString spokenName(QWidget *widget) {
    QAccessibleInterface *self = QAccessible::queryAccessibleInterface(widget);
    if (!self)
        return QString();
    if (qobject_cast<QComboBox *>(widget)) {
        for (const auto &[other, relation] : self->relations(QAccessible::Label))
            if (qobject_cast<QLabel *>(other->object()))
                return withoutAmpersands(other->text(QAccessible::Name));
        return QString();
    }
    return withoutAmpersands(self->text(QAccessible::Name));
}

QString enclosingGroupCaption(const QWidget *widget) {
    for (const QWidget *up = widget->parentWidget(); up; up = up->parentWidget())
        if (auto *group = qobject_cast<const QGroupBox *>(up))
            return withoutAmpersands(group->title());
    return QString();
}

QString describe(const QWidget *widget) {
    const QString name = widget->objectName().isEmpty()
                             ? QString::fromLatin1(widget->metaObject()->className())
                             : widget->objectName();
    return widget->parentWidget() ? name + QStringLiteral(" in ") + widget->parentWidget()->objectName()
                                  : name;
}

// Every input of the window and of the register-write dialog, shown or not: a control that comes and goes
// with the connection kind or the hub's state must have its name when it comes.
QList<QWidget *> inputsOf(QWidget *window) {
    QList<QWidget *> inputs;
    for (QWidget *widget : window->findChildren<QWidget *>())
        if (widget->window() == window && isInput(widget) && !isPartOfAnotherControl(widget))
            inputs.append(widget);
    return inputs;
}

class AccessibleNamesTest : public FormFixture {};

TEST_F(AccessibleNamesTest, EveryInputSaysWhatItIsAndNoTwoNeighboursSayTheSame) {
    TForm1 &form = StartForm();
    auto *dialog = new TDataWrite(&form);
    for (QWidget *window : {static_cast<QWidget *>(&form), static_cast<QWidget *>(dialog)}) {
        QMap<QPair<QWidget *, QString>, QString> taken;
        for (QWidget *input : inputsOf(window)) {
            const QString name = spokenName(input);
            EXPECT_FALSE(name.isEmpty()) << describe(input) << " has no name";
            if (name.isEmpty())
                continue;
            EXPECT_NE(name, enclosingGroupCaption(input)) << describe(input) << " borrows its group's name";
            const auto key = qMakePair(input->parentWidget(), name);
            EXPECT_FALSE(taken.contains(key))
                << describe(input) << " and " << taken.value(key) << " are both \"" << name << "\"";
            taken.insert(key, describe(input));
            // The editor of a list the user may type into takes the focus, and is spoken when it does.
            if (auto *choice = qobject_cast<QComboBox *>(input); choice && choice->isEditable()) {
                EXPECT_EQ(spokenName(choice->lineEdit()), name) << describe(input) << "'s editor";
            }
        }
    }
}

// The radio groups of a port page sit in the port's settings group; each is spoken by its own caption,
// and keeps doing so when the program changes that caption.
TEST_F(AccessibleNamesTest, ARadioGroupIsSpokenByItsOwnCaption) {
    TForm1 &form = StartForm();
    const TForm1::PortPageControls &port1 = form.PortPages[0];
    EXPECT_EQ(spokenName(port1.TransmitMode), QStringLiteral("Transmit Mode"));
    EXPECT_EQ(spokenName(port1.ReceiveMode), QStringLiteral("Receive Mode"));
    EXPECT_EQ(spokenName(port1.PLCTimeoutAction), QStringLiteral("PLC Timeout Action"));
    EXPECT_EQ(spokenName(form.Link2Control), QStringLiteral("Port 2 Control"));
    EXPECT_EQ(spokenName(form.LEDTest), QStringLiteral("LED Test"));

    port1.ChannelType->setTitle(QStringLiteral("Channel Type: (5)"));
    EXPECT_EQ(spokenName(port1.ChannelType), QStringLiteral("Channel Type: (5)"));
}

// A control is named by the label beside it, or where it has none, by its place.
TEST_F(AccessibleNamesTest, ControlsAreNamedByTheirLabelOrTheirPlace) {
    TForm1 &form = StartForm();
    const struct {
        QWidget *control;
        const char *name;
    } cases[] = {
        {form.PortPages[0].PortNumber, "Port Number:"},
        {form.IP1, "IP Address, octet 1"},
        {form.edtMask4, "Subnet Mask, octet 4"},
        {form.RangeEdits[10], "Range 3 from, octet 1"},
        {form.RangeEdits[14], "Range 3 to"},
        {form.PortPages[0].Stats, "Port 1 link statistics"},
        {form.TabExRxP2, "Port 2 receive table"},
        {form.BroadcastEditors[0].secRef, "Secondary Ref"},
        {form.Edit33, "Test Area 2, Register:"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(spokenName(c.control), QString::fromLatin1(c.name)) << describe(c.control);
}

// ---- contrast ----

double luminance(QRgb colour) {
    const auto channel = [](int value) {
        const double s = value / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(colour)) + 0.7152 * channel(qGreen(colour)) +
           0.0722 * channel(qBlue(colour));
}

double contrast(QRgb a, QRgb b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The contrast of the text drawn into `withText`: of all pixels the text changes, the one that stands
// out most from what lies there without the text.
std::optional<double> textContrast(const QImage &withText, const QImage &without) {
    if (withText.size() != without.size())
        return std::nullopt;
    std::optional<double> best;
    for (int y = 0; y < withText.height(); ++y)
        for (int x = 0; x < withText.width(); ++x) {
            const QRgb drawn = withText.pixel(x, y);
            const QRgb under = without.pixel(x, y);
            if (drawn != under)
                best = std::max(best.value_or(1.0), contrast(drawn, under));
        }
    return best;
}

// The text a control shows, to read and to replace.
struct ShownText {
    std::function<QString()> get;
    std::function<void(const QString &)> set;
};

std::optional<ShownText> shownText(QWidget *widget) {
    if (auto *label = qobject_cast<QLabel *>(widget)) {
        if (!label->pixmap().isNull())
            return std::nullopt;
        return ShownText{[label] { return label->text(); }, [label](const QString &t) { label->setText(t); }};
    }
    if (auto *button = qobject_cast<QAbstractButton *>(widget))
        return ShownText{[button] { return button->text(); },
                         [button](const QString &t) { button->setText(t); }};
    if (auto *group = qobject_cast<QGroupBox *>(widget))
        return ShownText{[group] { return group->title(); },
                         [group](const QString &t) { group->setTitle(t); }};
    if (auto *edit = qobject_cast<QLineEdit *>(widget))
        return ShownText{[edit] { return edit->text(); },
                         [edit](const QString &t) {
                             const QSignalBlocker quiet(edit);
                             edit->setText(t);
                         }};
    if (auto *memo = qobject_cast<QPlainTextEdit *>(widget))
        return ShownText{[memo] { return memo->toPlainText(); },
                         [memo](const QString &t) {
                             const QSignalBlocker quiet(memo);
                             memo->setPlainText(t);
                         }};
    if (auto *choice = qobject_cast<QComboBox *>(widget)) {
        if (choice->isEditable())
            return std::nullopt; // its editor is measured as an edit
        if (choice->currentIndex() < 0)
            return ShownText{[choice] { return choice->placeholderText(); },
                             [choice](const QString &t) { choice->setPlaceholderText(t); }};
        const int index = choice->currentIndex();
        return ShownText{[choice, index] { return choice->itemText(index); },
                         [choice, index](const QString &t) {
                             const QSignalBlocker quiet(choice);
                             choice->setItemText(index, t);
                         }};
    }
    if (auto *tabs = qobject_cast<QTabBar *>(widget)) {
        const int index = tabs->currentIndex();
        return ShownText{[tabs, index] { return tabs->tabText(index); },
                         [tabs, index](const QString &t) { tabs->setTabText(index, t); }};
    }
    return std::nullopt;
}

// Full blocks: smoothing leaves their insides in the text colour itself, so the picture shows the colour
// the control draws its text in, whatever its own text is.
const QString ProbeText = QStringLiteral("\u2588\u2588");

QImage asShown(QWidget *widget) {
    QWidget *window = widget->window();
    return window->grab(QRect(widget->mapTo(window, QPoint(0, 0)), widget->size())).toImage();
}

// The contrast of the text a control draws, as it stands on its window; nothing for a control that shows
// no text.
std::optional<double> measureText(QWidget *widget) {
    const std::optional<ShownText> text = shownText(widget);
    if (!text)
        return std::nullopt;
    const QString own = text->get();
    if (own.trimmed().isEmpty())
        return std::nullopt;
    text->set(ProbeText);
    const QImage withText = asShown(widget);
    text->set(QString());
    const QImage without = asShown(widget);
    text->set(own);
    return textContrast(withText, without);
}

// The lowest contrast seen of each control, by its name and place.
using Readings = QMap<QString, double>;

void note(Readings &readings, const QString &control, double ratio) {
    readings[control] = readings.contains(control) ? std::min(readings[control], ratio) : ratio;
}

// Every text-bearing control on view in `page`.
void measureShown(QWidget *page, Readings &readings) {
    for (QWidget *widget : page->findChildren<QWidget *>()) {
        if (!widget->isVisible() || widget->width() < 2 || widget->height() < 2)
            continue;
        if (isPartOfAnotherControl(widget) && !qobject_cast<QLineEdit *>(widget))
            continue;
        if (const std::optional<double> ratio = measureText(widget))
            note(readings, describe(widget), *ratio);
    }
}

// A grid's cells: its fixed first cell and a value cell.
void measureCells(QWidget *page, Readings &readings) {
    for (QTableWidget *grid : page->findChildren<QTableWidget *>()) {
        if (!grid->isVisible() || grid->rowCount() < 2 || grid->columnCount() < 2)
            continue;
        const QSignalBlocker quiet(grid);
        for (const QPoint cell : {QPoint(0, 0), QPoint(1, 1)}) {
            QTableWidgetItem *item = grid->item(cell.y(), cell.x());
            if (!item)
                continue;
            const QString own = item->text();
            item->setText(ProbeText);
            const QImage withText = asShown(grid->viewport());
            item->setText(QString());
            const QImage without = asShown(grid->viewport());
            item->setText(own);
            if (const std::optional<double> ratio = textContrast(withText, without))
                note(readings, describe(grid) + QStringLiteral(" cell %1,%2").arg(cell.y()).arg(cell.x()),
                     *ratio);
        }
    }
}

// Brings a page of a page control to the front, and the pages that hold it.
void bringToFront(QWidget *page) {
    for (QWidget *widget = page; widget && widget->parentWidget(); widget = widget->parentWidget())
        if (auto *pages = qobject_cast<QTabWidget *>(widget->parentWidget()->parentWidget()))
            pages->setCurrentWidget(widget);
    QCoreApplication::processEvents();
}

struct StateReadings {
    Readings enabled, disabled;
};

// Each page in turn with every control enabled, then each page disabled as the lock disables a group.
// A window without pages is one page.
StateReadings measurePages(QWidget *window, const QList<QTabWidget *> &pageControls) {
    QList<QWidget *> pages;
    for (QTabWidget *control : pageControls)
        for (int index = 0; index < control->count(); ++index)
            pages.append(control->widget(index));
    if (pages.isEmpty())
        pages.append(window);

    StateReadings result;
    for (QWidget *widget : window->findChildren<QWidget *>())
        widget->setEnabled(true);
    for (QWidget *page : pages) {
        bringToFront(page);
        measureShown(window, result.enabled);
        measureCells(window, result.enabled);
    }
    for (QWidget *page : pages) {
        bringToFront(page);
        const QList<QWidget *> parts =
            page == window ? window->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)
                           : QList<QWidget *>{page};
        for (QWidget *part : parts)
            part->setEnabled(false);
        measureShown(page, result.disabled);
        measureCells(page, result.disabled);
        for (QWidget *part : parts)
            part->setEnabled(true);
    }
    return result;
}

QString below(const Readings &readings, double least) {
    QString out;
    for (auto reading = readings.cbegin(); reading != readings.cend(); ++reading)
        if (reading.value() < least)
            out += QStringLiteral("\n  %1: %2:1").arg(reading.key()).arg(reading.value(), 0, 'f', 2);
    return out;
}

constexpr double LeastContrast = 4.5;

class ReadabilityTest : public FormFixture {};

TEST_F(ReadabilityTest, EveryTextStandsOutEnabledAndDisabled) {
    TForm1 &form = StartForm();
    form.show();
    const StateReadings window = measurePages(&form, {form.PageControl1, form.PageControl2});
    auto *dialog = new TDataWrite(&form);
    dialog->show();
    const StateReadings writeDialog = measurePages(dialog, {});

    ASSERT_GT(window.enabled.size(), 300) << "the pages were measured";
    ASSERT_GT(window.disabled.size(), 300);
    ASSERT_GT(writeDialog.disabled.size(), 5);
    EXPECT_EQ(below(window.enabled, LeastContrast) + below(writeDialog.enabled, LeastContrast), QString())
        << "enabled";
    EXPECT_EQ(below(window.disabled, LeastContrast) + below(writeDialog.disabled, LeastContrast), QString())
        << "disabled";
}

// The colours every window takes from the program, for each state a control can be in: the text roles
// read on the backgrounds they are drawn on, a translucent hint blended as it is drawn.
TEST(ReadablePaletteTest, EveryTextRoleReadsOnItsBackgroundInEveryState) {
    const QPalette palette = QApplication::palette();
    const struct {
        QPalette::ColorRole text, background;
        const char *name;
    } pairs[] = {
        {QPalette::WindowText, QPalette::Window, "window text"},
        {QPalette::Text, QPalette::Base, "text"},
        {QPalette::ButtonText, QPalette::Button, "button text"},
        {QPalette::PlaceholderText, QPalette::Base, "hint"},
        {QPalette::HighlightedText, QPalette::Highlight, "selected text"},
        {QPalette::ToolTipText, QPalette::ToolTipBase, "tool tip"},
    };
    const struct {
        QPalette::ColorGroup group;
        const char *name;
    } groups[] = {
        {QPalette::Active, "active"}, {QPalette::Inactive, "inactive"}, {QPalette::Disabled, "disabled"}};
    for (const auto &group : groups)
        for (const auto &pair : pairs) {
            const QColor background = palette.color(group.group, pair.background);
            const QColor text = palette.color(group.group, pair.text);
            const double alpha = text.alphaF();
            const QColor shown = QColor::fromRgbF(text.redF() * alpha + background.redF() * (1 - alpha),
                                                  text.greenF() * alpha + background.greenF() * (1 - alpha),
                                                  text.blueF() * alpha + background.blueF() * (1 - alpha));
            EXPECT_GE(contrast(shown.rgb(), background.rgb()), LeastContrast)
                << group.name << " " << pair.name;
        }
}

// The port number beside the address edits is read-only on silver, and the lock keeps its group disabled
// most of the time. Nothing can be typed into it in either state: its digit reads the same in both.
TEST_F(ReadabilityTest, ThePortNumberOnSilverReadsAlikeLockedAndOpen) {
    TForm1 &form = StartForm();
    form.show();
    form.PageControl1->setCurrentWidget(form.Port1);
    QCoreApplication::processEvents();
    QLineEdit *portNumber = form.PortPages[0].PortNumber;
    ASSERT_FALSE(portNumber->isEnabled());
    const std::optional<double> locked = measureText(portNumber);
    portNumber->parentWidget()->setEnabled(true);
    const std::optional<double> open = measureText(portNumber);
    ASSERT_TRUE(locked.has_value() && open.has_value());
    EXPECT_GE(*locked, LeastContrast);
    EXPECT_DOUBLE_EQ(*locked, *open);
}
} // namespace
