// The splash picture drawn ahead on a worker is the one the splash would draw
// itself, whatever the screen's pixel ratio and however the start-up ends.

#include "childwidget.h"

#include "shell/pages/splash.h"
#include "shell/pages/splashpicture.h"

#include <QApplication>
#include <QLabel>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

// The largest difference of one colour channel between two pictures of one size.
int maxChannelDelta(const QImage &a, const QImage &b)
{
    int delta = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            delta = std::max({delta, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return delta;
}

} // namespace

TEST(SplashPicture, DrawnAheadEqualsDrawnInPlace)
{
    // At a ratio of 2 the worker draws the background again and big glyphs may
    // be smoothed slightly differently; at 1 the pictures are identical.
    const struct
    {
        qreal ratio;
        int tolerance;
    } cases[] = {{1.0, 0}, {2.0, 48}};
    for (const auto &c : cases) {
        SplashPicture::prepareInBackground();
        SplashPicture::applicationReady(c.ratio);
        const QImage ahead = SplashPicture::take(c.ratio);
        SplashPicture::wait();
        const QImage inPlace = SplashPicture::render(c.ratio);
        ASSERT_EQ(ahead.size(), SplashPicture::size() * c.ratio) << c.ratio;
        EXPECT_EQ(ahead.devicePixelRatio(), c.ratio);
        EXPECT_LE(maxChannelDelta(ahead, inPlace), c.tolerance) << "ratio " << c.ratio;
    }
}

TEST(SplashPicture, WorkerEndsWhenTheStartUpEndsEarly)
{
    // A later instance hands its folder over and ends before any splash.
    SplashPicture::prepareInBackground();
    SplashPicture::wait();
    // A picture for another ratio than prepared is drawn when asked for.
    SplashPicture::prepareInBackground();
    SplashPicture::applicationReady(1.0);
    EXPECT_EQ(SplashPicture::take(2.0).size(), SplashPicture::size() * 2);
    SplashPicture::wait();
}

TEST(SplashPicture, SplashShowsItWithTheVersionLabels)
{
    SplashPicture::prepareInBackground();
    SplashPicture::applicationReady(1.0);
    {
        TfmSplash splash;
        splash.show();
        for (int i = 0; i < 100 && !splash.painted(); ++i)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_TRUE(splash.painted());
        EXPECT_TRUE(child<QLabel>(&splash, "lblVersion")->text().endsWith(QLatin1String("1.4.2")));
        // A corner of the picture, away from the labels.
        const QImage shown = splash.grab(QRect(0, 0, 40, 40)).toImage();
        const QImage picture = SplashPicture::render(1.0).copy(0, 0, 40, 40);
        EXPECT_EQ(shown.convertToFormat(QImage::Format_RGB32), picture);
    }
    SplashPicture::wait();
}
