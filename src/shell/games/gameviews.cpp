/*
 * A stacked widget that holds a table view and an icon-mode card view over the same proxy model.
 * Both share the table's selection model, so the current row and the selection carry over when
 * showTable switches between them. Table columns start at fixed minimum widths and widen to fit
 * their bold captions and their longest values; a font or style change queues the same fitting
 * again. Card sizes follow the card viewport: each resize runs fitCards, which picks the cover
 * height and a grid that fills the width. selectedTableRows turns the proxy selection into table
 * rows, and setCurrent moves the current row with or without scrolling.
 */
#include "shell/games/gameviews.h"

#include "shell/games/buttondelegate.h"
#include "shell/games/carddelegate.h"
#include "shell/games/gamemodel.h"
#include "shell/games/gameproxymodel.h"

#include <QEvent>
#include <QHeaderView>
#include <QListView>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>

#include <algorithm>

namespace {

// The narrowest each column may be; its caption (and for the title ID, its
// text) in the font and scale of the moment widens it.
const struct
{
    // Column index in GameTableModel.
    int column;
    // Minimum width in pixels, before the caption can widen it.
    int width;
} kColumnWidths[] = {
    {GameTableModel::ColCode, 80},      {GameTableModel::ColRegion, 50},
    {GameTableModel::ColCategory, 90},  {GameTableModel::ColLocalVersion, 70},
    {GameTableModel::ColLastPatch, 70}, {GameTableModel::ColState, 44},
    {GameTableModel::ColDownload, 34},  {GameTableModel::ColFolder, 34},
};
// Room beside a caption: the header's padding and border, and a little air.
constexpr int kCaptionRoom = 22;

// A Latin or Japanese title in a right-to-left window: elided at its own end
// and drawn as a left-to-right run, so the "…" stands where the text is cut
// rather than before its start.
class OwnDirectionDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // Only left-to-right text in a right-to-left layout is changed: it is elided here to the cell
    // width less 12 px, wrapped in a left-to-right isolate, and the view's own eliding is switched
    // off so the text is not cut twice.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // isRightToLeft looks at the text's first strong character, so Arabic or Hebrew titles
        // keep the default drawing.
        if (option->direction != Qt::RightToLeft || option->text.isRightToLeft())
            return;
        // qMax keeps a column narrower than 12 px from asking for a negative width.
        const int room = option->rect.width() - 12;
        const QString elided
            = option->fontMetrics.elidedText(option->text, Qt::ElideRight, qMax(0, room));
        option->text = QChar(0x2066) + elided + QChar(0x2069); // left-to-right isolate
        option->textElideMode = Qt::ElideNone;
    }
};

} // namespace

// The table gets the proxy first, and its selection model is the one both views end up using.
GameViews::GameViews(GameTableModel *model, GameProxyModel *proxy, QWidget *parent)
    : QStackedWidget(parent)
    , m_model(model)
    , m_proxy(proxy)
{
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
    // Found and Error stay in the model but get no column on screen.
    m_tableView->setColumnHidden(GameTableModel::ColFound, true);
    m_tableView->setColumnHidden(GameTableModel::ColError, true);
    m_tableView->setIconSize(QSize(16, 16));
    QHeaderView *header = m_tableView->horizontalHeader();
    header->setHighlightSections(false);
    // Qt's default is the font's widest glyph: an Arabic-script ligature made
    // every column of the Persian table 91 px, even the button columns.
    header->setMinimumSectionSize(24);
    header->setSectionResizeMode(QHeaderView::Interactive);
    // Title takes whatever width is left; the other columns can be dragged, except the three fixed
    // ones below.
    header->setSectionResizeMode(GameTableModel::ColTitle, QHeaderView::Stretch);
    for (int c : {GameTableModel::ColState, GameTableModel::ColDownload, GameTableModel::ColFolder})
        header->setSectionResizeMode(c, QHeaderView::Fixed);
    // Table order until a header is clicked; a third click gives it back.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    header->setSortIndicatorClearable(true);
    m_tableView->setSortingEnabled(true);
    // A click on a column the proxy cannot sort clears the indicator back to table order; column
    // -1 is that cleared state, so resetting it does not loop.
    connect(header, &QHeaderView::sortIndicatorChanged, this, [header](int column) {
        if (column >= 0 && !GameProxyModel::isSortable(column))
            header->setSortIndicator(-1, Qt::AscendingOrder);
    });
    auto *ownDirection = new OwnDirectionDelegate(m_tableView);
    // One delegate instance serves both columns and is owned by the table view.
    m_tableView->setItemDelegateForColumn(GameTableModel::ColTitle, ownDirection);
    m_tableView->setItemDelegateForColumn(GameTableModel::ColCategory, ownDirection);
    auto *buttons = new ButtonDelegate(m_tableView);
    m_tableView->setItemDelegateForColumn(GameTableModel::ColDownload, buttons);
    m_tableView->setItemDelegateForColumn(GameTableModel::ColFolder, buttons);

    m_cardView = new QListView;
    m_cardView->setObjectName(QStringLiteral("cxGrid1DBLayoutView1"));
    m_cardView->setModel(m_proxy);
    // Each card is drawn from the row's ColCode index; CardDelegate paints the whole card from it.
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
    m_cardView->verticalScrollBar()->setSingleStep(24);
    m_cardView->setItemDelegate(new CardDelegate(m_cardView));
    // Viewport resizes reach eventFilter, which runs fitCards. The card view's selection model is
    // replaced after setModel because setModel gives a view a fresh selection model of its own.
    m_cardView->viewport()->installEventFilter(this);
    // Both views share the current row.
    m_cardView->setSelectionModel(m_tableView->selectionModel());

    addWidget(m_tableView);
    addWidget(m_cardView);
    // Sets the first widths; later font or style changes run this again through changeEvent.
    fitColumnsToCaptions();
}

