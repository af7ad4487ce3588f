/*
 * Builds the games page and keeps it in step with an attached Table. A GameTableModel wraps the
 * table and a GameProxyModel filters, searches and sorts it for two views, a table and icon-mode
 * cards, which share one selection model. Current-row moves go both ways: a click in a view sets
 * the table's current row, and the table's currentChanged moves the views' selection.
 * dsPs4DataChange and refreshBoundControls then redraw the side panel, the Game Info page and the
 * covers. User actions leave as signals such as findGameRequested, syncGameRequested and
 * stopRequested, and the owner drives buttons, progress and the loading panel through the setters.
 */
#include "shell/gamespage.h"

#include "foundation/eventlog.h"
#include "foundation/gamefields.h"
#include "foundation/gamestate.h"
#include "foundation/table.h"
#include "platform/desktopopen.h"
#include "scan/gamecsv.h"
#include "shell/activityindicator.h"
#include "shell/buttondelegate.h"
#include "shell/carddelegate.h"
#include "shell/gamecontextmenu.h"
#include "shell/gamemodel.h"
#include "shell/gameproxymodel.h"
#include "shell/icons.h"
#include "shell/messagebox.h"
#include "shell/plaintooltip.h"
#include "shell/savefilepicker.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// One filter choice: its combo text, the state value stored as item data (-1 for All, which turns
// filtering off), and an Icons::slot index, or -1 for no icon.
struct FilterItem
{
    const char *text;
    int value;
    int icon;
};
const FilterItem kFilterItems[] = {
    {"All", -1, -1},
    {"Is Update", toInt(GameState::Update), 0},
    {"No Update", toInt(GameState::NoUpdate), 1},
    {"Not Found", toInt(GameState::NotFound), 4},
    {"Error", toInt(GameState::Warning), 2},
};

// The "caption" property lets the style sheet tell captions apart from the values beside them.
QLabel *captionLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setProperty("caption", true);
    return label;
}

QLabel *valueLabel(const char *name, QWidget *parent)
{
    // Every value label starts with the dashed placeholder, so an empty field still shows a line.
    auto *label = new QLabel(GamesPage::emptyValueText(), parent);
    label->setObjectName(QLatin1String(name));
    label->setProperty("value", true);
    // Values come from package names, the catalogue and the shared cache.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// The narrowest each column may be; its caption (and for the title ID, its
// text) in the font and scale of the moment widens it.
const struct
{
    int column;
    int width;
} kColumnWidths[] = {
    {GameTableModel::ColCode, 80},      {GameTableModel::ColRegion, 50},
    {GameTableModel::ColCategory, 90},  {GameTableModel::ColLocalVersion, 70},
    {GameTableModel::ColLastPatch, 70}, {GameTableModel::ColState, 44},
    {GameTableModel::ColDownload, 34},  {GameTableModel::ColFolder, 34},
};
// Room beside a caption: the header's padding and border, and a little air.
constexpr int kCaptionRoom = 22;

} // namespace

// The one placeholder for absent values; sbOpenPathGameClick compares against it so the
// placeholder is never opened as a folder.
QString GamesPage::emptyValueText()
{
    return QStringLiteral("----------------------------");
}

