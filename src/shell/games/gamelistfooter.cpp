/*
 * Builds the footer under the game list: a game counter aligned under the table's Code column, the
 * run's progress text, and notes about older copies and unrecognised files. The notes live in one
 * widget that placeNotes moves between the first line and a second line, depending on whether the
 * first line's parts fit the footer's width. It runs on resize, on each progress text change, and
 * from every setter that changes a note or the counter's visibility. alignCount reruns whenever
 * the header's sections or geometry change, so the counter stays under its column.
 */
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
#include <QVBoxLayout>

GameListFooter::GameListFooter(QTableView *table, QWidget *parent)
    : QWidget(parent)
    , m_table(table)
{
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("footerCount"));
    // Wide enough for five digits in the label's font, so the counter keeps its width as its value
    // changes.
    m_count->setMinimumWidth(m_count->fontMetrics().horizontalAdvance(QStringLiteral("99999")));
    m_count->setToolTip(tr("Number of games"));
    QHeaderView *header = m_table->horizontalHeader();
    // A resized or moved section shifts the Code column, so the counter's margin is recomputed.
    connect(header, &QHeaderView::sectionResized, this, &GameListFooter::alignCount);
    connect(header, &QHeaderView::geometriesChanged, this, &GameListFooter::alignCount);

    m_lblNotRecognised = new QLabel(this);
    m_lblNotRecognised->setObjectName(QStringLiteral("lblNotRecognised"));
    m_lblNotRecognised->hide();
    // A click shows the list of those files, which the tooltip only previews.
    m_lblNotRecognised->setCursor(Qt::PointingHandCursor);
    // The filter turns a release on the label into a click; see eventFilter.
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
    // The footer only forwards the click; it moves no files itself.
    connect(m_btnCleanUp, &QPushButton::clicked, this, &GameListFooter::cleanUpRequested);

    // The notes: beside the counter while the line has room for both, on a
    // second line under it, at the same end, when the counter would be cut.
    m_notes = new QWidget(this);
    auto *notes = new QHBoxLayout(m_notes);
    notes->setContentsMargins(0, 0, 0, 0);
    notes->addWidget(m_lblOlderCopies);
    notes->addWidget(m_btnCleanUp);
    notes->addSpacing(12);
    notes->addWidget(m_lblNotRecognised);
    m_notes->hide();

    // A longer progress text can crowd the notes off the first line, so each change re-places
    // them.
    m_progress = new RunProgress(this);
    connect(m_progress, &RunProgress::textChanged, this, &GameListFooter::placeNotes);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    m_firstLine = new QHBoxLayout;
    m_firstLine->setSpacing(6);
    m_firstLine->addWidget(m_count);
    m_firstLine->addSpacing(10);
    m_firstLine->addWidget(m_progress, 1);
    m_firstLine->addWidget(m_notes);
    m_secondLine = new QHBoxLayout;
    m_secondLine->setSpacing(6);
    // The leading stretch pushes the notes to the trailing end once placeNotes moves them here.
    m_secondLine->addStretch(1);
    layout->addLayout(m_firstLine);
    layout->addLayout(m_secondLine);
}

bool GameListFooter::notesOnSecondLine() const
{
    // Where the notes are is read from which layout holds them, with no separate flag to keep in
    // step.
    return m_secondLine->indexOf(m_notes) >= 0;
}

void GameListFooter::placeNotes()
{
    m_notes->setVisible(!m_lblOlderCopies->isHidden() || !m_lblNotRecognised->isHidden());
    // The first line's width with the notes in it. From the parts' own hints:
    // the line's hint may not have caught up with a new counter yet.
    const int spacing = m_firstLine->spacing();
    // Example: progress 300, notes 250 and spacing 6 give 556; a visible 50 px counter adds 50 +
    // 10 + 6, so 622, and a 600 px footer moves the notes down.
    int oneLine = m_progress->sizeHint().width() + spacing + m_notes->sizeHint().width();
    if (!m_count->isHidden())
        oneLine += m_count->sizeHint().width() + 10 + spacing;
    // Hidden notes always go back to the first line, so the second line stays empty.
    const bool second = !m_notes->isHidden() && oneLine > width();
    // Returning when nothing changes avoids taking the widget out of its layout and adding it
    // again on every call.
    if (second == notesOnSecondLine())
        return;
    if (second) {
        // removeWidget only detaches it from the layout; the notes widget stays a child of the
        // footer and is added to the other line.
        m_firstLine->removeWidget(m_notes);
        m_secondLine->addWidget(m_notes);
    } else {
        m_secondLine->removeWidget(m_notes);
        m_firstLine->addWidget(m_notes);
    }
}

void GameListFooter::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeNotes();
}

void GameListFooter::setCount(int shown)
{
    // Formatted in the widget's locale, e.g. 12345 as "12,345" in English.
    m_count->setText(locale().toString(shown));
    alignCount();
}

void GameListFooter::setCountVisible(bool visible)
{
    m_count->setVisible(visible);
    placeNotes();
}

void GameListFooter::alignCount()
{
    // Under the "Code" column, from the side the text starts on. The margin
    // never widens the page: the label takes the width the layout gives it.
    const int x = m_table->columnViewportPosition(GameTableModel::ColCode);
    const int inset = m_table->frameWidth() + 6;
    if (layoutDirection() == Qt::RightToLeft) {
        // From the right: e.g. viewport 800, column at 600 and 120 wide leaves 80, so the right
        // margin is 80 plus the inset.
        const int right
            = m_table->viewport()->width() - x - m_table->columnWidth(GameTableModel::ColCode);
        m_count->setContentsMargins(0, 0, qMax(0, right) + inset, 0);
    } else {
        m_count->setContentsMargins(qMax(0, x) + inset, 0, 0, 0);
    }
}

void GameListFooter::setNotRecognised(const QStringList &files)
{
    // At most 40 names in the tooltip: 45 files list 40 and then "… and 5 more".
    constexpr int kListed = 40;
    m_lblNotRecognised->setVisible(!files.isEmpty());
    m_lblNotRecognised->setText(tr("%Ln file(s) not recognised", nullptr, int(files.size())));
    QStringList lines = files.mid(0, kListed);
    if (files.size() > kListed)
        lines.append(tr("… and %Ln more", nullptr, int(files.size()) - kListed));
    // No files leaves the tooltip empty, as well as the label hidden.
    m_lblNotRecognised->setToolTip(
        files.isEmpty() ? QString()
                        : tr("No PS4/PS5 title ID (CUSA or PPSA and five digits) in the names of:")
                + QLatin1Char('\n') + lines.join(QLatin1Char('\n')));
    placeNotes();
}

void GameListFooter::setOlderCopies(int files, qint64 bytes)
{
    // The count and the clean-up button show and hide together, only for a positive count.
    m_lblOlderCopies->setVisible(files > 0);
    m_btnCleanUp->setVisible(files > 0);
    m_lblOlderCopies->setText(
        tr("%Ln older copies, %1", nullptr, files).arg(DataSizeText(bytes, locale())));
    placeNotes();
}

bool GameListFooter::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_lblNotRecognised && event->type() == QEvent::MouseButtonRelease) {
        // The message shows the tooltip's text; returning true keeps the release from reaching the
        // label.
        MessageBox::information(window(), m_lblNotRecognised->toolTip());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
