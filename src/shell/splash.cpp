/*
 * Builds the splash window: a fixed-size, frameless, always-on-top widget whose background, grid,
 * icon and titles are painted directly in paintEvent, with two right-to-left labels at the bottom
 * for the version and the build date. The label texts and the centring on the primary screen are
 * set each time the window is shown. The first completed paint emits firstPainted once, so a
 * caller can wait until the splash is really on screen before going on.
 */
#include "shell/splash.h"

#include "shell/artwork.h"
#include "update/clientversion.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

TfmSplash::TfmSplash(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("fmSplash"));
    // paintEvent fills every pixel, since the first gradient covers the whole rect(), so Qt may
    // skip erasing the background before each paint.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFixedSize(859, 572);
    setLayoutDirection(Qt::RightToLeft);

    QFont font;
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
    // The 22 px bottom margin puts the labels inside the light band painted from y = 500 to the
    // bottom edge at 572, a band 72 px tall.
    row->setContentsMargins(28, 0, 28, 22);
    row->addWidget(m_lblVersion);
    row->addStretch(1);
    row->addWidget(m_lblDateBuild);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The stretch above the row pushes it down to the bottom edge.
    layout->addStretch(1);
    layout->addLayout(row);
}

void TfmSplash::showEvent(QShowEvent *event)
{
    m_lblVersion->setText(QStringLiteral("نسخه ") + ClientVersion());
    m_lblDateBuild->setText(BuildDate());
    // Centres on the free area of the primary screen; with 1920 × 1040 free, the centre (960, 520)
    // minus the rect's centre (429, 285) moves the window to (531, 235). With no primary screen
    // the window stays where it is.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    QWidget::showEvent(event);
}

void TfmSplash::paintEvent(QPaintEvent *)
{
    const QRectF r = rect();
    QPainter p(this);

    QLinearGradient back(r.topLeft(), r.bottomRight());
    back.setColorAt(0, QColor(0x1c, 0x2a, 0x6b));
    back.setColorAt(0.6, QColor(0x0b, 0x14, 0x37));
    back.setColorAt(1, QColor(0x05, 0x08, 0x1a));
    p.fillRect(r, back);
    // The glow is placed at 42% of the height with a radius of half the width and fades to
    // transparent, so it lightens the area behind the icon and the title.
    const QPointF glowCentre(r.width() / 2, r.height() * 0.42);
    QRadialGradient glow(glowCentre, r.width() / 2);
    glow.setColorAt(0, QColor(0x4c, 0x6e, 0xf5, 140));
    glow.setColorAt(1, QColor(0x4c, 0x6e, 0xf5, 0));
    p.fillRect(r, glow);

    // A faint grid above the band.
    p.setPen(QColor(0x4c, 0x6e, 0xf5, 31));
    // Horizontal lines every 80 px from 80 to 400, and vertical ones every 107 px that stop at y =
    // 500, keep the grid out of the band.
    for (int y = 80; y <= 400; y += 80)
        p.drawLine(0, y, width(), y);
    for (int x = 107; x < width(); x += 107)
        p.drawLine(x, 0, x, 500);

    p.setRenderHint(QPainter::Antialiasing);
    // The icon box is 160 px square at x = 349, so its centre at 429 matches the window's
    // horizontal centre (859 / 2). The outline is drawn 3 px inside the box before the app icon is
    // painted over it.
    const QRectF icon(349, 92, 160, 160);
    p.setPen(QPen(QColor(0x74, 0x8f, 0xfc, 150), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(icon.adjusted(3, 3, -3, -3), 35, 35);
    Artwork::paintAppIcon(&p, icon);

    QFont title;
    title.setFamilies({QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans")});
    title.setPixelSize(64);
    title.setBold(true);
    title.setLetterSpacing(QFont::AbsoluteSpacing, 4);
    p.setFont(title);
    p.setPen(Qt::white);
    // Both text rows span the full width, so AlignCenter centres them horizontally; the rows at
    // 262–346 and 350–382 sit between the icon and the band.
    p.drawText(QRectF(0, 262, r.width(), 84), Qt::AlignCenter, QStringLiteral("Varnock"));
    QFont subtitle = title;
    subtitle.setPixelSize(19);
    subtitle.setBold(false);
    subtitle.setLetterSpacing(QFont::AbsoluteSpacing, 5);
    p.setFont(subtitle);
    p.setPen(QColor(0x91, 0xa7, 0xff));
    p.drawText(QRectF(0, 350, r.width(), 32), Qt::AlignCenter,
               QStringLiteral("PS4 · PS5 GAME PATCH CHECKER"));

    QLinearGradient band(0, 500, 0, r.height());
    band.setColorAt(0, QColor(0xf1, 0xf3, 0xf5));
    band.setColorAt(1, QColor(0xce, 0xd4, 0xda));
    p.fillRect(QRectF(0, 500, r.width(), r.height() - 500), band);
    p.fillRect(QRectF(0, 500, r.width(), 3), QColor(0x4c, 0x6e, 0xf5));
    // m_painted lets firstPainted fire only on the first paint; later repaints emit nothing.
    if (!m_painted) {
        m_painted = true;
        Q_EMIT firstPainted();
    }
}