GamesPage::GamesPage(QWidget *parent)
    : QWidget(parent)
    , m_model(new GameTableModel(this))
    , m_proxy(new GameProxyModel(m_model, this))
    , m_contextMenu(new GameContextMenu(this))
{
    setObjectName(QStringLiteral("tshPs4"));

    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("pcGames"));
    // Both builders must run before the connects below, because they create m_cmbFilter,
    // m_tableView, m_cardView, m_sbOpenPathGame and m_btnExport.
    m_tshGameList = buildGameList();
    m_tshGameInfo = buildGameInfo();
    m_pages->addWidget(m_tshGameList);
    m_pages->addWidget(m_tshGameInfo);

    auto *bottomBar = new QFrame(this);
    bottomBar->setObjectName(QStringLiteral("bottomBar"));
    m_btnLoad = new QPushButton(QStringLiteral("Find Game"), bottomBar);
    m_btnLoad->setObjectName(QStringLiteral("btnLoad"));
    m_btnSyncGame = new QPushButton(QStringLiteral("Check Update"), bottomBar);
    m_btnSyncGame->setObjectName(QStringLiteral("btnSyncGame"));
    // Hidden but still connected, so the owner can enable it and cmbFilterChange can still set its
    // enabled state.
    m_btnSyncGame->setVisible(false); // its command runs by itself after a handed-over folder
    m_btnGameInfo = new QPushButton(QStringLiteral("Game Info"), bottomBar);
    m_btnGameInfo->setObjectName(QStringLiteral("btnGameInfo"));
    m_btnBack = new QPushButton(QStringLiteral("Back"), bottomBar);
    m_btnBack->setObjectName(QStringLiteral("btnBack"));
    for (QPushButton *b : {m_btnLoad, m_btnSyncGame, m_btnGameInfo, m_btnBack})
        b->setMinimumWidth(112);
    auto *bottom = new QHBoxLayout(bottomBar);
    bottom->setContentsMargins(8, 6, 8, 6);
    bottom->addWidget(m_btnLoad);
    bottom->addWidget(m_btnSyncGame);
    bottom->addWidget(m_btnGameInfo);
    m_btnStop = new QPushButton(QStringLiteral("Stop"), bottomBar);
    m_btnStop->setObjectName(QStringLiteral("btnStop"));
    m_btnStop->setToolTip(QStringLiteral("Stop checking (Esc): titles not checked yet are "
                                         "marked so"));
    m_btnStop->setMinimumWidth(112);
    // Hidden until the owner calls setStopVisible; keyPressEvent reads this visibility to decide
    // whether Esc stops a run.
    m_btnStop->hide();
    bottom->addWidget(m_btnStop);
    bottom->addStretch(1);
    bottom->addWidget(m_btnBack);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 8);
    layout->setSpacing(8);
    layout->addWidget(m_pages, 1);
    layout->addWidget(bottomBar);

    // The loading panel floats over the pages, centred, only during a scan run.
    m_pnlLoading = new QFrame(this);
    // The panel is a child of the page but is in no layout; placeLoadingPanel sets its geometry to
    // the pages' rectangle, and the filter on m_pages keeps it there.
    m_pnlLoading->setObjectName(QStringLiteral("pnlLoading"));
    auto *loadingText = new QLabel(QStringLiteral("Loading games, Please wait"), m_pnlLoading);
    loadingText->setObjectName(QStringLiteral("pnlLoadingText"));
    loadingText->setAlignment(Qt::AlignCenter);
    auto *loadingLayout = new QVBoxLayout(m_pnlLoading);
    loadingLayout->addWidget(loadingText);
    m_pnlLoading->hide();
    m_pages->installEventFilter(this);

    connect(m_btnGameInfo, &QPushButton::clicked, this, &GamesPage::btnGameInfoClick);
    connect(m_btnStop, &QPushButton::clicked, this, &GamesPage::stopRequested);

    connect(m_btnBack, &QPushButton::clicked, this, &GamesPage::backClick);
    // The same activation reaches two slots: cmbFilterChange applies the filter here, and
    // filterChosen lets the owner see the choice.
    connect(m_cmbFilter, qOverload<int>(&QComboBox::activated), this, &GamesPage::cmbFilterChange);
    connect(m_cmbFilter, qOverload<int>(&QComboBox::activated), this, &GamesPage::filterChosen);
    connect(m_btnLoad, &QPushButton::clicked, this, &GamesPage::findGameRequested);
    connect(m_btnSyncGame, &QPushButton::clicked, this, &GamesPage::checkUpdateRequested);
    connect(m_chGridView, &QCheckBox::clicked, this, &GamesPage::applyViewChoice);
    connect(m_tableView, &QTableView::clicked, this, &GamesPage::onCellClicked);
    connect(m_tableView, &QTableView::doubleClicked, this, &GamesPage::onDoubleClicked);
    connect(m_cardView, &QListView::doubleClicked, this, &GamesPage::onDoubleClicked);
    connect(m_sbOpenPathGame, &QToolButton::clicked, this, &GamesPage::sbOpenPathGameClick);
    for (QAbstractItemView *view : {static_cast<QAbstractItemView *>(m_tableView),
                                    static_cast<QAbstractItemView *>(m_cardView)}) {
        // After the card view adopts the table's selection model, both views return the same
        // object, so the slot runs twice per move; the second call finds the row already current
        // and returns.
        connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                &GamesPage::onCurrentChangedInView);
    }
    // The footer counts what the views show.
    connect(m_proxy, &QAbstractItemModel::modelReset, this, &GamesPage::updateFooter);
    connect(m_proxy, &QAbstractItemModel::rowsInserted, this, &GamesPage::updateFooter);
    connect(m_proxy, &QAbstractItemModel::rowsRemoved, this, &GamesPage::updateFooter);
    // layoutChanged covers sorting and re-filtering, which change the shown count without
    // inserting or removing rows.
    connect(m_proxy, &QAbstractItemModel::layoutChanged, this, &GamesPage::updateFooter);
    connect(m_contextMenu, &GameContextMenu::syncRequested, this, &GamesPage::syncGameRequested);
    connect(m_btnExport, &QPushButton::clicked, this, &GamesPage::exportClick);
    for (QAbstractItemView *view : {static_cast<QAbstractItemView *>(m_tableView),
                                    static_cast<QAbstractItemView *>(m_cardView)}) {
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(view, &QWidget::customContextMenuRequested, this,
                [this, view](const QPoint &pos) { showContextMenu(view, pos); });
        // Lets eventFilter take Enter, Copy and Esc before the view handles them.
        view->installEventFilter(this);
    }
    // The views and header exist only now, so the first fit and count run last.
    fitColumnsToCaptions();
    updateFooter();
}

GamesPage::~GamesPage()
{
    // Our children outlive this destructor; none of their last signals may
    // reach a member of a page that is already gone.
    if (Table *t = m_model->table())
        disconnect(t, nullptr, this, nullptr);
    // The destructor runs before QObject deletes the children, so any signal they send while being
    // torn down would otherwise reach this half-destroyed page.
    disconnect(m_model, nullptr, this, nullptr);
    disconnect(m_proxy, nullptr, this, nullptr);
    disconnect(m_tableView->selectionModel(), nullptr, this, nullptr);
    // The header's sectionResized and geometriesChanged are connected to updateFooter, which would
    // touch m_footer.
    disconnect(m_tableView->horizontalHeader(), nullptr, this, nullptr);
}

