#include "ILLed.h"

#include <QImage>
#include <QPixmap>
#include <gtest/gtest.h>

namespace {

QColor centre(TILLed &led) {
    const QImage image = led.grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

TEST(ILLed, LitShowsTheColourAndDarkADimShadeOfIt) {
    TILLed led;
    led.resize(led.sizeHint());
    EXPECT_EQ(led.sizeHint(), QSize(20, 20));
    EXPECT_FALSE(led.Value());

    led.SetColor(Qt::red);
    const QColor dark = centre(led);
    led.SetValue(true);
    EXPECT_TRUE(led.Value());
    const QColor lit = centre(led);

    EXPECT_GT(lit.red(), dark.red() + 60);
    EXPECT_GT(dark.red(), dark.green()); // still recognisably red when off
    EXPECT_GT(lit.red(), lit.green());

    led.SetColor(QColor(0, 0, 255));
    EXPECT_EQ(led.Color(), QColor(0, 0, 255));
    EXPECT_GT(centre(led).blue(), centre(led).red());
}

// A lamp that takes turns between colours (more of them than it keeps drawn) shows each exactly as a lamp
// that was always that colour does.
TEST(ILLed, ALampTakingTurnsShowsEachFaceAsANewLampWould) {
    const QList<QPair<QColor, bool>> faces = {
        {Qt::green, true}, {Qt::gray, true}, {Qt::yellow, true},  {Qt::red, false},
        {Qt::blue, true},  {Qt::cyan, true}, {Qt::magenta, true}, {Qt::green, false},
    };
    TILLed led;
    led.resize(led.sizeHint());
    for (int round = 0; round < 2; ++round) {
        for (const auto &[colour, lit] : faces) {
            led.SetColor(colour);
            led.SetValue(lit);
            TILLed fresh;
            fresh.resize(fresh.sizeHint());
            fresh.SetColor(colour);
            fresh.SetValue(lit);
            EXPECT_EQ(led.grab().toImage(), fresh.grab().toImage()) << colour.name().toStdString() << lit;
        }
    }
}

} // namespace
