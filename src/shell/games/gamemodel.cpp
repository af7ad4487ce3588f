/*
 * Adapts a Table's visible rows to a Qt table model. setTable resolves each column's field name to
 * a field index once, keeping them in m_fieldOf and the other field members, then follows the
 * table's row signals so inserts and removes reach views as begin/end pairs and edits as
 * dataChanged. data() turns a view index into a table row through tableRow, then answers each role
 * from the resolved fields. Covers come from a CoverCache keyed by table row, which signals back
 * through onCoverReady. Findings per title ID, set by setRowFindings, drive the title column's
 * icon and tooltip.
 */
#include "shell/games/gamemodel.h"

#include "foundation/gamefields.h"
#include "foundation/gamestate.h"
#include "foundation/table.h"
#include "scan/packagefile.h"
#include "shell/games/covercache.h"
#include "shell/look/icons.h"
#include "shell/look/plaintooltip.h"
#include "shell/look/theme.h"

#include <QColor>
#include <QIcon>
#include <QStringList>

#include <algorithm>
#include <iterator>

namespace {

// Field name of each column, in Column order. The two button columns have no field, so setTable
// gives them -1 and their display value stays empty.
const QString *const kFieldOfColumn[GameTableModel::ColumnCount] = {
    &GameField::found,
    &GameField::error,
    &GameField::code,
    &GameField::region,
    &GameField::title,
    &GameField::category,
    &GameField::localVersion,
    &GameField::lastPatch,
    &GameField::state,
    nullptr,
    nullptr,
};

// Header captions in Column order, marked under the "GameTableModel" context so the tr() in
// headerData finds their translations; an empty caption leaves that column's header blank.
const char *const kCaptionOfColumn[GameTableModel::ColumnCount] = {
    "",
    "",
    QT_TRANSLATE_NOOP("GameTableModel", "Code"),
    QT_TRANSLATE_NOOP("GameTableModel", "Region"),
    QT_TRANSLATE_NOOP("GameTableModel", "Title"),
    QT_TRANSLATE_NOOP("GameTableModel", "Category"),
    QT_TRANSLATE_NOOP("GameTableModel", "My Version"),
    QT_TRANSLATE_NOOP("GameTableModel", "Last Version"),
    QT_TRANSLATE_NOOP("GameTableModel", "State"),
    "",
    "",
};

} // namespace

GameTableModel::GameTableModel(QObject *parent)
    : QAbstractTableModel(parent)
    , m_covers(new CoverCache(QSize(185, 174), this))
{
    // Every column starts unresolved; until setTable resolves them, the field lambda in data()
    // reads a negative index as no value.
    std::fill(std::begin(m_fieldOf), std::end(m_fieldOf), -1);
    // coverReady carries a table row, not a view row; onCoverReady maps it to the shown position.
    connect(m_covers, &CoverCache::coverReady, this, &GameTableModel::onCoverReady);
}

GameTableModel::~GameTableModel() = default;

void GameTableModel::setTable(Table *table)
{
    // Setting the same table again keeps the rows and the cover cache as they are.
    if (table == m_table)
        return;
    // The reset brackets the whole switch, so views drop every index before the field indexes and
    // the row count change.
    beginResetModel();
    // Only this model's connections to the old table are cut.
    if (m_table)
        disconnect(m_table, nullptr, this, nullptr);
    m_table = table;
    // Covers are cached by table row, and the new table's rows name other titles.
    m_covers->clear();
    if (m_table) {
        // Resolved once per table so data() reads values by index rather than by name.
        for (int c = 0; c < ColumnCount; ++c)
            m_fieldOf[c] = kFieldOfColumn[c] ? m_table->fieldIndex(*kFieldOfColumn[c]) : -1;
        m_stateField = m_table->fieldIndex(GameField::state);
        m_foundField = m_table->fieldIndex(GameField::found);
        m_errorField = m_table->fieldIndex(GameField::error);
        m_imageField = m_table->fieldIndex(GameField::image);
        m_pathField = m_table->fieldIndex(GameField::path);
        connectTable();
    }
    // The count is set inside the reset, so rowCount() already matches the new table when
    // endResetModel runs.
    m_rowCount = m_table ? m_table->visibleRowCount() : 0;
    endResetModel();
}

