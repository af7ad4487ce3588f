/*
 * Builds the games page: a stack of the list page and the game info page in a scroll area, a
 * bottom bar of commands below it, and a loading panel floating over the pages. The list page
 * holds the side panel and, in a splitter beside it, the filter bar, the views and the footer.
 * Table data flows through GameTableModel and GameProxyModel to the views, while ShownGame follows
 * the current table row. attach() swaps the table into the model and ShownGame; proxy signals keep
 * the footer and "No games match" in step, and dsPs4DataChange and refreshBoundControls redraw the
 * info page and side panel.
 */
#include "shell/games/gamespage.h"

#include "foundation/eventlog.h"
#include "foundation/gamefields.h"
#include "foundation/gamestate.h"
#include "foundation/table.h"
#include "platform/desktopopen.h"
#include "shell/games/gamecontextmenu.h"
#include "shell/games/gameexport.h"
#include "shell/games/gamefacts.h"
#include "shell/games/gamefilterbar.h"
#include "shell/games/gameinfoview.h"
#include "shell/games/gamelistfooter.h"
#include "shell/games/gamemodel.h"
#include "shell/games/gameproxymodel.h"
#include "shell/games/gamesidepanel.h"
#include "shell/games/gameviews.h"
#include "shell/games/runprogress.h"
#include "shell/games/showngame.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

QString GamesPage::emptyValueText()
{
    return GameFacts::emptyValueText();
}