QAbstractItemView *GameViews::shown() const
{
    return currentWidget() == m_tableView ? static_cast<QAbstractItemView *>(m_tableView)
                                          : static_cast<QAbstractItemView *>(m_cardView);
}

void GameViews::showTable(bool table)
{
    setCurrentWidget(table ? static_cast<QWidget *>(m_tableView)
                           : static_cast<QWidget *>(m_cardView));
    // The shared selection model gives one current index; the card view shows only ColCode, so a
    // current cell at (5, ColTitle) is scrolled to as (5, ColCode).
    const QModelIndex current = m_tableView->selectionModel()->currentIndex();
    if (current.isValid()) {
        if (table)
            m_tableView->scrollTo(current);
        else
            m_cardView->scrollTo(m_proxy->index(current.row(), GameTableModel::ColCode));
    }
}

QVector<int> GameViews::selectedTableRows() const
{
    QItemSelectionModel *selection = m_tableView->selectionModel();
    QVector<int> proxyRows;
    // selectedIndexes gives one index per selected cell, so a row appears once per visible column;
    // contains keeps each row once.
    for (const QModelIndex &index : selection->selectedIndexes()) {
        if (!proxyRows.contains(index.row()))
            proxyRows.append(index.row());
    }
    // With no selection the current row counts alone; with neither, the result is empty.
    if (proxyRows.isEmpty() && selection->currentIndex().isValid())
        proxyRows.append(selection->currentIndex().row());
    // Sorting by proxy row keeps the result in the order the rows are shown.
    std::sort(proxyRows.begin(), proxyRows.end());
    QVector<int> rows;
    for (int r : std::as_const(proxyRows)) {
        // tableRow maps the proxy row to its row in the table; a negative result is skipped.
        const int row = m_proxy->tableRow(m_proxy->index(r, GameTableModel::ColCode));
        if (row >= 0)
            rows.append(row);
    }
    return rows;
}

void GameViews::changeEvent(QEvent *event)
{
    QStackedWidget::changeEvent(event);
    // After every widget has taken the new font or style.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        QMetaObject::invokeMethod(this, &GameViews::fitColumnsToCaptions, Qt::QueuedConnection);
}

