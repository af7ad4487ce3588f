/*
 * Draws the splash picture (gradient background, faint grid, app icon, light band and two lines of
 * text) and lets a worker thread draw it ahead of time. One process-wide Prepared record links the
 * calls, guarded by its mutex and condition variable. prepareInBackground starts the worker, which
 * loads the font configuration, then sleeps until applicationReady gives it a ratio or wait() asks
 * it to stop. take() hands the worker's image over, or draws a new one when the ratios differ.
 * wait() joins the thread and drops any image nobody took.
 */
#include "shell/pages/splashpicture.h"

#include "shell/look/artwork.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QThread>

#ifdef VARNOCK_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

// Every field except thread is read and written under lock. changed is notified after each change,
// so every waiter rechecks its own condition.
struct Prepared
{
    std::unique_ptr<QThread> thread;
    std::mutex lock;
    std::condition_variable changed;
    qreal ratio = 0; // the screen's, once the application object exists
    bool stopping = false; // joined before the application became ready
    bool pending = false; // the thread has not drawn the picture yet
    bool configuring = false; // the thread is loading the font configuration
    QImage image;
};

Prepared &prepared()
{
    // A function-local static is built on first use by whichever thread comes first, and it
    // outlives the worker that captures it by reference.
    static Prepared p;
    return p;
}

// Loads the font configuration (its files and caches) that the first font
// used would otherwise load on the main thread.
void loadFontConfiguration()
{
#ifdef VARNOCK_HAVE_FONTCONFIG
    // Without fontconfig built in, this does nothing and the worker clears configuring at once.
    FcInit();
#endif
}

QRectF pictureRect()
{
    return QRectF(QPointF(0, 0), QSizeF(SplashPicture::size()));
}

QImage drawBackground(qreal devicePixelRatio)
{
    // The image is sized in physical pixels: at ratio 2 it is 1718 × 1144. Because the device
    // pixel ratio is set, painting still uses 859 × 572 logical coordinates. RGB32 has no alpha,
    // and the first fillRect covers every pixel.
    QImage image(SplashPicture::size() * devicePixelRatio, QImage::Format_RGB32);
    image.setDevicePixelRatio(devicePixelRatio);
    QPainter p(&image);
    const QRectF r = pictureRect();

    QLinearGradient back(r.topLeft(), r.bottomRight());
    back.setColorAt(0, QColor(0x1c, 0x2a, 0x6b));
    back.setColorAt(0.6, QColor(0x0b, 0x14, 0x37));
    back.setColorAt(1, QColor(0x05, 0x08, 0x1a));
    p.fillRect(r, back);
    // The glow is centred at 42% of the height, above the middle, behind the icon.
    const QPointF glowCentre(r.width() / 2, r.height() * 0.42);
    QRadialGradient glow(glowCentre, r.width() / 2);
    glow.setColorAt(0, QColor(0x4c, 0x6e, 0xf5, 140));
    glow.setColorAt(1, QColor(0x4c, 0x6e, 0xf5, 0));
    p.fillRect(r, glow);

    // A faint grid above the band.
    p.setPen(QColor(0x4c, 0x6e, 0xf5, 31));
    // Horizontal lines run at 80, 160, 240, 320 and 400. Vertical lines are every 107 px and stop
    // at y = 500, the top of the band.
    for (int y = 80; y <= 400; y += 80)
        p.drawLine(0, y, r.width(), y);
    for (int x = 107; x < r.width(); x += 107)
        p.drawLine(x, 0, x, 500);

    p.setRenderHint(QPainter::Antialiasing);
    // A 160 px square starting at x = 349, close to (859 − 160) / 2, so it sits near the
    // horizontal centre.
    const QRectF icon(349, 92, 160, 160);
    p.setPen(QPen(QColor(0x74, 0x8f, 0xfc, 150), 2));
    p.setBrush(Qt::NoBrush);
    // A 2 px ring around the icon, inset 3 px and rounded by 35.
    p.drawRoundedRect(icon.adjusted(3, 3, -3, -3), 35, 35);
    Artwork::paintAppIcon(&p, icon);

    QLinearGradient band(0, 500, 0, r.height());
    band.setColorAt(0, QColor(0xf1, 0xf3, 0xf5));
    band.setColorAt(1, QColor(0xce, 0xd4, 0xda));
    p.fillRect(QRectF(0, 500, r.width(), r.height() - 500), band);
    // A 3 px accent line along the band's top edge.
    p.fillRect(QRectF(0, 500, r.width(), 3), QColor(0x4c, 0x6e, 0xf5));
    return image;
}

