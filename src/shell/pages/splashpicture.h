#pragma once

#include <QImage>
#include <QSize>

// The splash window's picture, drawn into an image. Drawing it (gradients over
// half a million pixels, text in two sizes) costs more than anything else
// before the splash can show, so the start-up draws it on a worker while the
// main thread sets the process up, and the splash's first paint only copies it.
class SplashPicture
{
public:
    static QSize size(); // the splash's client area, 859 × 572

    // The picture for a screen with `devicePixelRatio`.
    static QImage render(qreal devicePixelRatio);

    // Starts the worker: at the top of main(), before the application object
    // exists. Until applicationReady() it only loads the font configuration
    // (no Qt painting may start before); then it draws the picture, and runs
    // `alsoThen` there (more warming up). Joined by wait().
    static void prepareInBackground(void (*alsoThen)() = nullptr);
    // The application object exists: the worker may draw text, for a screen
    // with `devicePixelRatio`.
    static void applicationReady(qreal devicePixelRatio);
    // Returns once the worker has loaded the font configuration. The first
    // font the main thread uses would otherwise load it a second time when
    // it comes while the worker is still at it.
    static void waitForFontConfiguration();
    // The prepared picture when it was drawn for `devicePixelRatio` (waiting
    // for the worker if need be), else one drawn now.
    static QImage take(qreal devicePixelRatio);
    // Joins the worker (which stops early when the application never became
    // ready); the application object must outlive it.
    static void wait();
};