// The proxy is built on the model here, so both exist before buildGameList hands them to
// GameViews.
GamesPage::GamesPage(QWidget *parent)
    : QWidget(parent)
    , m_model(new GameTableModel(this))
    , m_proxy(new GameProxyModel(m_model, this))
    , m_contextMenu(new GameContextMenu(this))
{
    setObjectName(QStringLiteral("tshPs4"));

    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("pcGames"));
    // buildGameList creates m_filterBar, m_views and m_listFooter, which the connections below
    // use, so it must run first.
    m_tshGameList = buildGameList();
    m_tshGameInfo = new GameInfoView;
    m_pages->addWidget(m_tshGameList);
    m_pages->addWidget(m_tshGameInfo);

    auto *bottomBar = new QFrame(this);
    bottomBar->setObjectName(QStringLiteral("bottomBar"));
    m_btnLoad = new QPushButton(tr("Find Game"), bottomBar);
    m_btnLoad->setObjectName(QStringLiteral("btnLoad"));
    m_btnSyncGame = new QPushButton(tr("Check Update"), bottomBar);
    m_btnSyncGame->setObjectName(QStringLiteral("btnSyncGame"));
    m_btnSyncGame->setVisible(false); // its command runs by itself after a handed-over folder
    m_btnGameInfo = new QPushButton(tr("Game Info"), bottomBar);
    m_btnGameInfo->setObjectName(QStringLiteral("btnGameInfo"));
    m_btnBack = new QPushButton(tr("Back"), bottomBar);
    m_btnBack->setObjectName(QStringLiteral("btnBack"));
    for (QPushButton *b : {m_btnLoad, m_btnSyncGame, m_btnGameInfo, m_btnBack})
        b->setMinimumWidth(112);
    auto *bottom = new QHBoxLayout(bottomBar);
    bottom->setContentsMargins(8, 6, 8, 6);
    bottom->addWidget(m_btnLoad);
    bottom->addWidget(m_btnSyncGame);
    bottom->addWidget(m_btnGameInfo);
    m_btnRename = new QPushButton(tr("Rename…"), bottomBar);
    m_btnRename->setObjectName(QStringLiteral("btnRename"));
    m_btnRename->setToolTip(tr("Name the package files from their headers, with a preview and "
                               "an undo"));
    m_btnRename->setMinimumWidth(112);
    bottom->addWidget(m_btnRename);
    m_btnCleanUpTitle = new QPushButton(tr("Clean up…"), bottomBar);
    m_btnCleanUpTitle->setObjectName(QStringLiteral("btnCleanUpTitle"));
    m_btnCleanUpTitle->setToolTip(tr("Move this title's older copies to the trash, with a "
                                     "preview and an undo"));
    m_btnCleanUpTitle->setMinimumWidth(112);
    // Clean up appears only on the info page, when btnGameInfoClick finds older copies; Stop stays
    // hidden until setStopVisible(true).
    m_btnCleanUpTitle->hide();
    bottom->addWidget(m_btnCleanUpTitle);
    m_btnStop = new QPushButton(tr("Stop"), bottomBar);
    m_btnStop->setObjectName(QStringLiteral("btnStop"));
    m_btnStop->setToolTip(tr("Stop checking (Esc): titles not checked yet are marked so"));
    m_btnStop->setMinimumWidth(112);
    m_btnStop->hide();
    bottom->addWidget(m_btnStop);
    bottom->addStretch(1);
    bottom->addWidget(m_btnBack);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 8);
    layout->setSpacing(8);
    // On a short screen only the pages scroll: the bottom bar's commands stay in sight.
    m_pagesScroll = new QScrollArea(this);
    m_pagesScroll->setObjectName(QStringLiteral("pcGamesScroll"));
    m_pagesScroll->setWidgetResizable(true);
    m_pagesScroll->setFrameShape(QFrame::NoFrame);
    m_pagesScroll->setWidget(m_pages);
    // The stretch gives spare height to the scroll area, so the bottom bar keeps its size.
    layout->addWidget(m_pagesScroll, 1);
    layout->addWidget(bottomBar);

    // The loading panel floats over the pages, centred, only during a scan run.
    m_pnlLoading = new QFrame(this);
    m_pnlLoading->setObjectName(QStringLiteral("pnlLoading"));
    auto *loadingText = new QLabel(tr("Loading games, Please wait"), m_pnlLoading);
    loadingText->setObjectName(QStringLiteral("pnlLoadingText"));
    loadingText->setAlignment(Qt::AlignCenter);
    auto *loadingLayout = new QVBoxLayout(m_pnlLoading);
    loadingLayout->addWidget(loadingText);
    m_pnlLoading->hide();
    m_pagesScroll->installEventFilter(this);

    // Ctrl+F: active while the games page is shown, wherever the focus is in the window.
    auto *find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, [this]() {
        // The whole search text is selected, so typing replaces it.
        m_filterBar->search()->setFocus(Qt::ShortcutFocusReason);
        m_filterBar->search()->selectAll();
    });

    connect(m_btnGameInfo, &QPushButton::clicked, this, &GamesPage::btnGameInfoClick);
    connect(m_btnStop, &QPushButton::clicked, this, &GamesPage::stopRequested);
    connect(m_btnRename, &QPushButton::clicked, this, &GamesPage::renameRequested);
    // The info page's button names the title it shows; the footer's button passes an empty string.
    connect(m_btnCleanUpTitle, &QPushButton::clicked, this,
            [this]() { Q_EMIT cleanUpRequested(m_infoCode); });
    connect(m_listFooter, &GameListFooter::cleanUpRequested, this,
            [this]() { Q_EMIT cleanUpRequested(QString()); });
    connect(m_btnBack, &QPushButton::clicked, this, &GamesPage::backClick);
    QComboBox *filter = m_filterBar->filter();
    connect(filter, qOverload<int>(&QComboBox::activated), this, &GamesPage::cmbFilterChange);
    connect(filter, qOverload<int>(&QComboBox::activated), this, &GamesPage::filterChosen);
    connect(m_btnLoad, &QPushButton::clicked, this, &GamesPage::findGameRequested);
    connect(m_btnSyncGame, &QPushButton::clicked, this, &GamesPage::checkUpdateRequested);
    connect(m_filterBar->tableChoice(), &QCheckBox::clicked, this, &GamesPage::applyViewChoice);
    connect(m_filterBar->search(), &QLineEdit::textChanged, this, &GamesPage::onSearchEdited);
    m_filterBar->search()->installEventFilter(this);
    connect(m_filterBar->exportButton(), &QPushButton::clicked, this, &GamesPage::exportClick);
    connect(m_views->table(), &QTableView::clicked, this, &GamesPage::onCellClicked);
    // The columns take their widths once the style and font are in place.
    connect(m_views->table()->horizontalHeader(), &QHeaderView::sectionResized, this,
            &GamesPage::fitSidePanel);
    connect(m_views->table(), &QTableView::doubleClicked, this, &GamesPage::onDoubleClicked);
    connect(m_views->cards(), &QListView::doubleClicked, this, &GamesPage::onDoubleClicked);
    connect(m_tshGameInfo, &GameInfoView::openFolderRequested, this,
            &GamesPage::sbOpenPathGameClick);
    // Built after m_views exists, since it takes the proxy and the views.
    m_shown = new ShownGame(m_proxy, m_views, this);
    connect(m_shown, &ShownGame::changed, this, &GamesPage::dsPs4DataChange);
    // The footer counts what the views show.
    connect(m_proxy, &QAbstractItemModel::modelReset, this, &GamesPage::updateFooter);
    connect(m_proxy, &QAbstractItemModel::rowsInserted, this, &GamesPage::updateFooter);
    connect(m_proxy, &QAbstractItemModel::rowsRemoved, this, &GamesPage::updateFooter);
    connect(m_proxy, &QAbstractItemModel::layoutChanged, this, &GamesPage::updateFooter);
    connect(m_contextMenu, &GameContextMenu::recheckRequested, this, &GamesPage::recheckRequested);
    for (QAbstractItemView *view : {static_cast<QAbstractItemView *>(m_views->table()),
                                    static_cast<QAbstractItemView *>(m_views->cards())}) {
        // Both views ask for a custom menu, routed to showContextMenu with the view that asked.
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(view, &QWidget::customContextMenuRequested, this,
                [this, view](const QPoint &pos) { showContextMenu(view, pos); });
        view->installEventFilter(this);
    }
    // Sets the footer before any table is attached: a count of 0 and export disabled.
    updateFooter();
}

