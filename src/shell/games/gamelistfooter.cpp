#include "shell/games/gamelistfooter.h"

#include "foundation/filesize.h"
#include "shell/games/gamemodel.h"
#include "shell/games/runprogress.h"
#include "shell/look/messagebox.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTableView>

GameListFooter::GameListFooter(QTableView *table, QWidget *parent)
    : QWidget(parent)
    , m_table(table)
{
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("footerCount"));
    m_count->setMinimumWidth(m_count->fontMetrics().horizontalAdvance(QStringLiteral("99999")));
    m_count->setToolTip(tr("Number of games"));
    QHeaderView *header = m_table->horizontalHeader();
    connect(header, &QHeaderView::sectionResized, this, &GameListFooter::alignCount);
    connect(header, &QHeaderView::geometriesChanged, this, &GameListFooter::alignCount);

    m_lblNotRecognised = new QLabel(this);
    m_lblNotRecognised->setObjectName(QStringLiteral("lblNotRecognised"));
    m_lblNotRecognised->hide();
    // A click shows the list of those files, which the tooltip only previews.
    m_lblNotRecognised->setCursor(Qt::PointingHandCursor);
    m_lblNotRecognised->installEventFilter(this);
    m_lblOlderCopies = new QLabel(this);
    m_lblOlderCopies->setObjectName(QStringLiteral("lblOlderCopies"));
    m_lblOlderCopies->setToolTip(tr("Duplicate packages and patches below a newer one on disk. "
                                    "Varnock never deletes a file."));
    m_lblOlderCopies->hide();
    m_btnCleanUp = new QPushButton(tr("Clean up…"), this);
    m_btnCleanUp->setObjectName(QStringLiteral("btnCleanUp"));
    m_btnCleanUp->setFlat(true);
    m_btnCleanUp->setCursor(Qt::PointingHandCursor);
    m_btnCleanUp->setToolTip(tr("Move the older copies to the trash, with a preview and an undo"));
    m_btnCleanUp->hide();
    connect(m_btnCleanUp, &QPushButton::clicked, this, &GameListFooter::cleanUpRequested);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_progress = new RunProgress(this);
    layout->addWidget(m_count);
    layout->addSpacing(10);
    layout->addWidget(m_progress, 1);
    layout->addWidget(m_lblOlderCopies);
    layout->addWidget(m_btnCleanUp);
    layout->addSpacing(12);
    layout->addWidget(m_lblNotRecognised);
}

void GameListFooter::setCount(int shown)
{
    m_count->setText(locale().toString(shown));
    alignCount();
}

void GameListFooter::setCountVisible(bool visible)
{
    m_count->setVisible(visible);
}

void GameListFooter::alignCount()
{
    // Under the "Code" column, from the side the text starts on. The margin
    // never widens the page: the label takes the width the layout gives it.
    const int x = m_table->columnViewportPosition(GameTableModel::ColCode);
    const int inset = m_table->frameWidth() + 6;
    if (layoutDirection() == Qt::RightToLeft) {
        const int right
            = m_table->viewport()->width() - x - m_table->columnWidth(GameTableModel::ColCode);
        m_count->setContentsMargins(0, 0, qMax(0, right) + inset, 0);
    } else {
        m_count->setContentsMargins(qMax(0, x) + inset, 0, 0, 0);
    }
}

void GameListFooter::setNotRecognised(const QStringList &files)
{
    constexpr int kListed = 40;
    m_lblNotRecognised->setVisible(!files.isEmpty());
    m_lblNotRecognised->setText(tr("%Ln file(s) not recognised", nullptr, int(files.size())));
    QStringList lines = files.mid(0, kListed);
    if (files.size() > kListed)
        lines.append(tr("… and %Ln more", nullptr, int(files.size()) - kListed));
    m_lblNotRecognised->setToolTip(
        files.isEmpty() ? QString()
                        : tr("No PS4/PS5 title ID (CUSA or PPSA and five digits) in the names of:")
                + QLatin1Char('\n') + lines.join(QLatin1Char('\n')));
}

void GameListFooter::setOlderCopies(int files, qint64 bytes)
{
    m_lblOlderCopies->setVisible(files > 0);
    m_btnCleanUp->setVisible(files > 0);
    m_lblOlderCopies->setText(
        tr("%Ln older copies, %1", nullptr, files).arg(DataSizeText(bytes, locale())));
}

bool GameListFooter::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_lblNotRecognised && event->type() == QEvent::MouseButtonRelease) {
        MessageBox::information(window(), m_lblNotRecognised->toolTip());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
