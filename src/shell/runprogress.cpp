#include "shell/runprogress.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>

RunProgress::RunProgress(QWidget *parent)
    : QWidget(parent)
{
    m_pbCountThread = new QProgressBar(this);
    m_pbCountThread->setObjectName(QStringLiteral("pbCountThread"));
    m_pbCountThread->setRange(0, 0); // counters tell the progress; the bar says "working"
    m_pbCountThread->setTextVisible(false);
    m_pbCountThread->setFixedWidth(150);
    m_pnlCountThread = new QLabel(this);
    m_pnlCountThread->setObjectName(QStringLiteral("pnlCountThread"));
    // Room for "Checked 1234 of 3000 titles" from the start (the theme sets it
    // semi-bold, with 6 px each side): the count is read whole, and the window
    // does not widen when a run begins.
    QFont countFont = m_pnlCountThread->font();
    countFont.setWeight(QFont::DemiBold);
    const QString widest
        = QCoreApplication::translate("GameLibrary", "Checked %1 of %2 titles").arg(9999).arg(9999);
    m_pnlCountThread->setMinimumWidth(QFontMetrics(countFont).horizontalAdvance(widest) + 12);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pbCountThread);
    layout->addWidget(m_pnlCountThread);
}

void RunProgress::setBarVisible(bool visible)
{
    m_pbCountThread->setVisible(visible);
}

void RunProgress::setMaximum(int maximum)
{
    m_pbCountThread->setRange(0, qMax(0, maximum));
}

void RunProgress::setPosition(int position)
{
    m_pbCountThread->setValue(position);
}

void RunProgress::setText(const QString &text)
{
    m_pnlCountThread->setText(text);
}