QWidget *GamesPage::buildGameList()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("tshGameList"));

    m_sidePanel = new GameSidePanel;
    m_filterBar = new GameFilterBar;
    m_views = new GameViews(m_model, m_proxy);

    // The footer gets the table view so its count can sit under the Code column.
    m_listFooter = new GameListFooter(m_views->table());

    auto *right = new QWidget;
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(6);
    rightLayout->addWidget(m_filterBar);
    // Said when the search or the filter hides every game.
    m_lblNoMatch = new QLabel(tr("No games match"));
    m_lblNoMatch->setObjectName(QStringLiteral("lblNoMatch"));
    m_lblNoMatch->setAlignment(Qt::AlignCenter);
    m_lblNoMatch->hide();
    rightLayout->addWidget(m_lblNoMatch);
    rightLayout->addWidget(m_views, 1);
    rightLayout->addWidget(m_listFooter);

    auto *splitter = new QSplitter(Qt::Horizontal);
    m_splitter = splitter;
    splitter->addWidget(m_sidePanel);
    splitter->addWidget(right);
    splitter->setStretchFactor(1, 1);
    // Starts at 200 and 700 wide; the stretch factor sends later width to the list. Since children
    // cannot collapse, the panel is hidden only by fitSidePanel.
    splitter->setSizes({200, 700});
    splitter->setChildrenCollapsible(false);

    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);
    return page;
}

void GamesPage::dsPs4DataChange()
{
    Table *table = m_model->table();
    if ((table && table->isEditing()) || m_shown->isAwaiting())
        return; // a title awaited after a refill stays as it is shown
    const int row = m_shown->row();
    // m_shown->row() indexes all rows, so it is checked against the total count, not the visible
    // one.
    const bool hasRow = table && row >= 0 && row < table->totalRowCount();
    auto value
        = [&](const QString &field) { return table->valueAt(row, table->fieldIndex(field)); };
    const QString code = hasRow ? value(GameField::code).toString() : QString();
    const int number = hasRow ? value(GameField::state).toInt() : -1;
    GameState state = GameState::Loading;
    // A state number outside GameState is logged with the title ID, and showState then gets no
    // state.
    const bool known = gameStateFromInt(number, &state);
    if (hasRow && !known) {
        AddLog(QStringLiteral("TMyDataModule"), QStringLiteral("dsPs4DataChange.Error"), code,
               true);
    }
    m_tshGameInfo->showState(hasRow ? value(GameField::title).toString() : QString(),
                             known ? &state : nullptr);
    refreshBoundControls();
}

void GamesPage::refreshBoundControls()
{
    Table *table = m_model->table();
    if (m_shown->isAwaiting())
        return;
    const int row = m_shown->row();
    // Also empty when the table has no records or the proxy shows none, so the panel never shows a
    // row the list hides.
    const bool hasRow = table && row >= 0 && row < table->totalRowCount() && !table->isEmpty()
        && m_proxy->rowCount() > 0;
    m_sidePanel->showRow(hasRow ? table : nullptr, row);
    m_tshGameInfo->showCover(
        hasRow ? table->valueAt(row, table->fieldIndex(GameField::image)).toByteArray()
               : QByteArray());
}

