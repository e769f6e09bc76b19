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

} // namespace
