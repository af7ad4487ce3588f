/*
 * Presents GameTableModel to the views. filterAcceptsRow first narrows rows to an optional set of
 * title IDs, then to a folded search text matched against the title and code columns. lessThan
 * orders the state column by its number and the other sortable columns with a numeric,
 * case-insensitive collator, breaking ties by source row. Both filter setters call
 * invalidateFilter so the filter reruns, and dynamic sorting keeps the order as the source
 * changes. tableRow and indexOfTableRow translate through the source model to indexes of all table
 * rows.
 */
#include "shell/games/gameproxymodel.h"

#include "shell/games/gamemodel.h"

namespace {

// Lower case without accents, so "pokemon" finds "Pokémon" and "CUSA" finds "cusa".
QString folded(const QString &text)
{
    // Compatibility decomposition splits "é" into "e" and a non-spacing mark; the next line drops
    // the mark, and case folding then turns "Pokémon" into "pokemon".
    QString out = text.normalized(QString::NormalizationForm_KD);
    out.removeIf([](QChar c) { return c.category() == QChar::Mark_NonSpacing; });
    return out.toCaseFolded();
}

} // namespace

GameProxyModel::GameProxyModel(GameTableModel *source, QObject *parent)
    : QSortFilterProxyModel(parent)
    , m_source(source)
{
    // The C locale compares code points and knows no numbers; "Racing 9"
    // must still come before "Racing 10".
    if (QLocale().language() == QLocale::C)
        m_collator.setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    m_collator.setNumericMode(true);
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
    setDynamicSortFilter(true);
    setSourceModel(source);
}

void GameProxyModel::setSearchText(const QString &text)
{
    // Trimmed before folding, so " cusa " and "cusa" are the same search and the filter is not
    // rerun.
    const QString search = folded(text.trimmed());
    if (search == m_search)
        return;
    m_search = search;
    invalidateFilter();
}

bool GameProxyModel::isSortable(int column)
{
    switch (column) {
    case GameTableModel::ColCode:
    case GameTableModel::ColRegion:
    case GameTableModel::ColTitle:
    case GameTableModel::ColCategory:
    case GameTableModel::ColLocalVersion:
    case GameTableModel::ColLastPatch:
    case GameTableModel::ColState:
        return true;
    default:
        return false;
    }
}

void GameProxyModel::setOnlyCodes(bool only, const QSet<QString> &codes)
{
    m_onlyCodes = only;
    // The set is stored even when `only` is false, but it is consulted only while m_onlyCodes is
    // true.
    m_codes = codes;
    invalidateFilter();
}

bool GameProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    // The title ID must match exactly; only the search is folded.
    if (m_onlyCodes
        && !m_codes.contains(m_source->index(sourceRow, GameTableModel::ColCode).data().toString()))
        return false;
    if (m_search.isEmpty())
        return true;
    for (int column : {GameTableModel::ColTitle, GameTableModel::ColCode}) {
        const QString text = m_source->index(sourceRow, column).data().toString();
        // The row's text is folded on each filter pass; the search was folded once when it was
        // set.
        if (folded(text).contains(m_search))
            return true;
    }
    return false;
}

bool GameProxyModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    int order = 0;
    if (left.column() == GameTableModel::ColState) {
        // States sort by their number: states 3 and 1 give an order of 2, so the row in state 1
        // comes first.
        order = left.data(GameTableModel::StateRole).toInt()
            - right.data(GameTableModel::StateRole).toInt();
    } else if (isSortable(left.column())) {
        // Columns that are not sortable keep order 0 and fall through to the row tie-break.
        order = m_collator.compare(left.data().toString(), right.data().toString());
    }
    // Equal keys keep the table's order, also for rows that move as they change.
    return order != 0 ? order < 0 : left.row() < right.row();
}

int GameProxyModel::tableRow(const QModelIndex &index) const
{
    // Only indexes of this proxy are mapped; an index of another model gives -1.
    return index.isValid() && index.model() == this ? m_source->tableRow(mapToSource(index)) : -1;
}

QModelIndex GameProxyModel::indexOfTableRow(int tableRow, int column) const
{
    // An invalid source index, as for a hidden table row, maps to an invalid proxy index.
    return mapFromSource(m_source->indexOfTableRow(tableRow, column));
}

QVector<int> GameProxyModel::tableRows() const
{
    QVector<int> rows;
    rows.reserve(rowCount());
    // The row alone matters here; ColCode is only used to build an index.
    for (int r = 0; r < rowCount(); ++r)
        rows.append(tableRow(index(r, GameTableModel::ColCode)));
    return rows;
}
