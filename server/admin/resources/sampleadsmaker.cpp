// sampleads-maker: draws the sample campaign that `varnock-recordd seed`
// publishes (sampleads/*.png beside this file), so the pictures can be made
// again after a change of copy or colours:
//
//   cmake --build build --target sampleads-maker
//   QT_QPA_PLATFORM=offscreen build/bin/sampleads-maker server/admin/resources/sampleads
//
// Every banner is drawn at twice the logical size of the frame that shows it
// (menu page 800 × 250, games page 990 × 100), so it stays sharp on screens
// at 150 % and 200 %. The program's own icon and wordmark come from the
// desktop program's artwork, so the campaign matches the program.

#include "shell/look/artwork.h"

#include <QDir>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTextStream>

namespace {

// Each image has twice as many pixels per side as its logical size, and render() sets this as the
// device pixel ratio, so every coordinate below is in logical units.
constexpr qreal kScale = 2.0;

const QColor kWhite(0xff, 0xff, 0xff);
const QColor kSoftText(0xd3, 0xdc, 0xff);

// A state chip's words, the colour of its dot and words, and the colour of its pill.
struct Chip
{
    const char *text;
    QColor ink;
    QColor fill;
};

// The states in the plain words of the program's English window.
const Chip kUpToDate {"Up to date", QColor(0x2b, 0x8a, 0x3e), QColor(0xd3, 0xf9, 0xd8)};
const Chip kPatch {"Patch available", QColor(0xa8, 0x4d, 0x00), QColor(0xff, 0xe8, 0xcc)};

// Pixel sizes are rounded, so the 14.5 px body text is drawn at 15 logical px.
QFont font(qreal pixelSize, bool bold)
{
    QFont f;
    f.setFamilies({QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans")});
    f.setPixelSize(qRound(pixelSize));
    f.setBold(bold);
    f.setHintingPreference(QFont::PreferNoHinting); // the same shapes at every scale
    return f;
}

// A diagonal gradient with two soft glows, the campaign's common ground.
void paintBackground(QPainter *p, const QRectF &r, const QColor &from, const QColor &to,
                     const QPointF &glow)
{
    QLinearGradient back(r.topLeft(), r.bottomRight());
    back.setColorAt(0, from);
    back.setColorAt(1, to);
    p->fillRect(r, back);
    // Each glow fades from white at `alpha` in its centre to fully clear at `radius`.
    const auto light = [&](const QPointF &centre, qreal radius, int alpha) {
        QRadialGradient g(centre, radius);
        g.setColorAt(0, QColor(255, 255, 255, alpha));
        g.setColorAt(1, QColor(255, 255, 255, 0));
        p->fillRect(r, g);
    };
    // The first glow, 1.1 times the height across, sits where the caller puts it. The second is
    // fainter and hugs the bottom left: on an 800 × 250 frame it is centred at (64, 250) with
    // radius 225.
    light(glow, r.height() * 1.1, 46);
    light(QPointF(r.width() * 0.08, r.bottom()), r.height() * 0.9, 22);
}

// Text with a faint shadow below it, so it reads on every part of the gradient.
void paintText(QPainter *p, const QRectF &r, const QString &text, const QFont &f, const QColor &ink,
               int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap)
{
    p->setFont(f);
    // The shadow copy is drawn first, 1.2 px lower in translucent black, so the real text covers
    // all but its lower edge.
    p->setPen(QColor(0, 0, 0, 70));
    p->drawText(r.translated(0, 1.2), flags, text);
    p->setPen(ink);
    p->drawText(r, flags, text);
}

// The largest font up to `pixelSize` at which `text` fits `r` (wrapped when
// `flags` say so), so a longer line of copy never runs out of its box.
QFont fitted(const QRectF &r, const QString &text, qreal pixelSize, bool bold, int flags)
{
    QFont f = font(pixelSize, bold);
    // Shrinks one pixel at a time, measuring the text as laid out inside `r` with `flags`. The
    // loop stops at 8 px, so text that still does not fit there comes back at 8 px.
    while (f.pixelSize() > 8) {
        const QRectF need = QFontMetricsF(f).boundingRect(r, flags, text);
        if (need.width() <= r.width() && need.height() <= r.height())
            break;
        f.setPixelSize(f.pixelSize() - 1);
    }
    return f;
}

void paintHeadline(QPainter *p, const QRectF &r, const QString &text, qreal pixelSize,
                   int flags = Qt::AlignLeft | Qt::AlignBottom | Qt::TextWordWrap)
{
    // Headlines are always bold white and by default sit on the bottom of their box, so a headline
    // that wraps to fewer lines stays next to the text below it.
    paintText(p, r, text, fitted(r, text, pixelSize, true, flags), kWhite, flags);
}

// A state chip as the program's grid shows it: a dot and the state's words.
// Returns its width.
qreal paintChip(QPainter *p, const QPointF &topLeft, const Chip &chip, qreal height)
{
    const QFont f = font(height * 0.5, true);
    const QString text = QLatin1String(chip.text);
    // The pill is the text's advance plus 1.25 times the height: 0.8 of the height before the text
    // for the dot, and 0.45 after it. With height 22 the font is 11 px.
    const qreal width = height * 1.25 + QFontMetricsF(f).horizontalAdvance(text);
    const QRectF r(topLeft, QSizeF(width, height));
    p->setPen(Qt::NoPen);
    p->setBrush(chip.fill);
    p->drawRoundedRect(r, height / 2, height / 2);
    p->setBrush(chip.ink);
    p->drawEllipse(QPointF(r.left() + height * 0.5, r.center().y()), height * 0.16, height * 0.16);
    p->setFont(f);
    p->setPen(chip.ink);
    p->drawText(r.adjusted(height * 0.8, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
    return width;
}

// A white card with a soft shadow.
void paintCard(QPainter *p, const QRectF &r, qreal radius)
{
    p->setPen(Qt::NoPen);
    // Four shadow layers, from the widest (4 px out and 6 px down) to the narrowest, each at alpha
    // 14, so the shadow darkens where the layers overlap near the card.
    for (int i = 4; i >= 1; --i) {
        p->setBrush(QColor(10, 16, 50, 14));
        p->drawRoundedRect(r.translated(0, i * 1.5).adjusted(-i, -i, i, i), radius + i, radius + i);
    }
    p->setBrush(QColor(0xfb, 0xfc, 0xff));
    p->drawRoundedRect(r, radius, radius);
}

// One row of a game list: cover, title and code lines, state chip.
void paintGameRow(QPainter *p, const QRectF &r, const QColor &cover, const Chip &chip)
{
    // The cover is a square 12 px shorter than the row and placed 6 px down, so a 50 px row gets a
    // 38 px cover.
    const qreal side = r.height() - 12;
    QLinearGradient g(r.topLeft(), r.topLeft() + QPointF(side, side));
    g.setColorAt(0, cover.lighter(135));
    g.setColorAt(1, cover);
    p->setPen(Qt::NoPen);
    p->setBrush(g);
    const QRectF coverRect(r.left(), r.top() + 6, side, side);
    p->drawRoundedRect(coverRect, 6, 6);
    p->setBrush(QColor(255, 255, 255, 110));
    p->drawEllipse(coverRect.center() + QPointF(-side * 0.12, -side * 0.1), side * 0.16,
                   side * 0.16);

    const qreal x = coverRect.right() + 12;
    p->setBrush(QColor(0xc9, 0xd1, 0xe3));
    // Two grey bars give the look of a title line and a shorter code line, starting 12 px right of
    // the cover.
    p->drawRoundedRect(QRectF(x, r.top() + 14, 72, 8), 4, 4);
    p->setBrush(QColor(0xe2, 0xe7, 0xf1));
    p->drawRoundedRect(QRectF(x, r.top() + 28, 46, 6), 3, 3);

    const qreal chipHeight = 22;
    // Repeats paintChip's width formula so the chip can be right-aligned before it is painted; the
    // two must change together.
    const qreal width
        = QFontMetricsF(font(chipHeight * 0.5, true)).horizontalAdvance(QLatin1String(chip.text))
        + chipHeight * 1.25;
    paintChip(p, QPointF(r.right() - width, r.center().y() - chipHeight / 2), chip, chipHeight);
}

void paintGreenCheck(QPainter *p, const QPointF &centre, qreal radius)
{
    p->setPen(Qt::NoPen);
    p->setBrush(QColor(0, 0, 0, 40));
    // A dark disc 2 px lower is drawn first as the drop shadow.
    p->drawEllipse(centre + QPointF(0, 2), radius, radius);
    QLinearGradient green(centre - QPointF(0, radius), centre + QPointF(0, radius));
    green.setColorAt(0, QColor(0x69, 0xdb, 0x7c));
    green.setColorAt(1, QColor(0x2f, 0x9e, 0x44));
    p->setBrush(green);
    p->drawEllipse(centre, radius, radius);
    QPainterPath tick;
    tick.moveTo(centre + QPointF(-radius * 0.42, radius * 0.02));
    tick.lineTo(centre + QPointF(-radius * 0.12, radius * 0.32));
    tick.lineTo(centre + QPointF(radius * 0.45, -radius * 0.3));
    // The tick's stroke is a fifth of the radius wide, with round caps and joins.
    p->setPen(QPen(kWhite, radius * 0.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p->setBrush(Qt::NoBrush);
    p->drawPath(tick);
}

void paintFolder(QPainter *p, const QRectF &r, const QColor &colour)
{
    QPainterPath folder;
    // The tab covers the left 38 % of the width and the body starts 12 px lower; the 8 px
    // quadratic curves round the corners.
    const qreal tab = r.width() * 0.38;
    folder.moveTo(r.left(), r.top() + 8);
    folder.quadTo(r.left(), r.top(), r.left() + 8, r.top());
    folder.lineTo(r.left() + tab - 6, r.top());
    folder.lineTo(r.left() + tab + 6, r.top() + 12);
    folder.lineTo(r.right() - 8, r.top() + 12);
    folder.quadTo(r.right(), r.top() + 12, r.right(), r.top() + 20);
    folder.lineTo(r.right(), r.bottom() - 8);
    folder.quadTo(r.right(), r.bottom(), r.right() - 8, r.bottom());
    folder.lineTo(r.left() + 8, r.bottom());
    folder.quadTo(r.left(), r.bottom(), r.left(), r.bottom() - 8);
    folder.closeSubpath();
    p->setPen(Qt::NoPen);
    p->setBrush(QColor(0, 0, 0, 45));
    // The same outline 3 px lower in translucent black is the shadow.
    p->drawPath(folder.translated(0, 3));
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, colour.lighter(125));
    g.setColorAt(1, colour);
    p->setBrush(g);
    p->drawPath(folder);
    p->setBrush(QColor(255, 255, 255, 60));
    p->drawRoundedRect(QRectF(r.left() + 10, r.top() + 22, r.width() - 20, 5), 2.5, 2.5);
    p->drawRoundedRect(QRectF(r.left() + 10, r.top() + 33, r.width() * 0.55, 5), 2.5, 2.5);
}

// Menu page, first: what the program is for.
void paintMainPatches(QPainter *p, const QRectF &r)
{
    paintBackground(p, r, QColor(0x16, 0x22, 0x5c), QColor(0x36, 0x4f, 0xc7),
                    QPointF(r.width() * 0.78, r.height() * 0.2));
    // Coordinates are logical pixels of the 800 × 250 frame.
    Artwork::paintLogo(p, QRectF(36, 24, 150, 36), true);
    paintHeadline(p, QRectF(40, 70, 410, 96), QStringLiteral("Know which games have new patches"),
                  34);
    paintText(p, QRectF(40, 172, 400, 50),
              QStringLiteral("Varnock checks every package in your folders against the patch "
                             "catalogues and shows what is out of date."),
              font(14.5, false), kSoftText, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap);

    // The card's right edge is at 764, which leaves the same 36 px margin as the logo has on the
    // left.
    const QRectF card(478, 36, 286, 178);
    paintCard(p, card, 16);
    const QColor covers[]
        = {QColor(0xe6, 0x49, 0x80), QColor(0x1c, 0x7e, 0xd6), QColor(0xf0, 0x8c, 0x00)};
    const Chip chips[] = {kUpToDate, kPatch, kUpToDate};
    for (int i = 0; i < 3; ++i) {
        // Rows are 50 px tall on a 52 px pitch, starting 12 px into the card: the third ends at y
        // 202, inside the card's bottom at 214.
        const QRectF row(card.left() + 16, card.top() + 12 + i * 52, card.width() - 32, 50);
        // A hairline separates each row from the one above; the first row has none.
        if (i > 0) {
            p->setPen(QPen(QColor(0xe9, 0xec, 0xf3), 1));
            p->drawLine(QPointF(row.left(), row.top()), QPointF(row.right(), row.top()));
        }
        paintGameRow(p, row, covers[i], chips[i]);
    }
}

// Menu page, second: speed over a big library.
void paintMainLibrary(QPainter *p, const QRectF &r)
{
    paintBackground(p, r, QColor(0x24, 0x16, 0x5e), QColor(0x5f, 0x3d, 0xc4),
                    QPointF(r.width() * 0.8, r.height() * 0.75));
    Artwork::paintLogo(p, QRectF(36, 24, 150, 36), true);
    paintHeadline(p, QRectF(40, 70, 450, 96),
                  QStringLiteral("Check your whole PS4 and PS5 library in seconds"), 34);
    paintText(p, QRectF(40, 172, 400, 50),
              QStringLiteral("Up to five folders and thousands of packages: each package is "
                             "read once and remembered."),
              font(14.5, false), QColor(0xe0, 0xd8, 0xff),
              Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap);

    // Three folders, each 40 px right of and 24 px below the one before, painted back to front
    // with the lightest in front.
    paintFolder(p, QRectF(520, 58, 130, 92), QColor(0x4c, 0x6e, 0xf5));
    paintFolder(p, QRectF(560, 82, 130, 92), QColor(0x74, 0x8f, 0xfc));
    paintFolder(p, QRectF(600, 106, 130, 92), QColor(0x91, 0xa7, 0xff));
    // The check sits over the upper right corner of the front folder, which spans x 600 to 730 and
    // y 106 to 198.
    paintGreenCheck(p, QPointF(724, 102), 30);
    paintText(p, QRectF(520, 206, 240, 24), QStringLiteral("1,248 packages checked"),
              font(14, true), kWhite, Qt::AlignHCenter | Qt::AlignVCenter);
}

// Games page, first: where it runs.
void paintBannerPlatforms(QPainter *p, const QRectF &r)
{
    paintBackground(p, r, QColor(0x12, 0x1d, 0x52), QColor(0x1c, 0x7e, 0xd6),
                    QPointF(r.width() * 0.85, r.height() * 0.1));
    // Coordinates are logical pixels of the 990 × 100 frame; the icon leaves 16 px above and below
    // it.
    Artwork::paintAppIcon(p, QRectF(26, 16, 68, 68));
    paintHeadline(p, QRectF(112, 14, 560, 42), QStringLiteral("Varnock for Linux and Windows"), 29,
                  Qt::AlignLeft | Qt::AlignBottom);
    paintText(p, QRectF(113, 58, 560, 26),
              QStringLiteral("The same quick patch check for your game library on both systems"),
              font(14.5, false), kSoftText, Qt::AlignLeft | Qt::AlignTop);

    // The call to action, as a real campaign has one.
    const QString action = QStringLiteral("Learn more  \u203a");
    const QFont f = font(15, true);
    // The button is the text plus 22 px on each side and 40 px tall. It is centred vertically and
    // ends 36 px from the right edge, and radius 20 makes it a pill.
    const qreal width = QFontMetricsF(f).horizontalAdvance(action) + 44;
    const QRectF button(r.right() - 36 - width, r.center().y() - 20, width, 40);
    p->setPen(Qt::NoPen);
    p->setBrush(QColor(0, 0, 0, 40));
    // Its shadow is the same pill 2 px lower.
    p->drawRoundedRect(button.translated(0, 2), 20, 20);
    p->setBrush(kWhite);
    p->drawRoundedRect(button, 20, 20);
    p->setFont(f);
    p->setPen(QColor(0x1c, 0x2a, 0x6b));
    p->drawText(button, Qt::AlignCenter, action);
}

// Games page, second: the states at a glance.
void paintBannerStates(QPainter *p, const QRectF &r)
{
    paintBackground(p, r, QColor(0x0b, 0x3a, 0x45), QColor(0x0c, 0x8a, 0x78),
                    QPointF(r.width() * 0.7, r.height() * 0.9));
    Artwork::paintAppIcon(p, QRectF(26, 16, 68, 68));
    paintHeadline(p, QRectF(112, 14, 520, 42), QStringLiteral("New patch out? See it at a glance"),
                  29, Qt::AlignLeft | Qt::AlignBottom);
    paintText(p, QRectF(113, 58, 520, 26),
              QStringLiteral("Every game in your library, with its state in plain words"),
              font(14.5, false), QColor(0xd0, 0xf5, 0xee), Qt::AlignLeft | Qt::AlignTop);

    const Chip chips[] = {kUpToDate, kPatch};
    const qreal height = 30;
    // The first pass sums each chip's width plus a 10 px gap, with the same formula paintChip
    // uses; taking off the last gap gives the row's width, and the row is placed to end 30 px from
    // the right edge. For example, chips 100 and 130 wide on the 990 frame start at 990 - 30 - 240
    // = 720.
    qreal x = 0;
    for (const Chip &chip : chips)
        x += QFontMetricsF(font(height * 0.5, true)).horizontalAdvance(QLatin1String(chip.text))
            + height * 1.25 + 10;
    x = r.right() - 30 - (x - 10);
    for (const Chip &chip : chips)
        x += paintChip(p, QPointF(x, r.center().y() - height / 2), chip, height) + 10;
}

// One output file: its name, its logical size and the function that paints it in logical
// coordinates.
struct Banner
{
    const char *file;
    QSize logical;
    void (*paint)(QPainter *, const QRectF &);
};

bool render(const Banner &banner, const QDir &out, QTextStream &err)
{
    // An 800 × 250 banner becomes a 1600 × 500 image; with the pixel ratio set, the painter still
    // works in logical units.
    QImage image(banner.logical * kScale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(kScale);
    // A new QImage's pixels are not initialised, so the image is filled before painting; each
    // banner's background then covers the whole frame.
    image.fill(Qt::black);
    {
        // The painter lives in its own block, so it ends and finishes all drawing before the image
        // is converted.
        QPainter p(&image);
        p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing
                         | QPainter::SmoothPixmapTransform);
        banner.paint(&p, QRectF(QPointF(0, 0), QSizeF(banner.logical)));
    }
    // Opaque RGB keeps the files small; the saved PNG carries no pixel ratio.
    QImage opaque = image.convertToFormat(QImage::Format_RGB32);
    opaque.setDevicePixelRatio(1);
    const QString path = out.filePath(QLatin1String(banner.file));
    if (!opaque.save(path, "PNG", 0)) {
        err << "cannot write " << path << '\n';
        return false;
    }
    // Prints each written file with its size in pixels, e.g. "…/main-1.png 1600 x 500".
    QTextStream(stdout) << path << ' ' << opaque.width() << " x " << opaque.height() << '\n';
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    // A QGuiApplication must exist before fonts and text painting can be used.
    QGuiApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = QGuiApplication::arguments();
    // Exactly one argument, the output folder, is accepted. Usage errors exit with 2 and a failed
    // write with 1.
    if (args.size() != 2) {
        err << "usage: sampleads-maker FOLDER (server/admin/resources/sampleads)\n";
        return 2;
    }
    const QDir out(args.at(1));
    if (!out.exists()) {
        err << out.path() << " does not exist\n";
        return 2;
    }
    const Banner banners[] = {
        {"main-1.png", QSize(800, 250), paintMainPatches},
        {"main-2.png", QSize(800, 250), paintMainLibrary},
        {"banner-ps4-1.png", QSize(990, 100), paintBannerPlatforms},
        {"banner-ps4-2.png", QSize(990, 100), paintBannerStates},
    };
    // Stops at the first banner that cannot be written; the files written before it stay in the
    // folder.
    for (const Banner &banner : banners)
        if (!render(banner, out, err))
            return 1;
    return 0;
}