QWidget *GamesPage::buildGameList()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("tshGameList"));

    // Left panel: the current row's cover, title, code and region.
    auto *left = new QFrame;
    left->setObjectName(QStringLiteral("leftPanel"));
    // 170 keeps the 150 px cover plus the 10 px margins on each side whole when the splitter is
    // pulled left.
    left->setMinimumWidth(170);
    m_listCover = new QLabel(left);
    m_listCover->setObjectName(QStringLiteral("imgCover"));
    m_listCover->setAlignment(Qt::AlignCenter);
    m_listCover->setMinimumSize(150, 150);
    m_listTitle = new QLabel(left);
    m_listTitle->setObjectName(QStringLiteral("lblGameTitle"));
    // A catalogue title is text, never markup that could show local files.
    m_listTitle->setTextFormat(Qt::PlainText);
    m_listTitle->setWordWrap(true);
    m_listTitle->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_listCode = valueLabel("lblListCode", left);
    m_listRegion = valueLabel("lblListRegion", left);
    auto *facts = new QGridLayout;
    facts->addWidget(captionLabel(QStringLiteral("Title ID:"), left), 0, 0);
    facts->addWidget(m_listCode, 0, 1);
    facts->addWidget(captionLabel(QStringLiteral("Region :"), left), 1, 0);
    facts->addWidget(m_listRegion, 1, 1);
    facts->setColumnStretch(1, 1);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(10, 10, 10, 10);
    leftLayout->addWidget(m_listCover);
    leftLayout->addWidget(m_listTitle);
    leftLayout->addLayout(facts);
    leftLayout->addStretch(1);

    // Top bar above the grid.
    auto *topBar = new QFrame;
    topBar->setObjectName(QStringLiteral("topBar"));
    auto *filterLabel = new QLabel(QStringLiteral("Filter :  "), topBar);
    m_cmbFilter = new QComboBox(topBar);
    m_cmbFilter->setObjectName(QStringLiteral("cmbFilter"));
    m_cmbFilter->setMinimumWidth(140);
    // The item data holds the GameState value that cmbFilterChange puts into the table's filter.
    for (const FilterItem &item : kFilterItems)
        m_cmbFilter->addItem(item.icon < 0 ? QIcon() : Icons::slot(item.icon),
                             QLatin1String(item.text), item.value);
    m_pbCountThread = new QProgressBar(topBar);
    m_pbCountThread->setObjectName(QStringLiteral("pbCountThread"));
    m_pbCountThread->setRange(0, 0); // counters tell the progress; the bar says "working"
    m_pbCountThread->setTextVisible(false);
    m_pbCountThread->setFixedWidth(150);
    m_pnlCountThread = new QLabel(topBar);
    m_pnlCountThread->setObjectName(QStringLiteral("pnlCountThread"));
    // Room for "Checked 1234 of 3000 titles" from the start (the theme sets it
    // semi-bold, with 6 px each side): the count is read whole, and the window
    // does not widen when a run begins.
    QFont countFont = m_pnlCountThread->font();
    countFont.setWeight(QFont::DemiBold);
    m_pnlCountThread->setMinimumWidth(
        QFontMetrics(countFont).horizontalAdvance(QStringLiteral("Checked 9999 of 9999 titles"))
        + 12);
    m_chGridView = new QCheckBox(QStringLiteral("Game List"), topBar);
    m_chGridView->setObjectName(QStringLiteral("chGridView"));
    m_chGridView->setChecked(true);
    auto *top = new QHBoxLayout(topBar);
    top->setContentsMargins(8, 5, 8, 5);
    top->addWidget(filterLabel);
    top->addWidget(m_cmbFilter);
    top->addSpacing(10);
    top->addWidget(m_pbCountThread);
    top->addWidget(m_pnlCountThread);
    top->addStretch(1);
    top->addWidget(buildSearchBar(), 3);
    top->addWidget(m_chGridView);

    // The table view.
    m_tableView = new QTableView;
    m_tableView->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
    m_tableView->setModel(m_proxy);
    m_tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tableView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_tableView->setAlternatingRowColors(true);
    m_tableView->setShowGrid(false);
    m_tableView->setWordWrap(false);
    m_tableView->setMouseTracking(true);
    m_tableView->verticalHeader()->hide();
    m_tableView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_tableView->setColumnHidden(GameTableModel::ColFound, true);
    m_tableView->setColumnHidden(GameTableModel::ColError, true);
    m_tableView->setIconSize(QSize(16, 16));
    // Title stretches to take the spare width; the state, download and folder columns stay fixed
    // because they hold only an icon or a button.
    QHeaderView *header = m_tableView->horizontalHeader();
    header->setHighlightSections(false);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setSectionResizeMode(GameTableModel::ColTitle, QHeaderView::Stretch);
    for (int c : {GameTableModel::ColState, GameTableModel::ColDownload, GameTableModel::ColFolder})
        header->setSectionResizeMode(c, QHeaderView::Fixed);
    // Table order until a header is clicked; a third click gives it back.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    header->setSortIndicatorClearable(true);
    m_tableView->setSortingEnabled(true);
    // Columns the proxy cannot sort clear the indicator at once, so the view goes back to table
    // order instead of showing an arrow that does nothing.
    connect(header, &QHeaderView::sortIndicatorChanged, this, [header](int column) {
        if (column >= 0 && !GameProxyModel::isSortable(column))
            header->setSortIndicator(-1, Qt::AscendingOrder);
    });
    // One delegate serves both button columns; a click on them reaches onCellClicked, which tells
    // them apart by column.
    auto *buttons = new ButtonDelegate(m_tableView);
    m_tableView->setItemDelegateForColumn(GameTableModel::ColDownload, buttons);
    m_tableView->setItemDelegateForColumn(GameTableModel::ColFolder, buttons);

    // The card view over the same rows.
    m_cardView = new QListView;
    m_cardView->setObjectName(QStringLiteral("cxGrid1DBLayoutView1"));
    m_cardView->setModel(m_proxy);
    // A list view shows one column; ColCode gives each card a stable index per row, and
    // CardDelegate draws the card from it.
    m_cardView->setModelColumn(GameTableModel::ColCode);
    m_cardView->setViewMode(QListView::IconMode);
    m_cardView->setFlow(QListView::LeftToRight);
    m_cardView->setWrapping(true);
    m_cardView->setResizeMode(QListView::Adjust);
    m_cardView->setMovement(QListView::Static);
    m_cardView->setUniformItemSizes(true);
    m_cardView->setSpacing(4);
    m_cardView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_cardView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_cardView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_cardView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // With per-pixel scrolling a wheel or arrow step moves 24 px instead of a whole card row.
    m_cardView->verticalScrollBar()->setSingleStep(24);
    m_cardView->setItemDelegate(new CardDelegate(m_cardView));
    // Both views share the current row.
    m_cardView->setSelectionModel(m_tableView->selectionModel());

    // Page 0 is the table and page 1 the cards; applyViewChoice switches between them.
    m_views = new QStackedWidget;
    m_views->addWidget(m_tableView);
    m_views->addWidget(m_cardView);

    m_footer = new QLabel;
    m_footer->setObjectName(QStringLiteral("footerCount"));
    m_footer->setToolTip(QStringLiteral("Number of games"));
    connect(header, &QHeaderView::sectionResized, this, &GamesPage::updateFooter);
    // The footer count sits under the Code column, so its offset is recomputed whenever columns
    // move or resize.
    connect(header, &QHeaderView::geometriesChanged, this, &GamesPage::updateFooter);

    m_lblNotRecognised = new QLabel;
    m_lblNotRecognised->setObjectName(QStringLiteral("lblNotRecognised"));
    m_lblNotRecognised->hide();
    auto *footerLine = new QHBoxLayout;
    footerLine->addWidget(m_footer, 1);
    footerLine->addWidget(m_lblNotRecognised);

    auto *right = new QWidget;
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(6);
    rightLayout->addWidget(topBar);
    rightLayout->addWidget(m_views, 1);
    rightLayout->addLayout(footerLine);

    auto *splitter = new QSplitter(Qt::Horizontal);
    splitter->addWidget(left);
    splitter->addWidget(right);
    splitter->setStretchFactor(1, 1);
    // The initial split is 200 to 700 px; the stretch factor gives any extra window width to the
    // grid side.
    splitter->setSizes({200, 700});
    splitter->setChildrenCollapsible(false);

    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);
    return page;
}

