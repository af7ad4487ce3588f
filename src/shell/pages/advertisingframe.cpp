#include "shell/pages/advertisingframe.h"

#include "ads/adrotation.h"
#include "shell/look/plaintooltip.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {

constexpr int kBorder = 2;

} // namespace

TfrmAdvertising::TfrmAdvertising(QWidget *parent)
    : QFrame(parent)
    , m_rotation(new AdRotation(this))
{
    setObjectName(QStringLiteral("frmAdvertising"));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    connect(m_rotation, &AdRotation::adChanged, this, &TfrmAdvertising::onAdChanged);
}

void TfrmAdvertising::ShowAd(const QString &AdType, int Secend)
{
    m_rotation->ShowAd(AdType, Secend);
}

void TfrmAdvertising::onAdChanged()
{
    // The hint comes from the server: shown as the text it is, never as markup.
    setToolTip(plainToolTip(m_rotation->hint()));
    if (m_rotation->linkOpens())
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    update();
}

void TfrmAdvertising::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect inner = rect().adjusted(kBorder, kBorder, -kBorder, -kBorder);
    p.fillRect(rect(), palette().color(QPalette::Mid));
    p.fillRect(inner, palette().color(QPalette::Base));
    const QImage picture = m_rotation->picture();
    if (picture.isNull() || inner.isEmpty())
        return;

    // The picture is scaled once, straight to the device pixels it covers,
    // and drawn on whole device pixels: a banner made at twice its size keeps
    // its detail on a 150 % screen instead of being shrunk to 100 % and blown
    // up again. The scale is the one of what is painted on (the screen, or a
    // grab or print at another ratio), so a move to another screen is seen
    // at the next paint even when the frame keeps its size.
    const QTransform &device = p.deviceTransform();
    const qreal scale = device.type() <= QTransform::TxScale
            && qFuzzyCompare(device.m11(), device.m22()) && device.m11() > 0
        ? device.m11()
        : devicePixelRatioF();
    const QSizeF shown = QSizeF(picture.size()).scaled(QSizeF(inner.size()), Qt::KeepAspectRatio);
    const QSize pixels = (shown * scale).toSize();
    if (pixels.isEmpty())
        return;
    if (m_scaledFrom != picture.cacheKey() || m_scaled.size() != pixels
        || !qFuzzyCompare(m_scaled.devicePixelRatio(), scale)) {
        m_scaled = QPixmap::fromImage(
            picture.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        m_scaled.setDevicePixelRatio(scale);
        m_scaledFrom = picture.cacheKey();
    }
    const QPointF topLeft = QRectF(inner).center() - QPointF(shown.width(), shown.height()) / 2;
    const QPointF onDevice = device.map(topLeft);
    const QPointF snapped(std::round(onDevice.x()), std::round(onDevice.y()));
    p.drawPixmap(device.inverted().map(snapped), m_scaled);
}

void TfrmAdvertising::mouseReleaseEvent(QMouseEvent *event)
{
    QFrame::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        m_rotation->AdImageClick();
}

void TfrmAdvertising::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    if (m_fullSize.isEmpty())
        return;
    // The height does not depend on the width, so this settles at once.
    const int widest
        = qMin(m_fullSize.width(), height() * m_fullSize.width() / m_fullSize.height());
    if (maximumWidth() != widest)
        setMaximumWidth(widest);
}

void TfrmAdvertising::setFullSize(const QSize &full)
{
    m_fullSize = full;
    setMaximumSize(full);
}

void TfrmAdvertising::setHeightFollowsWindow(bool on)
{
    m_followWindow = on;
    followWindowWidth();
}

void TfrmAdvertising::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    followWindowWidth();
}

void TfrmAdvertising::followWindowWidth()
{
    if (!m_followWindow)
        return;
    QWidget *top = window();
    if (top != m_watchedWindow) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = top;
        if (top && top != this)
            top->installEventFilter(this);
    }
    if (top && top != this)
        setFixedHeight(gamesBannerHeight(top->width()));
}

bool TfrmAdvertising::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watchedWindow && event->type() == QEvent::Resize)
        followWindowWidth();
    return QFrame::eventFilter(watched, event);
}
