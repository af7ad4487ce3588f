#include "shell/pages/pagekeys.h"

#include "shell/games/gamespage.h"
#include "shell/pages/mainwindow.h"
#include "shell/pages/settingspage.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>

PageKeys::PageKeys(TfmMain *window)
    : QObject(window)
    , m_window(window)
    , m_escape(new QShortcut(QKeySequence(Qt::Key_Escape), window))
{
    setObjectName(QStringLiteral("pageKeys"));
    // Line edits keep Backspace for themselves; anywhere else it means "back".
    // (Not QKeySequence::Back: it holds these keys on some systems, and a key
    // bound twice fires neither.)
    for (const QKeySequence &key :
         {QKeySequence(Qt::Key_Backspace), QKeySequence(Qt::ALT | Qt::Key_Left),
          QKeySequence(Qt::Key_Back)}) {
        auto *shortcut = new QShortcut(key, window);
        connect(shortcut, &QShortcut::activated, this, &PageKeys::back);
    }
    // Only on the settings page: elsewhere Esc belongs to the page (the search box).
    connect(m_escape, &QShortcut::activated, this, &PageKeys::back);
    connect(window->pages(), &QStackedWidget::currentChanged, this, &PageKeys::onPageChanged);
    onPageChanged();

    const auto tiles = window->tshMenu()->findChildren<QToolButton *>();
    for (QToolButton *tile : tiles) {
        if (tile->property("tile").toBool())
            tile->installEventFilter(this);
    }
}

void PageKeys::onPageChanged()
{
    const QWidget *page = m_window->pages()->currentWidget();
    m_escape->setEnabled(page && page->objectName() == QLatin1String("tshSetting"));
}

void PageKeys::back()
{
    QWidget *page = m_window->pages()->currentWidget();
    if (!page || page == m_window->tshMenu())
        return;
    if (auto *games = qobject_cast<GamesPage *>(page)) {
        // As the page's own "Back", which Game Info keeps on screen.
        if (games->canGoBack())
            games->backClick();
    } else if (page->objectName() == QLatin1String("tshSetting")) {
        m_window->frmSetting1()->cancel();
    } else {
        m_window->showMenu();
    }
}

bool PageKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            static_cast<QToolButton *>(watched)->click();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