QWidget *GamesPage::buildGameInfo()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("tshGameInfo"));

    m_infoCover = new QLabel;
    m_infoCover->setObjectName(QStringLiteral("imgGameInfoCover"));
    m_infoCover->setAlignment(Qt::AlignCenter);
    m_infoCover->setMinimumSize(320, 320);

    auto *infoPanel = new QFrame;
    infoPanel->setObjectName(QStringLiteral("infoPanel"));
    // The state area: at most one of the three is visible, each filling it.
    auto *stateArea = new QWidget(infoPanel);
    stateArea->setMinimumHeight(170);
    m_imgIsUpdate = new QLabel(stateArea);
    m_imgIsUpdate->setObjectName(QStringLiteral("imgIsUpdate"));
    m_imgIsUpdate->setPixmap(Icons::picture(QStringLiteral("uptodate"), QSize(160, 160)));
    m_imgIsUpdate->setToolTip(QStringLiteral("Up to date"));
    m_imgIsExpired = new QLabel(stateArea);
    m_imgIsExpired->setObjectName(QStringLiteral("imgIsExpired"));
    m_imgIsExpired->setPixmap(Icons::picture(QStringLiteral("expired"), QSize(160, 160)));
    m_imgIsExpired->setToolTip(QStringLiteral("A newer version is available"));
    m_aiGameInfo = new ActivityIndicator(stateArea);
    m_aiGameInfo->setObjectName(QStringLiteral("aiGameInfo"));
    auto *stateLayout = new QGridLayout(stateArea);
    for (QWidget *w :
         {static_cast<QWidget *>(m_imgIsUpdate), static_cast<QWidget *>(m_imgIsExpired),
          static_cast<QWidget *>(m_aiGameInfo)}) {
        // All three share cell (0,0) and start hidden; dsPs4DataChange shows the one that matches
        // the state.
        stateLayout->addWidget(w, 0, 0);
        w->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        w->hide();
    }
    m_imgIsUpdate->setAlignment(Qt::AlignCenter);
    m_imgIsExpired->setAlignment(Qt::AlignCenter);

    m_lblTitleID = valueLabel("lblTitleID", infoPanel);
    m_lblRegion = valueLabel("lblRegion", infoPanel);
    m_lblLocalVersion = valueLabel("lblLocalVersion", infoPanel);
    m_lblLastVersion = valueLabel("lblLastVersion", infoPanel);
    m_lblLocalPath = valueLabel("lblLocalPath", infoPanel);
    m_lblLocalPath->setWordWrap(true);
    m_sbOpenPathGame = new QToolButton(infoPanel);
    m_sbOpenPathGame->setObjectName(QStringLiteral("sbOpenPathGame"));
    m_sbOpenPathGame->setIcon(Icons::slot(16));
    m_sbOpenPathGame->setIconSize(QSize(20, 20));
    m_sbOpenPathGame->setCursor(Qt::PointingHandCursor);

    auto *rows = new QGridLayout;
    rows->setHorizontalSpacing(12);
    rows->setVerticalSpacing(10);
    const struct
    {
        const char *caption;
        QLabel *value;
    } facts[] = {
        {"Title ID:", m_lblTitleID},
        {"Region :", m_lblRegion},
        {"Local Version :", m_lblLocalVersion},
        {"Last Version :", m_lblLastVersion},
        {"Local Path :", m_lblLocalPath},
    };
    int r = 0;
    for (const auto &f : facts) {
        rows->addWidget(captionLabel(QLatin1String(f.caption), infoPanel), r, 0,
                        Qt::AlignLeft | Qt::AlignTop);
        rows->addWidget(f.value, r, 1);
        ++r;
    }
    // r is 5 after the loop, so the open button sits in column 2 of row 4, beside Local Path.
    rows->addWidget(m_sbOpenPathGame, r - 1, 2, Qt::AlignTop);
    rows->setColumnStretch(1, 1);

    m_lblInfoTitle = new QLabel(infoPanel);
    m_lblInfoTitle->setObjectName(QStringLiteral("lblGameInfoTitle"));
    m_lblInfoTitle->setWordWrap(true);
    QFont titleFont = m_lblInfoTitle->font();
    titleFont.setBold(true);
    // The title is 1.3 times the inherited size, so 9 pt becomes 11.7 pt.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    m_lblInfoTitle->setFont(titleFont);
    m_lblState = new QLabel(infoPanel);
    m_lblState->setObjectName(QStringLiteral("lblGameState"));
    m_lblState->setWordWrap(true);
    m_lblState->setAlignment(Qt::AlignCenter);

    auto *infoLayout = new QVBoxLayout(infoPanel);
    infoLayout->setContentsMargins(18, 14, 18, 14);
    infoLayout->addWidget(m_lblInfoTitle);
    infoLayout->addWidget(stateArea, 1);
    infoLayout->addWidget(m_lblState);
    infoLayout->addLayout(rows);
    infoLayout->addStretch(0);

    auto *layout = new QHBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(m_infoCover, 1);
    layout->addWidget(infoPanel, 1);
    return page;
}