void GameViews::fitColumnsToCaptions()
{
    // Each listed column gets the larger of its minimum and its caption width plus kCaptionRoom: a
    // caption 64 px wide in bold gives 86, which beats ColCode's 80.
    const QHeaderView *header = m_tableView->horizontalHeader();
    // Captions are bold; the sort arrow sits above them, so it takes no width.
    QFont bold = header->font();
    bold.setBold(true);
    const QFontMetrics caption(bold);
    for (const auto &w : kColumnWidths) {
        const QString text = m_model->headerData(w.column, Qt::Horizontal).toString();
        m_tableView->setColumnWidth(w.column,
                                    qMax(w.width, caption.horizontalAdvance(text) + kCaptionRoom));
    }
    // Room for the longest values: a title ID, a PS5 version in three parts.
    const struct
    {
        int column;
        QString longest;
    } values[] = {
        {GameTableModel::ColCode, QStringLiteral("CUSA00000")},
        {GameTableModel::ColLocalVersion, QStringLiteral("00.000.000")},
        {GameTableModel::ColLastPatch, QStringLiteral("00.000.000")},
    };
    for (const auto &v : values) {
        // Values are measured in the table's regular font plus 20 px, and this only ever widens a
        // column.
        const int needed = m_tableView->fontMetrics().horizontalAdvance(v.longest) + 20;
        if (m_tableView->columnWidth(v.column) < needed)
            m_tableView->setColumnWidth(v.column, needed);
    }
    // Rows are at least 28 px high, or the font height plus 10: a 22 px font gives 32.
    const int rowHeight = qMax(28, m_tableView->fontMetrics().height() + 10);
    m_tableView->verticalHeader()->setDefaultSectionSize(rowHeight);
}

void GameViews::setCurrent(const QModelIndex &index, bool scroll)
{
    QItemSelectionModel *selection = m_tableView->selectionModel();
    if (!index.isValid()) {
        selection->clear();
        return;
    }
    // A view scrolls to its new current row by itself; autoScroll covers that too.
    const bool tableScrolls = m_tableView->hasAutoScroll();
    const bool cardsScroll = m_cardView->hasAutoScroll();
    if (!scroll) {
        m_tableView->setAutoScroll(false);
        m_cardView->setAutoScroll(false);
    }
    // The whole row becomes the only selection, in both views at once through the shared model.
    selection->setCurrentIndex(index,
                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_tableView->setAutoScroll(tableScrolls);
    m_cardView->setAutoScroll(cardsScroll);
}

// The width the table needs: every visible column but Title, 150 px for Title, the frame on both
// sides and a vertical scroll bar.
int GameViews::neededTableWidth() const
{
    constexpr int kTitleRoom = 150;
    const QHeaderView *header = m_tableView->horizontalHeader();
    int width = kTitleRoom + 2 * m_tableView->frameWidth()
        + m_tableView->verticalScrollBar()->sizeHint().width();
    for (int c = 0; c < GameTableModel::ColumnCount; ++c) {
        if (c != GameTableModel::ColTitle && !header->isSectionHidden(c))
            width += header->sectionSize(c);
    }
    return width;
}

bool GameViews::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_cardView->viewport() && event->type() == QEvent::Resize)
        fitCards();
    return QStackedWidget::eventFilter(watched, event);
}

void GameViews::fitCards()
{
    // Nothing is fitted while the card view has a delegate other than CardDelegate.
    auto *delegate = qobject_cast<CardDelegate *>(m_cardView->itemDelegate());
    if (!delegate)
        return;
    const int spacing = m_cardView->spacing();
    const QFont font = m_cardView->font();
    // The cover height follows the viewport height without scroll bars, less the spacing above and
    // below a card.
    const int coverHeight = CardDelegate::coverHeightFor(
        font, m_cardView->maximumViewportSize().height() - 2 * spacing);
    const QSize card = CardDelegate::cardSize(font, coverHeight);
    // The width without the scroll bar, so that its coming and going does not
    // change the grid.
    const int width = m_cardView->maximumViewportSize().width()
        - m_cardView->verticalScrollBar()->sizeHint().width();
    // At least one column fits; the grid width shares the leftover among the columns: width 1000
    // with cards 200 wide and spacing 4 gives cells of 208, 4 columns and a grid 250 wide.
    const int columns = qMax(1, width / (card.width() + 2 * spacing));
    const QSize grid(qMax(card.width() + 2 * spacing, width / columns),
                     card.height() + 2 * spacing);
    // When cover height and grid already match, nothing is set, so a resize that changes neither
    // causes no new layout.
    if (delegate->coverHeight() == coverHeight && m_cardView->gridSize() == grid)
        return;
    delegate->setCoverHeight(coverHeight);
    m_cardView->setGridSize(grid);
}
