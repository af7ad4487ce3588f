#include "shell/games/runprogress.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>

namespace {

// The counter: elided when the line is short of room, whole in its tooltip.
class CountLabel : public QLabel
{
public:
    using QLabel::QLabel;

    void setFullText(const QString &text)
    {
        m_full = text;
        showElided();
    }
    QString fullText() const { return m_full; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        showElided();
    }
    QSize sizeHint() const override
    {
        const int margins = contentsMargins().left() + contentsMargins().right();
        return {fontMetrics().horizontalAdvance(m_full) + margins + 2, QLabel::sizeHint().height()};
    }
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

private:
    void showElided()
    {
        const int room = contentsRect().width();
        const QString shown = fontMetrics().elidedText(m_full, Qt::ElideRight, room);
        setText(shown);
        setToolTip(shown == m_full ? QString() : m_full);
    }

    QString m_full;
};

} // namespace

RunProgress::RunProgress(QWidget *parent)
    : QWidget(parent)
{
    m_pbCountThread = new QProgressBar(this);
    m_pbCountThread->setObjectName(QStringLiteral("pbCountThread"));
    m_pbCountThread->setRange(0, 0); // counters tell the progress; the bar says "working"
    m_pbCountThread->setTextVisible(false);
    m_pbCountThread->setFixedWidth(150);
    m_pnlCountThread = new CountLabel(this);
    m_pnlCountThread->setObjectName(QStringLiteral("pnlCountThread"));
    // Room for "Checked 12 of 40 titles" from the start (the theme sets it
    // semi-bold, with 6 px each side); it takes whatever more the line has,
    // and the window never widens for a longer count.
    QFont countFont = m_pnlCountThread->font();
    countFont.setWeight(QFont::DemiBold);
    const QString widest
        = QCoreApplication::translate("GameLibrary", "Checked %1 of %2 titles").arg(99).arg(99);
    m_pnlCountThread->setMinimumWidth(QFontMetrics(countFont).horizontalAdvance(widest) + 12);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pbCountThread);
    layout->addWidget(m_pnlCountThread, 1);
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
    auto *label = static_cast<CountLabel *>(m_pnlCountThread);
    if (label->fullText() == text)
        return;
    label->setFullText(text);
    Q_EMIT textChanged();
}

QString RunProgress::text() const
{
    return static_cast<CountLabel *>(m_pnlCountThread)->fullText();
}