void GamesPage::attach(Table *table)
{
    // Only the page's own connections to the old table are cut; the model drops its old table in
    // setTable.
    if (Table *old = m_model->table())
        disconnect(old, nullptr, this, nullptr);
    m_model->setTable(table);
    if (table) {
        connect(table, &Table::currentChanged, this, &GamesPage::onTableCurrentChanged);
        // A change to any other row cannot affect what the panels show, so only the current row
        // triggers a redraw.
        connect(table, &Table::rowChanged, this, [this](int row) {
            if (Table *t = m_model->table(); t && row == t->currentRow())
                dsPs4DataChange();
        });
        connect(table, &Table::reset, this, &GamesPage::dsPs4DataChange);
        // Brings the views' selection and the panels to the new table's current row right away,
        // without waiting for its first signal.
        onTableCurrentChanged(table->currentRow());
    }
    updateFooter();
    // Runs even when the table is null, so detaching clears the panels and covers.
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

void GamesPage::onCurrentChangedInView(const QModelIndex &index)
{
    Table *table = m_model->table();
    const int row = m_proxy->tableRow(index);
    // A negative row means the index does not map to a table row. While the table is editing, its
    // current row is left alone. Matching the current row ends the loop back from
    // onTableCurrentChanged.
    if (!table || row < 0 || table->isEditing() || row == table->currentRow())
        return;
    table->setCurrentRow(row);
}

void GamesPage::onTableCurrentChanged(int row)
{
    const QModelIndex index = m_proxy->indexOfTableRow(row, GameTableModel::ColCode);
    QItemSelectionModel *selection = m_tableView->selectionModel();
    // When the row is filtered out of the proxy the index is invalid and the views keep their
    // selection; ClearAndSelect with Rows also drops any earlier multi-row selection.
    if (index.isValid() && selection->currentIndex().row() != index.row()) {
        selection->setCurrentIndex(index,
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    dsPs4DataChange();
}

void GamesPage::dsPs4DataChange()
{
    Table *table = m_model->table();
    // Mid-edit values may be partial, so the panels keep what they show until the edit ends and a
    // later signal redraws them.
    if (table && table->isEditing())
        return;
    const bool hasRow = table && table->currentRow() >= 0;
    const QString code = hasRow ? table->text(GameField::code) : QString();
    // With no row the value is -1; if gameStateFromInt rejects it, known is false and every state
    // widget is hidden.
    const int value = hasRow ? table->integer(GameField::state) : -1;
    GameState state = GameState::Loading;
    const bool known = gameStateFromInt(value, &state);
    // An unknown state number on a real row is logged with the row's code, and the page shows no
    // state picture and no state text.
    if (hasRow && !known) {
        AddLog(QStringLiteral("TMyDataModule"), QStringLiteral("dsPs4DataChange.Error"), code,
               true);
    }
    m_imgIsUpdate->setVisible(known && state == GameState::Update);
    m_imgIsExpired->setVisible(known && state == GameState::NoUpdate);
    m_aiGameInfo->setVisible(known && state == GameState::Refresh);
    // The indicator animates only while it is shown, for the Refresh state.
    m_aiGameInfo->setAnimating(known && state == GameState::Refresh);
    m_lblInfoTitle->setText(hasRow ? table->text(GameField::title) : QString());
    m_lblState->setText(known ? gameStateMeaning(state) : QString());
    refreshBoundControls();
}

void GamesPage::refreshBoundControls()
{
    Table *table = m_model->table();
    // Both the current row and a non-empty table are required, so reading the fields below never
    // happens without a row.
    const bool hasRow = table && table->currentRow() >= 0 && !table->isEmpty();
    if (!hasRow) {
        m_listTitle->clear();
        m_listCode->setText(emptyValueText());
        m_listRegion->setText(emptyValueText());
        // The covers are drawn as squares of 180 px in the side panel and 320 px on Game Info.
        setCoverPicture(m_listCover, QByteArray(), 180);
        setCoverPicture(m_infoCover, QByteArray(), 320);
        return;
    }
    m_listTitle->setText(table->text(GameField::title));
    m_listCode->setText(table->text(GameField::code));
    m_listRegion->setText(table->text(GameField::region));
    const QByteArray cover = table->bytes(GameField::image);
    setCoverPicture(m_listCover, cover, 180);
    setCoverPicture(m_infoCover, cover, 320);
}

void GamesPage::setCoverPicture(QLabel *label, const QByteArray &bytes, int side)
{
    const QVariant shown = label->property("coverBytes");
    // QByteArray shares its data on copy, so the same pointer means the same cover the label
    // already shows. The skip also requires the pixmap's presence to match the bytes' presence; an
    // empty array always fails that test, because the fallback icon is a real pixmap, so it is
    // drawn again.
    if (shown.isValid() && shown.toByteArray().constData() == bytes.constData()
        && !label->pixmap().isNull() == !bytes.isEmpty())
        return;
    label->setProperty("coverBytes", bytes);
    const qreal ratio = devicePixelRatioF();
    QImage image = bytes.isEmpty() ? QImage() : QImage::fromData(bytes);
    if (image.isNull()) {
        // An empty or undecodable cover shows the app icon at half the side, for example 90 by 90
        // for the 180 px panel.
        label->setPixmap(Icons::picture(QStringLiteral("appicon"), QSize(side / 2, side / 2)));
        return;
    }
    // The image is scaled in device pixels and the pixmap is then tagged with the ratio: at ratio
    // 2 a 180 px side becomes a 360 px image that draws as 180 logical pixels, sharp on
    // high-density screens.
    image = image.scaled(QSize(side, side) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(ratio);
    label->setPixmap(pixmap);
}

void GamesPage::showGameList()
{
    m_pages->setCurrentWidget(m_tshGameList);
}

bool GamesPage::isGameInfoShown() const
{
    return m_pages->currentWidget() == m_tshGameInfo;
}

void GamesPage::applyViewChoice()
{
    m_views->setCurrentWidget(m_chGridView->isChecked() ? static_cast<QWidget *>(m_tableView)
                                                        : static_cast<QWidget *>(m_cardView));
    // The footer aligns to the table's Code column, so it has no place under the cards.
    m_footer->setVisible(m_chGridView->isChecked());
    const QModelIndex current = m_tableView->selectionModel()->currentIndex();
    if (current.isValid()) {
        if (m_chGridView->isChecked())
            m_tableView->scrollTo(current);
        else
            m_cardView->scrollTo(m_proxy->index(current.row(), GameTableModel::ColCode));
    }
}

void GamesPage::btnGameInfoClick()
{
    Table *table = m_model->table();
    const bool hasRow = table && !table->isEmpty() && table->currentRow() >= 0;
    // Without a row every field becomes an empty string rather than the dashed placeholder.
    auto text = [&](const QString &field) { return hasRow ? table->text(field) : QString(); };
    // The "Title ID:" row shows the title ID (code), as its caption says.
    m_lblTitleID->setText(text(GameField::code));
    m_lblRegion->setText(text(GameField::region));
    m_lblLocalVersion->setText(text(GameField::localVersion));
    m_lblLastVersion->setText(text(GameField::lastPatch));
    m_lblLocalPath->setText(text(GameField::path));
    m_lblLocalPath->setToolTip(plainToolTip(text(GameField::path)));
    m_sbOpenPathGame->setToolTip(plainToolTip(text(GameField::path)));
    if (hasRow) {
        const int state = table->integer(GameField::state);
        // A title that is found, error-free and not already settled as Update or NoUpdate gets a
        // check of its own as Game Info opens; the owner handles the request.
        if (state != toInt(GameState::Update) && state != toInt(GameState::NoUpdate)
            && table->boolean(GameField::found) && !table->boolean(GameField::error))
            Q_EMIT syncGameRequested(table->text(GameField::code));
    }
    m_pages->setCurrentWidget(m_tshGameInfo);
    // Hides the buttons that only make sense over the list; backClick shows them again.
    m_btnGameInfo->hide();
    m_btnLoad->hide();
    // Game Info's state picture and title are refreshed at once, because they are not redrawn
    // while the list is shown.
    dsPs4DataChange();
}

void GamesPage::backClick()
{
    if (isGameInfoShown()) {
        showGameList();
        // Back in their order: Find Game, Check Update (never shown), Game Info.
        m_btnLoad->show();
        m_btnGameInfo->show();
        return;
    }
    // Back from the list itself leaves the games page.
    Q_EMIT menuRequested();
}

void GamesPage::cmbFilterChange(int index)
{
    if (index < 0)
        return;
    // Keeps the combo on the chosen item when this is called directly with an index rather than
    // from a user's pick.
    m_cmbFilter->setCurrentIndex(index);
    const int value = m_cmbFilter->itemData(index).toInt();
    Table *table = m_model->table();
    if (table) {
        // For All the value is -1 and "state=-1" is set, but setFiltered(false) turns filtering
        // off, so every row shows.
        table->setFilter(QStringLiteral("state=%1").arg(value));
        table->setFiltered(index != 0);
        keepShownRowCurrent();
    }
    // Check Update is usable only while the filtered table still has records.
    m_btnSyncGame->setEnabled(table && table->recordCount() > 0);
}

void GamesPage::downloadClick(const QModelIndex &index)
{
    Table *table = m_model->table();
    const int row = m_proxy->tableRow(index);
    if (!table || row < 0)
        return;
    // The clicked row becomes current first, so the panels and the later signals agree with the
    // button the user pressed.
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
    // A row with no path opens nothing.
    if (!path.isEmpty())
        DesktopOpen::openFolder(path);
}

void GamesPage::sbOpenPathGameClick()
{
    // Reads the label rather than the table, so it opens the path that Game Info is showing.
    const QString path = m_lblLocalPath->text();
    if (!path.isEmpty() && path != emptyValueText())
        DesktopOpen::openFolder(path);
}

void GamesPage::onCellClicked(const QModelIndex &index)
{
    if (index.column() == GameTableModel::ColDownload)
        downloadClick(index);
    else if (index.column() == GameTableModel::ColFolder)
        folderClick(index);
}

void GamesPage::onDoubleClicked(const QModelIndex &)
{
    // Double-click does nothing while the owner keeps Game Info disabled, for example during a
    // run.
    if (m_btnGameInfo->isEnabled())
        btnGameInfoClick();
}

void GamesPage::updateFooter()
{
    m_footer->setText(QString::number(m_proxy->rowCount()));
    m_btnExport->setEnabled(m_proxy->rowCount() > 0);
    // Under the "Code" column.
    const int x = m_tableView->columnViewportPosition(GameTableModel::ColCode);
    // columnViewportPosition is -1 for a hidden column and negative when the column is scrolled
    // off to the left, so it is clamped at 0. With the column at x 0 and a 1 px frame, the left
    // margin is 7.
    m_footer->setContentsMargins(qMax(0, x) + m_tableView->frameWidth() + 6, 0, 0, 0);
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

void GamesPage::setStopVisible(bool visible)
{
    m_btnStop->setVisible(visible);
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
    if (on)
        m_pnlLoading->raise();
}

void GamesPage::setProgressVisible(bool visible)
{
    m_pbCountThread->setVisible(visible);
}

void GamesPage::setProgressMaximum(int maximum)
{
    // A negative maximum is clamped to 0, and a 0 to 0 range shows the bar as busy rather than as
    // a fraction.
    m_pbCountThread->setRange(0, qMax(0, maximum));
}

void GamesPage::setProgressPosition(int position)
{
    m_pbCountThread->setValue(position);
}

void GamesPage::setCountText(const QString &text)
{
    m_pnlCountThread->setText(text);
}

void GamesPage::resetFilter()
{
    m_cmbFilter->setCurrentIndex(0);
}

bool GamesPage::canGoBack() const
{
    return m_btnBack->isVisible() && m_btnBack->isEnabled();
}

void GamesPage::setNotRecognised(const QStringList &files)
{
    // The tooltip lists at most 40 names: 45 files give 40 lines plus "… and 5 more".
    constexpr int kListed = 40;
    m_lblNotRecognised->setVisible(!files.isEmpty());
    // The text is set even for an empty list, but the label is hidden then.
    m_lblNotRecognised->setText(files.size() == 1
                                    ? QStringLiteral("1 file not recognised")
                                    : QStringLiteral("%1 files not recognised").arg(files.size()));
    QStringList lines = files.mid(0, kListed);
    if (files.size() > kListed)
        lines.append(QStringLiteral("… and %1 more").arg(files.size() - kListed));
    m_lblNotRecognised->setToolTip(
        files.isEmpty() ? QString()
                        : QStringLiteral("No PS4/PS5 title ID (CUSA or PPSA and five digits) in "
                                         "the names of:\n")
                + lines.join(QLatin1Char('\n')));
}

void GamesPage::placeLoadingPanel()
{
    // m_pages is laid out in this widget's coordinates, the same ones the panel uses as a child of
    // this widget, so the geometry can be copied as it is.
    m_pnlLoading->setGeometry(m_pages->geometry());
    m_pnlLoading->raise();
}

void GamesPage::setBanner(QWidget *banner)
{
    // Assumes the layout is still the QVBoxLayout built in the constructor; index 0 puts the
    // banner above the pages.
    static_cast<QVBoxLayout *>(layout())->insertWidget(0, banner);
}

void GamesPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeLoadingPanel();
}

bool GamesPage::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // A handled key is swallowed here so the line edit or view never sees it; anything else
        // goes on to the watched object.
        if (watched == m_edtSearch && searchKeyPress(key))
            return true;
        if ((watched == m_tableView || watched == m_cardView) && viewKeyPress(key))
            return true;
    }
    if (watched == m_pages && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        placeLoadingPanel();
    return QWidget::eventFilter(watched, event);
}

void GamesPage::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // After every widget has taken the new font or style.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        QMetaObject::invokeMethod(this, &GamesPage::fitColumnsToCaptions, Qt::QueuedConnection);
}

void GamesPage::fitColumnsToCaptions()
{
    const QHeaderView *header = m_tableView->horizontalHeader();
    // Captions are bold; the sort arrow sits above them, so it takes no width.
    QFont bold = header->font();
    bold.setBold(true);
    const QFontMetrics caption(bold);
    for (const auto &w : kColumnWidths) {
        const QString text = m_model->headerData(w.column, Qt::Horizontal).toString();
        // A column never drops below its table width and widens to its bold caption plus 22 px; a
        // caption 60 px wide gives 82.
        m_tableView->setColumnWidth(w.column,
                                    qMax(w.width, caption.horizontalAdvance(text) + kCaptionRoom));
    }
    // The code column must also fit a full title ID in the body font with 20 px to spare, which
    // can exceed the caption's need.
    const int code = m_tableView->fontMetrics().horizontalAdvance(QStringLiteral("CUSA00000")) + 20;
    if (m_tableView->columnWidth(GameTableModel::ColCode) < code)
        m_tableView->setColumnWidth(GameTableModel::ColCode, code);
    // Rows are at least 28 px; a 20 px font line gives 30.
    const int rowHeight = qMax(28, m_tableView->fontMetrics().height() + 10);
    m_tableView->verticalHeader()->setDefaultSectionSize(rowHeight);
}

QWidget *GamesPage::buildSearchBar()
{
    auto *bar = new QWidget;
    m_edtSearch = new QLineEdit(bar);
    m_edtSearch->setObjectName(QStringLiteral("edtSearch"));
    m_edtSearch->setPlaceholderText(QStringLiteral("Search title or title ID"));
    m_edtSearch->setToolTip(QStringLiteral("Search title or title ID (Ctrl+F); Esc clears"));
    m_edtSearch->setClearButtonEnabled(true);
    m_edtSearch->setMinimumWidth(140);
    m_edtSearch->installEventFilter(this);
    connect(m_edtSearch, &QLineEdit::textChanged, this, &GamesPage::onSearchEdited);
    // Active while the games page is shown, wherever the focus is in the window.
    auto *find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, [this]() {
        m_edtSearch->setFocus(Qt::ShortcutFocusReason);
        // Selecting the text lets a fresh search replace the old one as the user types.
        m_edtSearch->selectAll();
    });

    m_btnExport = new QPushButton(QStringLiteral("Export…"), bar);
    m_btnExport->setObjectName(QStringLiteral("btnExport"));
    m_btnExport->setToolTip(QStringLiteral("Save the games shown to a CSV file"));

    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 6, 0);
    layout->setSpacing(6);
    layout->addWidget(m_edtSearch, 1);
    layout->addWidget(m_btnExport);
    return bar;
}