void GamesPage::applyViewChoice()
{
    const bool table = m_filterBar->tableChoice()->isChecked();
    m_views->showTable(table);
    // The count is shown only in the table view.
    m_listFooter->setCountVisible(table);
}

void GamesPage::btnGameInfoClick()
{
    Table *table = m_model->table();
    // Uses the table's current row, not ShownGame's.
    const bool hasRow = table && !table->isEmpty() && table->currentRow() >= 0;
    m_tshGameInfo->showFacts(hasRow ? table : nullptr);
    QVector<PackageFile> files;
    if (hasRow) {
        const QString code = table->text(GameField::code);
        // A file belongs to the title when its titleId equals the row's code exactly.
        for (const PackageFile &f : std::as_const(m_packageFiles)) {
            if (f.titleId == code)
                files.append(f);
        }
    }
    m_tshGameInfo->showFiles(files);
    m_infoCode = hasRow ? table->text(GameField::code) : QString();
    // Rename is hidden while the info page is up; backClick shows it again and hides Clean up.
    m_btnCleanUpTitle->setVisible(hasRow && olderCopiesOf(files).files > 0);
    m_btnRename->hide();
    if (hasRow) {
        const int state = table->integer(GameField::state);
        // A check is asked for only when the state is neither Update nor NoUpdate and the title
        // was found without error.
        if (state != toInt(GameState::Update) && state != toInt(GameState::NoUpdate)
            && table->boolean(GameField::found) && !table->boolean(GameField::error))
            Q_EMIT syncGameRequested(table->text(GameField::code));
    }
    m_pages->setCurrentWidget(m_tshGameInfo);
    m_btnGameInfo->hide();
    m_btnLoad->hide();
    dsPs4DataChange();
}

void GamesPage::cmbFilterChange(int index)
{
    if (index < 0)
        return;
    m_filterBar->filter()->setCurrentIndex(index);
    const int value = m_filterBar->filterValue(index);
    // The findings choice is applied by the proxy's code set, not by the table. Index 0 turns
    // table filtering off, so its state filter string is set but not used; any other index except
    // the findings one filters the table by state.
    const bool withFindings = value == GameFilterBar::kWithFindings;
    m_proxy->setOnlyCodes(withFindings, withFindings ? codesWithFindings() : QSet<QString>());
    Table *table = m_model->table();
    if (table) {
        table->setFilter(QStringLiteral("state=%1").arg(value));
        table->setFiltered(index != 0 && !withFindings);
        // Filtering can hide the current row; a visible one is made current.
        keepShownRowCurrent();
    }
    // Check Update is enabled only when the table has records.
    m_btnSyncGame->setEnabled(table && table->recordCount() > 0);
}

void GamesPage::sbOpenPathGameClick()
{
    const QString path = m_tshGameInfo->localPath();
    if (!path.isEmpty())
        DesktopOpen::openFolder(path);
}

void GamesPage::updateFooter()
{
    m_listFooter->setCount(m_proxy->rowCount());
    const Table *table = m_model->table();
    // Said only when the table has rows and the proxy shows none; an empty table shows no label.
    const bool noMatch = table && table->totalRowCount() > 0 && m_proxy->rowCount() == 0;
    // The side panel is refreshed only when the label's visibility actually changes.
    if (noMatch != m_lblNoMatch->isVisible()) {
        m_lblNoMatch->setVisible(noMatch);
        refreshBoundControls(); // the side panel shows nothing the list hides
    }
    m_filterBar->exportButton()->setEnabled(m_proxy->rowCount() > 0);
}

void GamesPage::setProgressVisible(bool visible)
{
    m_listFooter->progress()->setBarVisible(visible);
}

void GamesPage::setProgressMaximum(int maximum)
{
    m_listFooter->progress()->setMaximum(maximum);
}

void GamesPage::setProgressPosition(int position)
{
    m_listFooter->progress()->setPosition(position);
}

void GamesPage::setCountText(const QString &text)
{
    m_listFooter->progress()->setText(text);
}

void GamesPage::resetFilter()
{
    m_filterBar->filter()->setCurrentIndex(0);
}

