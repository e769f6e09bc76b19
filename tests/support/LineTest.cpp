// TLine: defaults, colour rules, stroke geometry (rendered into an image) and repaint requests.
#include "Line.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <functional>

namespace {

// The colours the control is expected to show by default and under each rule. Yellow is only ever
// the parent's fill, so a yellow pixel in a render is area the control left unpainted.
const QColor Red(255, 0, 0);
const QColor Blue(0, 0, 255);
const QColor Lime(0, 255, 0);
const QColor Black(0, 0, 0);
const QColor Yellow(255, 255, 0);

// Counts the repaints that the control asks for.
class CountingLine : public TLine {
public:
    using TLine::TLine;
    // Starts at zero for each new instance and goes up once per Invalidate call, so a test reads
    // how many repaint requests the setters made.
    int repaints = 0;

protected:
    // Counts first and then passes on to the base, so the control still repaints as TLine itself
    // would.
    void Invalidate() override {
        ++repaints;
        TLine::Invalidate();
    }
};

// A parent that paints its whole area yellow itself, so that its children inherit no yellow palette.
class YellowParent : public QWidget {
protected:
    // Fills its whole rect in its own paint event rather than through a palette or
    // autoFillBackground, so the yellow reaches the image whatever the child inherits.
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), Yellow); }
};

// Renders the control on a yellow parent of the same size, so that whatever the control leaves alone
// shows the parent's colour.
QImage Render(TLine &line) {
    // Lives only for this call. The line is handed back to its old parent before returning, so
    // this stack object never destroys the line.
    YellowParent parent;
    parent.resize(line.size());
    // The size is read before setParent and applied again afterwards, so the render has exactly
    // the size the test gave the control.
    const QSize size = line.size();
    QWidget *oldParent = line.parentWidget();
    line.setParent(&parent);
    // At the parent's origin and with the parent's size, image pixel (x, y) is the control's own
    // pixel (x, y).
    line.move(0, 0);
    line.resize(size);
    // A widget given a new parent is left hidden, and render skips hidden children, so it must be
    // shown again.
    line.show();

    // Pixels that neither the parent nor the control paints stay white, and OnlyStrokeAndParent
    // rejects white.
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    parent.render(&image);
    // Puts the line back before `parent` goes out of scope and would delete its children.
    line.setParent(oldParent);
    return image;
}

QColor Pixel(const QImage &image, int x, int y) {
    return QColor(image.pixel(x, y));
}

// The rows of the image that are wholly in the colour, as the first and last row (-1, -1 when none).
std::pair<int, int> Rows(const QImage &image, const QColor &colour) {
    // A row counts only if every pixel matches the colour exactly. For a 40 x 15 render with a
    // 5-pixel stroke centred at y 5, the lime rows are 3 to 7.
    int first = -1, last = -1;
    for (int y = 0; y < image.height(); ++y) {
        bool whole = true;
        for (int x = 0; x < image.width() && whole; ++x)
            whole = Pixel(image, x, y) == colour;
        if (whole) {
            if (first < 0)
                first = y;
            last = y;
        }
    }
    return {first, last};
}

// The same scan as Rows, by column, used for drUpDown strokes.
std::pair<int, int> Columns(const QImage &image, const QColor &colour) {
    int first = -1, last = -1;
    for (int x = 0; x < image.width(); ++x) {
        bool whole = true;
        for (int y = 0; y < image.height() && whole; ++y)
            whole = Pixel(image, x, y) == colour;
        if (whole) {
            if (first < 0)
                first = x;
            last = x;
        }
    }
    return {first, last};
}

// Every pixel of the image is either the colour or the parent's yellow.
bool OnlyStrokeAndParent(const QImage &image, const QColor &colour) {
    // Exact comparison, so any antialiased or blended edge pixel makes the check fail.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (Pixel(image, x, y) != colour && Pixel(image, x, y) != Yellow)
                return false;
    return true;
}

} // namespace