void GamesPage::onSearchEdited(const QString &text)
{
    m_proxy->setSearchText(text);
    // The proxy has re-filtered by now, so a current row that the search hid can be moved to a
    // visible one.
    keepShownRowCurrent();
}

void GamesPage::keepShownRowCurrent()
{
    // So Enter and "Game Info" act on a row the user sees.
    Table *table = m_model->table();
    if (!table || table->isEditing() || m_proxy->rowCount() == 0
        || m_proxy->indexOfTableRow(table->currentRow(), GameTableModel::ColCode).isValid())
        return;
    // Example: when a search hides the current row and the proxy still shows rows, the table row
    // behind the first shown row becomes current. With nothing shown, or while editing, the
    // current row stays where it is.
    table->setCurrentRow(m_proxy->tableRow(m_proxy->index(0, GameTableModel::ColCode)));
}

bool GamesPage::searchKeyPress(QKeyEvent *event)
{
    // Keys go to the view that is on screen, chosen by the Game List box.
    QAbstractItemView *view = m_chGridView->isChecked()
        ? static_cast<QAbstractItemView *>(m_tableView)
        : static_cast<QAbstractItemView *>(m_cardView);
    switch (event->key()) {
    case Qt::Key_Escape:
        // The first Esc clears the search and a second one moves to the list.
        if (m_edtSearch->text().isEmpty())
            view->setFocus(Qt::OtherFocusReason);
        else
            m_edtSearch->clear();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Down:
        view->setFocus(Qt::OtherFocusReason);
        return true;
    default:
        return false;
    }
}