GameContextMenu *GamesPage::prepareContextMenu()
{
    // The menu is prepared with the table, the selected table rows and whether Game Info is
    // enabled.
    m_contextMenu->prepare(m_model->table(), m_views->selectedTableRows(),
                           m_btnGameInfo->isEnabled());
    return m_contextMenu;
}

GamesPage::~GamesPage()
{
    // Our children outlive this destructor; none of their last signals may
    // reach a member of a page that is already gone.
    if (Table *t = m_model->table())
        disconnect(t, nullptr, this, nullptr);
    disconnect(m_model, nullptr, this, nullptr);
    disconnect(m_proxy, nullptr, this, nullptr);
    disconnect(m_shown, nullptr, this, nullptr);
    disconnect(m_views->table()->horizontalHeader(), nullptr, this, nullptr);
}

void GamesPage::attach(Table *table)
{
    // This page's connections to the old table are cut before the model switches.
    if (Table *old = m_model->table())
        disconnect(old, nullptr, this, nullptr);
    m_model->setTable(table);
    // Model first, then ShownGame, then the footer and info page, which read both.
    m_shown->attach(table);
    updateFooter();
    dsPs4DataChange();
}

void GamesPage::detach()
{
    attach(nullptr);
}

Table *GamesPage::boundTable() const
{
    return m_model->table();
}

void GamesPage::showGameList()
{
    m_pages->setCurrentWidget(m_tshGameList);
}

bool GamesPage::isGameInfoShown() const
{
    return m_pages->currentWidget() == m_tshGameInfo;
}

void GamesPage::backClick()
{
    if (isGameInfoShown()) {
        showGameList();
        // Back in their order: Find Game, Check Update (never shown), Game Info.
        m_btnLoad->show();
        m_btnGameInfo->show();
        m_btnRename->show();
        m_btnCleanUpTitle->hide();
        return;
    }
    // From the list page Back leaves the page by emitting menuRequested.
    Q_EMIT menuRequested();
}

void GamesPage::downloadClick(const QModelIndex &index)
{
    Table *table = m_model->table();
    const int row = m_proxy->tableRow(index);
    if (!table || row < 0)
        return;
    // The current row is set first, so text() below reads the clicked row.
    table->setCurrentRow(row);
    DesktopOpen::openUrl(GameContextMenu::cataloguePage(table->text(GameField::code)));
}

void GamesPage::folderClick(const QModelIndex &index)
{
    Table *table = m_model->table();
    const int row = m_proxy->tableRow(index);
    if (!table || row < 0)
        return;
    table->setCurrentRow(row);
    const QString path = table->text(GameField::path);
    if (!path.isEmpty())
        DesktopOpen::openFolder(path);
}

void GamesPage::onCellClicked(const QModelIndex &index)
{
    // Only the two button columns react to a single click.
    if (index.column() == GameTableModel::ColDownload)
        downloadClick(index);
    else if (index.column() == GameTableModel::ColFolder)
        folderClick(index);
}

void GamesPage::onDoubleClicked(const QModelIndex &)
{
    // A double click acts as Game Info only while that button is enabled.
    if (m_btnGameInfo->isEnabled())
        btnGameInfoClick();
}

void GamesPage::setStopVisible(bool visible)
{
    m_btnStop->setVisible(visible);
    // Hiding Stop tells ShownGame the work has ended.
    if (!visible)
        m_shown->workEnded();
}

void GamesPage::setFindGameEnabled(bool on)
{
    m_btnLoad->setEnabled(on);
}

void GamesPage::setGameInfoEnabled(bool on)
{
    m_btnGameInfo->setEnabled(on);
}

void GamesPage::setCheckUpdateEnabled(bool on)
{
    m_btnSyncGame->setEnabled(on);
}

bool GamesPage::isFindGameEnabled() const
{
    return m_btnLoad->isEnabled();
}

bool GamesPage::isCheckUpdateEnabled() const
{
    return m_btnSyncGame->isEnabled();
}

void GamesPage::setLoading(bool on)
{
    m_pnlLoading->setVisible(on);
    // Raised so it stays above the scroll area.
    if (on)
        m_pnlLoading->raise();
}

bool GamesPage::canGoBack() const
{
    return m_btnBack->isVisible() && m_btnBack->isEnabled();
}

