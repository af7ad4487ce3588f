/*
 * Builds the borderless, always-on-top splash window with two right-to-left labels, version and
 * date, laid along its bottom edge. Both texts are set at each showing, and painting copies the
 * picture that SplashPicture prepared. The first paint emits firstPainted() once, so callers can
 * tell when the window is really on screen. Later paints reuse the cached image unless the device
 * pixel ratio has changed.
 */
#include "shell/pages/splash.h"

#include "net/servertime.h"
#include "shell/look/language.h"
#include "shell/pages/splashpicture.h"
#include "update/clientversion.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

TfmSplash::TfmSplash(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("fmSplash"));
    // paintEvent covers every pixel with the picture, so Qt can skip clearing the background
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Fixed to the picture's logical size, so the image maps one to one onto the client area.
    setFixedSize(SplashPicture::size());
    setLayoutDirection(Qt::RightToLeft);

    QFont font;
    // Tahoma first, then Noto Sans Arabic for the Persian caption, then Noto Sans as the last
    // fallback.
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Noto Sans Arabic"),
                      QStringLiteral("Noto Sans")});
    font.setPixelSize(21);
    // A palette rather than a style sheet: the splash shows before the theme
    // is applied and must not pay for a style sheet of its own.
    QPalette palette;
    palette.setColor(QPalette::WindowText, Qt::black);
    auto makeLabel = [&](const char *name) {
        auto *label = new QLabel(this);
        label->setObjectName(QLatin1String(name));
        label->setFont(font);
        label->setPalette(palette);
        label->setLayoutDirection(Qt::RightToLeft);
        return label;
    };
    m_lblVersion = makeLabel("lblVersion");
    m_lblDateBuild = makeLabel("lblDateBuild");

    auto *row = new QHBoxLayout;
    // The 28 px side margins and 22 px bottom margin put the labels over the light band at the
    // picture's lower edge.
    row->setContentsMargins(28, 0, 28, 22);
    row->addWidget(m_lblVersion);
    row->addStretch(1);
    row->addWidget(m_lblDateBuild);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The stretch above the row pushes it down to the bottom of the window.
    layout->addStretch(1);
    layout->addLayout(row);
}

void TfmSplash::showEvent(QShowEvent *event)
{
    // Set here, not in the constructor, so the caption goes through whichever translator is
    // installed by the time the window shows.
    m_lblVersion->setText(tr("نسخه ") + ClientVersion());
    // Today, from the record server's date when known, else the clock: in the
    // Persian calendar for a Persian window.
    const TMyDate today = GetCurrentDate(QStringLiteral("/"));
    // A Persian interface shows the Jalali string. Any other shows the Gregorian date as day, full
    // English month name and four-digit year.
    m_lblDateBuild->setText(
        Language::installed() == QLatin1String("fa")
            ? today.jalaliDate
            : QLocale(QLocale::English).toString(today.date, QStringLiteral("d MMMM yyyy")));
    // Centres the window on the primary screen's available area. With no screen the window stays
    // where it is.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    QWidget::showEvent(event);
}

void TfmSplash::paintEvent(QPaintEvent *)
{
    // Taken lazily on the first paint, and again if the window reaches a screen with another
    // ratio. take() waits for the worker or draws a new picture itself.
    if (m_picture.isNull() || !qFuzzyCompare(m_picture.devicePixelRatio(), devicePixelRatioF()))
        m_picture = SplashPicture::take(devicePixelRatioF());
    QPainter p(this);
    p.drawImage(0, 0, m_picture);
    // m_painted makes the signal fire on the first paint only.
    if (!m_painted) {
        m_painted = true;
        Q_EMIT firstPainted();
    }
}