bool GamesPage::viewKeyPress(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (m_btnGameInfo->isEnabled())
            btnGameInfoClick();
        // Enter is consumed even when Game Info is disabled, so the view does not treat it as an
        // activation.
        return true;
    }
    if (event->matches(QKeySequence::Copy)) {
        // The menu is prepared with the current selection first, so the copy uses the rows the
        // user selected.
        prepareContextMenu()->copyTitleIdAction()->trigger();
        return true;
    }
    if (event->key() == Qt::Key_Escape && !m_edtSearch->text().isEmpty()) {
        m_edtSearch->clear();
        return true;
    }
    return false;
}

QVector<int> GamesPage::selectedTableRows() const
{
    QItemSelectionModel *selection = m_tableView->selectionModel();
    QVector<int> proxyRows;
    // With whole-row selection there is one index per shown column, so rows are collected once
    // each; two selected rows across 8 columns give 16 indexes and 2 rows.
    for (const QModelIndex &index : selection->selectedIndexes()) {
        if (!proxyRows.contains(index.row()))
            proxyRows.append(index.row());
    }
    // With nothing selected the current row stands in, so actions still have a row to work on.
    if (proxyRows.isEmpty() && selection->currentIndex().isValid())
        proxyRows.append(selection->currentIndex().row());
    // Sorting by proxy row gives the order on screen; for example proxy rows 5 and 2 become 2 and
    // 5, then map to their table rows, and any row that maps to -1 is dropped.
    std::sort(proxyRows.begin(), proxyRows.end());
    QVector<int> rows;
    for (int r : std::as_const(proxyRows)) {
        const int row = m_proxy->tableRow(m_proxy->index(r, GameTableModel::ColCode));
        if (row >= 0)
            rows.append(row);
    }
    return rows;
}

