// The games page's keys: the search box and the views answer Return, Esc and
// Ctrl+C as the page's commands would; Esc stops a run.

#include "shell/games/gamecontextmenu.h"
#include "shell/games/gamefilterbar.h"
#include "shell/games/gamespage.h"
#include "shell/games/gameviews.h"

#include <QAction>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QTableView>

// Key presses from the search box and from either view pass through eventFilter to searchKeyPress
// or viewKeyPress, and a true result swallows the key so the widget never sees it. Resizes and
// moves of m_pagesScroll reposition the loading panel and then go on as usual. Esc that reaches
// the page itself goes to keyPressEvent, which asks for a stop only while the Stop button is
// visible.
bool GamesPage::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (watched == m_filterBar->search() && searchKeyPress(key))
            return true;
        if ((watched == m_views->table() || watched == m_views->cards()) && viewKeyPress(key))
            return true;
    }
    // The panel is only repositioned here; the Resize or Move event still reaches the scroll area.
    if (watched == m_pagesScroll
        && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        placeLoadingPanel();
    return QWidget::eventFilter(watched, event);
}

bool GamesPage::searchKeyPress(QKeyEvent *event)
{
    QLineEdit *search = m_filterBar->search();
    switch (event->key()) {
    case Qt::Key_Escape:
        // A first Esc clears the search text and a second, on an empty box, moves focus into the
        // view that is shown.
        if (search->text().isEmpty())
            m_views->shown()->setFocus(Qt::OtherFocusReason);
        else
            search->clear();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    // Down leaves the search box for the view, just as Return does.
    case Qt::Key_Down:
        m_views->shown()->setFocus(Qt::OtherFocusReason);
        return true;
    default:
        return false;
    }
}

bool GamesPage::viewKeyPress(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Return is swallowed even when Game Info is disabled, so the view does not act on it.
        if (m_btnGameInfo->isEnabled())
            btnGameInfoClick();
        return true;
    }
    if (event->matches(QKeySequence::Copy)) {
        // Ctrl+C prepares the menu for the selected rows and fires its copy action, so it copies
        // exactly what the menu's item would.
        prepareContextMenu()->copyTitleIdAction()->trigger();
        return true;
    }
    // Esc with an empty search box returns false, which leaves the key to the view.
    if (event->key() == Qt::Key_Escape && !m_filterBar->search()->text().isEmpty()) {
        m_filterBar->search()->clear();
        return true;
    }
    return false;
}

void GamesPage::keyPressEvent(QKeyEvent *event)
{
    // Esc stops a run, as the Stop button does.
    if (event->key() == Qt::Key_Escape && m_btnStop->isVisible()) {
        Q_EMIT stopRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}
