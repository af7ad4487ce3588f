/*
 * Draws kDots dots centred in the widget. While the timer runs, a lit dot moves across them every
 * 120 ms. When stopped, every dot is drawn at one dim alpha. setAnimating starts or stops the
 * timer and repaints. Hiding the widget stops it, so no timer runs for a widget that cannot be
 * seen.
 */
#include "shell/look/activityindicator.h"

#include <QPainter>

namespace {
constexpr int kDots = 5;
}

ActivityIndicator::ActivityIndicator(QWidget *parent)
    : QWidget(parent)
{
    m_timer.setInterval(120);
    connect(&m_timer, &QTimer::timeout, this, [this]() {
        // m_step counts 0 to 9 and wraps. paintEvent turns steps 5 to 9 back into dots 4 to 0.
        m_step = (m_step + 1) % (kDots * 2);
        update();
    });
}

void ActivityIndicator::setAnimating(bool on)
{
    if (on == m_timer.isActive())
        return;
    if (on)
        m_timer.start();
    else
        m_timer.stop();
    update();
}

void ActivityIndicator::hideEvent(QHideEvent *event)
{
    setAnimating(false);
    QWidget::hideEvent(event);
}

void ActivityIndicator::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal radius = qMin(height() / 6.0, width() / (kDots * 4.0));
    const qreal gap = radius * 3.2;
    const qreal total = gap * (kDots - 1);
    const QPointF start(width() / 2.0 - total / 2, height() / 2.0);
    const QColor base = palette().color(QPalette::Link);
    for (int i = 0; i < kDots; ++i) {
        // The lit dot travels left to right and back, with a fading tail.
        const int lit = m_step < kDots ? m_step : (kDots * 2 - 1 - m_step);
        const int distance = qAbs(i - lit);
        QColor c = base;
        // Alpha falls 0.3 per dot of distance (1.0, 0.7, 0.4) and never drops below 0.2.
        c.setAlphaF(isAnimating() ? qMax(0.2, 1.0 - distance * 0.3) : 0.25);
        p.setBrush(c);
        p.setPen(Qt::NoPen);
        p.drawEllipse(start + QPointF(i * gap, 0), radius, radius);
    }
}