GameContextMenu *GamesPage::prepareContextMenu()
{
    // The menu is rebuilt for each use from the table, the chosen rows and whether Game Info may
    // open.
    m_contextMenu->prepare(m_model->table(), selectedTableRows(), m_btnGameInfo->isEnabled());
    return m_contextMenu;
}

void GamesPage::showContextMenu(QAbstractItemView *view, const QPoint &pos)
{
    QPoint at = pos;
    if (!view->indexAt(at).isValid()) {
        // The menu key asks for the menu wherever the pointer is: show it at the current row.
        const QModelIndex current = view->currentIndex();
        // No menu opens when there is no current row, or when it is scrolled out of sight.
        if (!current.isValid() || !view->viewport()->rect().intersects(view->visualRect(current)))
            return;
        // The menu opens at the centre of the visible part of the current row.
        at = view->visualRect(current).intersected(view->viewport()->rect()).center();
    }
    prepareContextMenu()->popup(view->viewport()->mapToGlobal(at));
}

void GamesPage::exportClick()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Falls back to the home folder when the system reports no Documents folder.
    const QString suggested = QDir(documents.isEmpty() ? QDir::homePath() : documents)
                                  .filePath(QStringLiteral("varnock-games.csv"));
    QString path = SaveFilePicker::pick(window(), suggested, QStringLiteral("CSV files (*.csv)"));
    if (path.isEmpty())
        return;
    // A name with no suffix gets ".csv", so "games" becomes "games.csv", while "games.txt" is kept
    // as typed.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".csv");
    Table *table = m_model->table();
    const QByteArray csv
        = table ? GameCsv::toCsv(*table, m_proxy->tableRows(), true) : QByteArray();
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed or
    // short write leaves any earlier file as it was.
    if (!table || !file.open(QIODevice::WriteOnly) || file.write(csv) != csv.size()
        || !file.commit()) {
        MessageBox::error(window(),
                          QStringLiteral("Could not save %1: %2")
                              .arg(QDir::toNativeSeparators(path),
                                   table ? file.errorString() : QStringLiteral("no games")));
    }
}
