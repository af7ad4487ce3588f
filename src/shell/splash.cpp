#include "shell/splash.h"

#include "shell/icons.h"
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
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFixedSize(859, 572);
    setLayoutDirection(Qt::RightToLeft);

    QFont font(QStringLiteral("Tahoma"));
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Noto Sans Arabic"),
                      QStringLiteral("Noto Sans")});
    font.setPixelSize(21);
    auto makeLabel = [&](const char *name) {
        auto *label = new QLabel(this);
        label->setObjectName(QLatin1String(name));
        label->setFont(font);
        label->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
        label->setLayoutDirection(Qt::RightToLeft);
        return label;
    };
    m_lblVersion = makeLabel("lblVersion");
    m_lblDateBuild = makeLabel("lblDateBuild");

    auto *row = new QHBoxLayout;
    row->setContentsMargins(28, 0, 28, 22);
    row->addWidget(m_lblVersion);
    row->addStretch(1);
    row->addWidget(m_lblDateBuild);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
    layout->addLayout(row);
}

void TfmSplash::showEvent(QShowEvent *event)
{
    m_lblVersion->setText(QStringLiteral("نسخه ") + ClientVersion());
    m_lblDateBuild->setText(BuildDate());
    if (m_picture.isNull())
        m_picture = Icons::picture(QStringLiteral("splash"), size(), devicePixelRatioF());
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    QWidget::showEvent(event);
}

void TfmSplash::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    painter.drawPixmap(0, 0, m_picture);
}