// The default colour is lime because Live is false while Active is true. With autoFillBackground
// off and WA_NoSystemBackground set, the control paints nothing but its stroke.
TEST(TLine, Defaults) {
    TLine line;
    EXPECT_EQ(line.size(), QSize(200, 5));
    EXPECT_EQ(line.Direction(), drLeftRight);
    EXPECT_EQ(line.LineColourHV(), Red);
    EXPECT_EQ(line.LineColourLV(), Blue);
    EXPECT_EQ(line.LineColourOff(), Lime);
    EXPECT_EQ(line.LineWidth(), 5);
    EXPECT_FALSE(line.Live());
    EXPECT_EQ(line.VoltageLevel(), vlLV);
    EXPECT_FALSE(line.TriggerOnActualVoltage());
    EXPECT_EQ(line.ActualVoltage(), 0);
    EXPECT_EQ(line.LiveVoltageLevel(), 200);
    EXPECT_TRUE(line.Active());
    EXPECT_EQ(line.ActualLineColor(), Lime);
    EXPECT_FALSE(line.autoFillBackground());
    EXPECT_TRUE(line.testAttribute(Qt::WA_NoSystemBackground));
    EXPECT_FALSE(line.testAttribute(Qt::WA_NativeWindow));
}

// As the table reads: with Active false the colour is black whatever the level and Live. Otherwise
// a live line takes the HV colour (red) at vlMV and the LV colour (blue) at vlLV, and a dead one
// takes lime.
TEST(TLine, StateRule) {
    const struct {
        bool active;
        TVoltageLevel level;
        bool live;
        QColor expected;
    } rows[] = {
        {false, vlLV, false, Black}, {false, vlLV, true, Black}, {false, vlMV, false, Black},
        {false, vlMV, true, Black},  {true, vlMV, true, Red},    {true, vlLV, true, Blue},
        {true, vlMV, false, Lime},   {true, vlLV, false, Lime},
    };
    // A fresh control for each row, so no setting carries over from the row before.
    for (const auto &row : rows) {
        SCOPED_TRACE(testing::Message()
                     << "active " << row.active << ", level " << row.level << ", live " << row.live);
        TLine line;
        line.SetActive(row.active);
        line.SetVoltageLevel(row.level);
        line.SetLive(row.live);
        EXPECT_EQ(line.ActualLineColor(), row.expected);
    }
}

// With the trigger on, the colour depends only on whether the voltage is strictly above the
// threshold. 201 against 200 gives the level's colour and 200 against 200 gives lime. The extreme
// short values check that the comparison is signed.
TEST(TLine, VoltageRule) {
    const struct {
        short voltage;
        short threshold;
        TVoltageLevel level;
        bool active;
        bool live;
        QColor expected;
    } rows[] = {
        {200, 200, vlLV, true, false, Lime}, // equal is not above
        {201, 200, vlLV, true, false, Blue}, // one above gives the level's colour
        {201, 200, vlMV, true, false, Red},
        {-5, -10, vlMV, true, false, Red}, // signed comparison
        {-10, -5, vlMV, true, true, Lime},
        {32767, -32768, vlLV, true, false, Blue},
        {-32768, 32767, vlMV, true, true, Lime},
        {300, 200, vlMV, false, false, Red}, // Active and Live are not consulted
        {100, 200, vlMV, false, true, Lime},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(testing::Message()
                     << row.voltage << " against " << row.threshold << ", level " << row.level);
        TLine line;
        line.SetTriggerOnActualVoltage(true);
        line.SetActualVoltage(row.voltage);
        line.SetLiveVoltageLevel(row.threshold);
        line.SetVoltageLevel(row.level);
        line.SetActive(row.active);
        line.SetLive(row.live);
        EXPECT_EQ(line.ActualLineColor(), row.expected);
    }
}