void GameTableModel::connectTable()
{
    Table *t = m_table;
    // Each insert and remove comes in two signals: the first opens the begin call at the visible
    // position, the second changes m_rowCount and closes it, so views see the old count until the
    // end call.
    connect(t, &Table::visibleRowAboutToBeInserted, this,
            [this](int pos) { beginInsertRows(QModelIndex(), pos, pos); });
    connect(t, &Table::visibleRowInserted, this, [this](int) {
        ++m_rowCount;
        endInsertRows();
    });
    connect(t, &Table::visibleRowAboutToBeRemoved, this,
            [this](int pos) { beginRemoveRows(QModelIndex(), pos, pos); });
    connect(t, &Table::visibleRowRemoved, this, [this](int) {
        --m_rowCount;
        endRemoveRows();
    });
    // A changed row repaints every column of it.
    connect(t, &Table::rowChanged, this, &GameTableModel::onRowChanged);
    connect(t, &Table::reset, this, [this]() {
        // Rows were replaced wholesale (emptied, re-filtered, loaded): row
        // indexes no longer name the same titles.
        beginResetModel();
        m_covers->clear();
        m_rowCount = m_table ? m_table->visibleRowCount() : 0;
        endResetModel();
    });
    // m_table is a QPointer and is already null here, so the count is set to 0 directly instead of
    // being asked from the table.
    connect(t, &QObject::destroyed, this, [this]() {
        beginResetModel();
        m_covers->clear();
        m_rowCount = 0;
        endResetModel();
    });
}

void GameTableModel::onRowChanged(int row)
{
    // indexOfTableRow is invalid for a row the filter hides, so hidden rows emit nothing.
    const QModelIndex first = indexOfTableRow(row, 0);
    if (first.isValid())
        Q_EMIT dataChanged(first, index(first.row(), ColumnCount - 1));
}

void GameTableModel::onCoverReady(int row)
{
    // Limited to CoverRole, so views re-read only the cover and not the row's other roles.
    const QModelIndex idx = indexOfTableRow(row, ColCode);
    if (idx.isValid())
        Q_EMIT dataChanged(idx, idx, {CoverRole});
}

int GameTableModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_table)
        return 0;
    return m_rowCount;
}

int GameTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

int GameTableModel::tableRow(const QModelIndex &index) const
{
    // Two bounds: m_rowCount is what views were told, while the table's own visible count can
    // already differ between a begin and an end. For example, if the table shows 4 rows while
    // views still know 5, view row 4 is refused instead of being asked from the table.
    if (!index.isValid() || !m_table || index.row() >= m_rowCount
        || index.row() >= m_table->visibleRowCount())
        return -1;
    // The result indexes all rows of the table, the form valueAt expects.
    return m_table->visibleRowToRow(index.row());
}

QModelIndex GameTableModel::indexOfTableRow(int tableRow, int column) const
{
    if (!m_table || tableRow < 0)
        return QModelIndex();
    // A negative visible position gives an invalid index.
    const int visible = m_table->rowToVisibleRow(tableRow);
    return visible < 0 ? QModelIndex() : index(visible, column);
}