void GamesPage::setNotRecognised(const QStringList &files)
{
    m_listFooter->setNotRecognised(files);
}

QSet<QString> GamesPage::codesWithFindings() const
{
    QSet<QString> codes;
    // Title IDs with any finding bit set; repeated IDs collapse in the set.
    for (const PackageFile &f : m_packageFiles) {
        if (f.findings != 0)
            codes.insert(f.titleId);
    }
    return codes;
}

void GamesPage::setPackageFiles(const QVector<PackageFile> &files)
{
    m_packageFiles = files;
    m_model->setRowFindings(rowFindingsByTitle(files));
    // While the findings filter is chosen, the proxy's code set is rebuilt from the new files.
    if (m_filterBar->filterValue(m_filterBar->filter()->currentIndex())
        == GameFilterBar::kWithFindings)
        m_proxy->setOnlyCodes(true, codesWithFindings());
    const OlderCopies older = olderCopiesOf(files);
    setOlderCopies(older.files, older.bytes);
}

void GamesPage::setOlderCopies(int files, qint64 bytes)
{
    m_listFooter->setOlderCopies(files, bytes);
}

void GamesPage::placeLoadingPanel()
{
    // The panel covers the scroll area exactly; resizeEvent calls this again on each resize.
    m_pnlLoading->setGeometry(m_pagesScroll->geometry());
    m_pnlLoading->raise();
}

void GamesPage::setBanner(QWidget *banner)
{
    // The banner goes above the scrolling pages, at the top of the constructor's vertical layout.
    static_cast<QVBoxLayout *>(layout())->insertWidget(0, banner);
}

void GamesPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeLoadingPanel();
    fitSidePanel();
}

void GamesPage::fitSidePanel()
{
    // A narrow window gives the whole width to the list (its columns, toolbar
    // and footer); the panel comes back when the window is widened. Its
    // visibility never changes the page's width, so this cannot oscillate.
    const int list
        = qMax(m_splitter->widget(1)->minimumSizeHint().width(), m_views->neededTableWidth());
    // The panel's set minimum: its size hint differs while it is hidden.
    const int needed = list + m_sidePanel->minimumWidth() + m_splitter->handleWidth()
        + layout()->contentsMargins().left() + layout()->contentsMargins().right();
    // For example, a list needing 900, the panel's 170, a 6-pixel handle and margins of 10 and 10
    // need 1096, so a page 1090 wide hides the panel.
    const bool fits = width() >= needed;
    // Visibility is set only when it changes.
    if (m_sidePanel->isVisibleTo(m_splitter) != fits)
        m_sidePanel->setVisible(fits);
}

void GamesPage::onSearchEdited(const QString &text)
{
    m_proxy->setSearchText(text);
    // The search can hide the current row; a visible one is made current.
    keepShownRowCurrent();
}

void GamesPage::keepShownRowCurrent()
{
    // So Enter and "Game Info" act on a row the user sees.
    Table *table = m_model->table();
    // Nothing to do without a table, while it is being edited, when nothing is shown, or when the
    // current row is still shown.
    if (!table || table->isEditing() || m_proxy->rowCount() == 0
        || m_proxy->indexOfTableRow(table->currentRow(), GameTableModel::ColCode).isValid())
        return;
    // The first row in view order becomes current.
    table->setCurrentRow(m_proxy->tableRow(m_proxy->index(0, GameTableModel::ColCode)));
}

void GamesPage::showContextMenu(QAbstractItemView *view, const QPoint &pos)
{
    QPoint at = pos;
    // A position on no item, as when the menu key is pressed, falls back to the current item.
    if (!view->indexAt(at).isValid()) {
        // The menu key asks for the menu wherever the pointer is: show it at the current row.
        const QModelIndex current = view->currentIndex();
        // No menu when there is no current item or it is scrolled out of sight.
        if (!current.isValid() || !view->viewport()->rect().intersects(view->visualRect(current)))
            return;
        // The menu opens at the centre of the current item's visible part.
        at = view->visualRect(current).intersected(view->viewport()->rect()).center();
    }
    prepareContextMenu()->popup(view->viewport()->mapToGlobal(at));
}

void GamesPage::exportClick()
{
    // Exports the rows in view order, so the search, filter and sort apply to the saved rows.
    GameExport::saveRows(window(), m_model->table(), m_proxy->tableRows(), m_packageFiles);
}