// The state rule uses the control's own three colours. The voltage rule below the threshold still
// gives lime, not `off`: voltage 0 against the default 200 gives lime, then 201 gives hv because
// the level is vlMV.
TEST(TLine, OwnColoursAndTheVoltageRulesLime) {
    const QColor off(10, 20, 30), hv(40, 50, 60), lv(70, 80, 90);
    TLine line;
    line.SetLineColourOff(off);
    line.SetLineColourHV(hv);
    line.SetLineColourLV(lv);
    EXPECT_EQ(line.ActualLineColor(), off);
    line.SetLive(true);
    EXPECT_EQ(line.ActualLineColor(), lv);
    line.SetVoltageLevel(vlMV);
    EXPECT_EQ(line.ActualLineColor(), hv);

    // Below the threshold the voltage rule shows lime itself, not LineColourOff.
    line.SetTriggerOnActualVoltage(true);
    EXPECT_EQ(line.ActualLineColor(), Lime);
    line.SetActualVoltage(201);
    EXPECT_EQ(line.ActualLineColor(), hv);
}

// Pixel (20, 5) lies on the centre of a 5-pixel horizontal stroke in a 40 x 15 box. Inactive and
// live paints black. Once the voltage rule is on, Active no longer counts: 0 against 200 gives
// lime, and 500 gives blue, since the level is still vlLV.
TEST(TLine, PaintsInTheRulesColour) {
    TLine line;
    line.resize(40, 15);
    EXPECT_EQ(Pixel(Render(line), 20, 5), Lime);

    line.SetLive(true);
    line.SetActive(false);
    EXPECT_EQ(Pixel(Render(line), 20, 5), Black);

    line.SetTriggerOnActualVoltage(true);
    EXPECT_EQ(Pixel(Render(line), 20, 5), Lime);
    line.SetActualVoltage(500);
    EXPECT_EQ(Pixel(Render(line), 20, 5), Blue);
}

// As the rows give it, the centre line sits at (extent − lineWidth) / 2 in integer division, which
// truncates toward zero. The stroke covers the lines around that centre and is clipped to the box,
// so a negative centre leaves only its lower part.
TEST(TLine, StrokeGeometry) {
    const struct {
        TLineDirection direction;
        int width, height, lineWidth;
        int first, last; // the rows (horizontal) or columns (vertical) the stroke fills
    } rows[] = {
        // Centre line at y = (5 - 5) / 2 = 0: only the lower part of the stroke is inside the box.
        {drLeftRight, 200, 5, 5, 0, 2}, {drLeftRight, 40, 15, 5, 3, 7}, // centre line y = 5
        {drLeftRight, 40, 16, 5, 3, 7},                                 // (16 - 5) / 2 = 5.5 truncated to 5
        {drLeftRight, 40, 15, 1, 7, 7},                                 // centre line y = 7
        {drLeftRight, 40, 3, 5, 0, 1},                                  // centre line y = (3 - 5) / 2 = -1
        {drLeftRight, 40, 2, 5, 0, 1}, // (2 - 5) / 2 = -1.5 truncated toward zero to -1, not -2
        {drUpDown, 15, 40, 5, 3, 7},   // centre line x = 5
        {drUpDown, 5, 40, 5, 0, 2},     {drUpDown, 20, 40, 3, 7, 9}, // centre line x = (20 - 3) / 2 = 8
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(testing::Message() << (row.direction == drLeftRight ? "horizontal " : "vertical ")
                                        << row.width << " x " << row.height << ", pen " << row.lineWidth);
        TLine line;
        line.SetDirection(row.direction);
        line.SetLineWidth(row.lineWidth);
        line.resize(row.width, row.height);
        const QImage image = Render(line);
        // A horizontal stroke fills whole rows and a vertical one fills whole columns, so each
        // direction is measured on its own axis.
        const auto filled = row.direction == drLeftRight ? Rows(image, Lime) : Columns(image, Lime);
        EXPECT_EQ(filled, std::make_pair(row.first, row.last));
        // Nothing but the stroke is drawn: the rest shows the parent.
        EXPECT_TRUE(OnlyStrokeAndParent(image, Lime));
    }
}