QVariant GameTableModel::data(const QModelIndex &index, int role) const
{
    const int row = tableRow(index);
    if (row < 0)
        return QVariant();
    const int column = index.column();
    // A negative field index yields an empty value, so a column or field the table lacks shows
    // blank.
    auto field = [&](int f) { return f < 0 ? QVariant() : m_table->valueAt(row, f); };

    switch (role) {
    case Qt::DisplayRole:
        // These columns draw only icons.
        if (column == ColState || column == ColDownload || column == ColFolder)
            return QVariant();
        // A title the catalogue does not know has no latest version to show.
        if (column == ColLastPatch)
            return shownLastPatch(field(m_stateField).toInt(), field(m_fieldOf[column]).toString(),
                                  field(m_fieldOf[ColFound]).toBool());
        return field(m_fieldOf[column]);
    case Qt::DecorationRole:
        if (column == ColTitle)
            return findingsOf(row) ? Icons::slot(Icons::findingSlot) : QVariant();
        if (column == ColState)
            return Icons::forState(field(m_stateField).toInt());
        if (column == ColDownload)
            return Icons::slot(22);
        if (column == ColFolder)
            return Icons::slot(16);
        return QVariant();
    case Qt::ToolTipRole:
        if (column == ColState)
            return gameStateMeaning(field(m_stateField).toInt());
        if (column == ColDownload)
            return tr("Download");
        // The folder cell's tooltip is the row's path, as plain text.
        if (column == ColFolder)
            return plainToolTip(field(m_pathField).toString());
        if (column == ColTitle) {
            // The tooltip is the title alone, or the title followed by one note line per finding;
            // a row with both findings gets three lines.
            const QString note = findingNote(findingsOf(row));
            const QString title = field(m_fieldOf[ColTitle]).toString();
            return plainToolTip(note.isEmpty() ? title : title + QLatin1Char('\n') + note);
        }
        return QVariant();
    case Qt::TextAlignmentRole:
        // By enum order this covers ColState, ColDownload and ColFolder.
        if (column >= ColState)
            return int(Qt::AlignCenter);
        if (column == ColCode || column == ColRegion || column == ColLocalVersion
            || column == ColLastPatch)
            return int(Qt::AlignCenter);
        return int(Qt::AlignVCenter | Qt::AlignLeft);
    case Qt::BackgroundRole:
    case Qt::ForegroundRole: {
        // A row being looked up is neither known nor unknown yet.
        if (field(m_stateField).toInt() == toInt(GameState::Loading))
            return QVariant();
        // An invalid fill from the theme returns no value for either role, leaving the view's own
        // colors.
        const Theme::RowColors colors
            = Theme::rowColors(field(m_foundField).toBool(), field(m_errorField).toBool());
        if (!colors.fill.isValid())
            return QVariant();
        return role == Qt::BackgroundRole ? colors.fill : colors.text;
    }
    case CoverRole:
        // The cache is keyed by table row, which is why every reset and table switch clears it.
        return m_covers->cover(row, field(m_imageField).toByteArray());
    case StateRole:
        return field(m_stateField).toInt();
    case TableRowRole:
        // The index into all rows of the table, not the visible position.
        return row;
    case FoundRole:
        return field(m_foundField).toBool();
    case ErrorRole:
        return field(m_errorField).toBool();
    case FindingsRole:
        return int(findingsOf(row));
    default:
        return QVariant();
    }
}

quint8 GameTableModel::findingsOf(int tableRow) const
{
    // With no findings set, or no code field, every row gets 0 without a lookup; a title ID
    // missing from the hash also gives 0.
    if (m_rowFindings.isEmpty() || m_fieldOf[ColCode] < 0)
        return 0;
    return m_rowFindings.value(m_table->valueAt(tableRow, m_fieldOf[ColCode]).toString());
}

void GameTableModel::setRowFindings(const QHash<QString, quint8> &findingsByCode)
{
    // An unchanged hash emits nothing.
    if (findingsByCode == m_rowFindings)
        return;
    m_rowFindings = findingsByCode;
    // Findings affect only the title column's icon, tooltip and findings role, so only that column
    // is announced, from row 0 to the last row views know; with no rows nothing is sent.
    if (m_rowCount > 0)
        Q_EMIT dataChanged(index(0, ColTitle), index(m_rowCount - 1, ColTitle),
                           {Qt::DecorationRole, Qt::ToolTipRole, FindingsRole});
}

QString GameTableModel::findingNote(int findings)
{
    QStringList notes;
    // The bits are tested independently; with neither set the joined note is empty.
    if (findings & PackageFinding::Unreadable)
        notes << tr("Its package could not be read: what is shown comes from its file name");
    if (findings & PackageFinding::Incomplete)
        notes << tr("Its package is incomplete: a part is missing or short");
    return notes.join(QLatin1Char('\n'));
}

QVariant GameTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and sections outside the columns get no data.
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return QVariant();
    if (role == Qt::DisplayRole)
        return *kCaptionOfColumn[section] ? tr(kCaptionOfColumn[section]) : QString();
    return QVariant();
}

Qt::ItemFlags GameTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Every valid cell is enabled and selectable; none is editable.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}