void drawText(QImage *image)
{
    QPainter p(image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = pictureRect();
    QFont title;
    title.setFamilies({QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans")});
    title.setPixelSize(64);
    title.setBold(true);
    title.setLetterSpacing(QFont::AbsoluteSpacing, 4);
    p.setFont(title);
    p.setPen(Qt::white);
    // The title is 64 px bold in the box from y 262 to 346; the subtitle below is 19 px in 350 to
    // 382. Both are centred across the full width.
    p.drawText(QRectF(0, 262, r.width(), 84), Qt::AlignCenter, QStringLiteral("Varnock"));
    QFont subtitle = title;
    subtitle.setPixelSize(19);
    subtitle.setBold(false);
    subtitle.setLetterSpacing(QFont::AbsoluteSpacing, 5);
    p.setFont(subtitle);
    p.setPen(QColor(0x91, 0xa7, 0xff));
    p.drawText(QRectF(0, 350, r.width(), 32), Qt::AlignCenter,
               QStringLiteral("PS4 · PS5 GAME PATCH CHECKER"));
}

} // namespace

QSize SplashPicture::size()
{
    return QSize(859, 572);
}

QImage SplashPicture::render(qreal devicePixelRatio)
{
    QImage image = drawBackground(devicePixelRatio);
    drawText(&image);
    return image;
}

void SplashPicture::prepareInBackground(void (*alsoThen)())
{
    Prepared &state = prepared();
    // A second call while a thread exists does nothing. After wait() has reset the thread, a new
    // worker can start.
    if (state.thread)
        return;
    // Reset before the thread starts, so the worker never sees a ratio or stop request left from
    // an earlier run.
    state.ratio = 0;
    state.stopping = false;
    state.pending = true;
    state.configuring = true;
    state.thread.reset(QThread::create([alsoThen, &state]() {
        loadFontConfiguration();
        {
            const std::lock_guard<std::mutex> guard(state.lock);
            state.configuring = false;
        }
        // Wakes waitForFontConfiguration on the main thread.
        state.changed.notify_all();
        // A painter reads the application's font: nothing is drawn before
        // the application object exists.
        qreal ratio;
        {
            std::unique_lock<std::mutex> guard(state.lock);
            // Sleeps until applicationReady sets a positive ratio or wait() sets stopping. ratio
            // stays 0 when stopping came first.
            state.changed.wait(guard, [&state]() { return state.ratio > 0 || state.stopping; });
            ratio = state.ratio;
        }
        QImage image;
        if (ratio > 0)
            image = render(ratio);
        {
            const std::lock_guard<std::mutex> guard(state.lock);
            // A stopped worker stores a null image, and take() then draws one itself.
            state.image = ratio > 0 ? std::move(image) : QImage();
            state.pending = false;
        }
        state.changed.notify_all();
        // alsoThen runs on the worker thread, and only after a picture was drawn.
        if (ratio > 0 && alsoThen)
            alsoThen();
    }));
    state.thread->start();
}

void SplashPicture::applicationReady(qreal devicePixelRatio)
{
    Prepared &state = prepared();
    {
        const std::lock_guard<std::mutex> guard(state.lock);
        // A zero or negative ratio becomes 1.0, so the worker's wake condition (ratio > 0) is
        // always met.
        state.ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    }
    state.changed.notify_all();
}

void SplashPicture::waitForFontConfiguration()
{
    Prepared &state = prepared();
    std::unique_lock<std::mutex> guard(state.lock);
    // Returns at once when configuring is already false, which includes when no worker was ever
    // started.
    state.changed.wait(guard, [&state]() { return !state.configuring; });
}

QImage SplashPicture::take(qreal devicePixelRatio)
{
    Prepared &state = prepared();
    QImage image;
    {
        std::unique_lock<std::mutex> guard(state.lock);
        // Only a worker that can finish is waited for.
        if (state.ratio > 0)
            state.changed.wait(guard, [&state]() { return !state.pending; });
        // The image is moved out and the slot emptied, so a second take() finds a null image and
        // draws its own.
        image = std::move(state.image);
        state.image = QImage();
    }
    // A null image (no worker, stopped, or already taken) is replaced by a fresh render on the
    // calling thread. So is one drawn for another ratio, such as 1 against a screen at 1.5.
    if (image.isNull() || !qFuzzyCompare(image.devicePixelRatio(), devicePixelRatio))
        image = render(devicePixelRatio);
    return image;
}

void SplashPicture::wait()
{
    Prepared &state = prepared();
    {
        const std::lock_guard<std::mutex> guard(state.lock);
        state.stopping = true;
    }
    // Wakes a worker still waiting for a ratio, so it can store a null image and end instead of
    // blocking the join.
    state.changed.notify_all();
    if (state.thread)
        state.thread->wait();
    // Cleared after the join, so prepareInBackground can start a new worker.
    state.thread.reset();
    const std::lock_guard<std::mutex> guard(state.lock);
    // Drops an image the worker drew that no take() collected.
    state.image = QImage();
}