// The corners stay yellow because the control paints no background. Row 5 is lime at x 0 and x 39,
// so the stroke runs the full width.
TEST(TLine, LeavesTheParentsBackground) {
    TLine line;
    line.resize(40, 15);
    const QImage image = Render(line);
    EXPECT_EQ(Pixel(image, 0, 0), Yellow);
    EXPECT_EQ(Pixel(image, 39, 14), Yellow);
    EXPECT_EQ(Pixel(image, 0, 5), Lime);
    EXPECT_EQ(Pixel(image, 39, 5), Lime);
}

// For each property, setting the value it already has asks for no repaint. A different value asks
// for exactly one, and setting that same value again asks for none. Each `same` value matches what
// the Defaults test expects.
TEST(TLine, RepaintsOnlyOnChange) {
    struct Row {
        const char *property;
        std::function<void(TLine &)> same;  // sets the value the control already has
        std::function<void(TLine &)> other; // sets another value
        std::function<bool(const TLine &)> changed;
    };
    const Row rows[] = {
        {"Direction", [](TLine &l) { l.SetDirection(drLeftRight); },
         [](TLine &l) { l.SetDirection(drUpDown); },
         [](const TLine &l) { return l.Direction() == drUpDown; }},
        {"LineColourHV", [](TLine &l) { l.SetLineColourHV(Red); }, [](TLine &l) { l.SetLineColourHV(Black); },
         [](const TLine &l) { return l.LineColourHV() == Black; }},
        {"LineColourLV", [](TLine &l) { l.SetLineColourLV(Blue); },
         [](TLine &l) { l.SetLineColourLV(Black); },
         [](const TLine &l) { return l.LineColourLV() == Black; }},
        {"LineColourOff", [](TLine &l) { l.SetLineColourOff(Lime); },
         [](TLine &l) { l.SetLineColourOff(Black); },
         [](const TLine &l) { return l.LineColourOff() == Black; }},
        {"LineWidth", [](TLine &l) { l.SetLineWidth(5); }, [](TLine &l) { l.SetLineWidth(3); },
         [](const TLine &l) { return l.LineWidth() == 3; }},
        {"Live", [](TLine &l) { l.SetLive(false); }, [](TLine &l) { l.SetLive(true); },
         [](const TLine &l) { return l.Live(); }},
        {"VoltageLevel", [](TLine &l) { l.SetVoltageLevel(vlLV); }, [](TLine &l) { l.SetVoltageLevel(vlMV); },
         [](const TLine &l) { return l.VoltageLevel() == vlMV; }},
        {"TriggerOnActualVoltage", [](TLine &l) { l.SetTriggerOnActualVoltage(false); },
         [](TLine &l) { l.SetTriggerOnActualVoltage(true); },
         [](const TLine &l) { return l.TriggerOnActualVoltage(); }},
        {"ActualVoltage", [](TLine &l) { l.SetActualVoltage(0); }, [](TLine &l) { l.SetActualVoltage(-1); },
         [](const TLine &l) { return l.ActualVoltage() == -1; }},
        {"LiveVoltageLevel", [](TLine &l) { l.SetLiveVoltageLevel(200); },
         [](TLine &l) { l.SetLiveVoltageLevel(199); },
         [](const TLine &l) { return l.LiveVoltageLevel() == 199; }},
        {"Active", [](TLine &l) { l.SetActive(true); }, [](TLine &l) { l.SetActive(false); },
         [](const TLine &l) { return !l.Active(); }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.property);
        // A fresh counting control per row, so the count starts at zero and the property starts at
        // its default.
        CountingLine line;
        row.same(line);
        EXPECT_EQ(line.repaints, 0);
        row.other(line);
        EXPECT_EQ(line.repaints, 1);
        EXPECT_TRUE(row.changed(line));
        // The value is now current, so repeating it must leave the count at one.
        row.other(line);
        EXPECT_EQ(line.repaints, 1);
    }
}

// Reading the colour asks for no repaint. A width of -1 is rejected: the width stays 5, and the
// rejected set asks for no repaint either.
TEST(TLine, ReadingTheColourAsksForNoRepaint) {
    CountingLine line;
    line.ActualLineColor();
    line.SetLineWidth(-1);
    EXPECT_EQ(line.LineWidth(), 5);
    EXPECT_EQ(line.repaints, 0);
}
