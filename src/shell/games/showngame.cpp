#include "shell/games/showngame.h"

#include "foundation/gamefields.h"
#include "foundation/table.h"
#include "shell/games/gamemodel.h"
#include "shell/games/gameproxymodel.h"
#include "shell/games/gameviews.h"

#include <QItemSelectionModel>
#include <QTableView>

ShownGame::ShownGame(GameProxyModel *proxy, GameViews *views, QObject *parent)
    : QObject(parent)
    , m_proxy(proxy)
    , m_views(views)
{
    // Both views share one selection model.
    connect(m_views->table()->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &ShownGame::onViewCurrentChanged);
}

void ShownGame::attach(Table *table)
{
    if (m_table)
        disconnect(m_table, nullptr, this, nullptr);
    m_table = table;
    if (!table)
        return;
    connect(table, &Table::currentChanged, this, &ShownGame::onCurrentChanged);
    connect(table, &Table::rowChanged, this, &ShownGame::onRowChanged);
    connect(table, &Table::reset, this, &ShownGame::onReset);
    connect(table, &Table::rowAppended, this, &ShownGame::findAwaited);
    onCurrentChanged(table->currentRow());
}

void ShownGame::onCurrentChanged(int row)
{
    awaitIfEmptied();
    if (row < 0 && isAwaiting())
        return;
    // The same title again (its rows rebuilt, or back after a refill) stays
    // where the user scrolled.
    const bool sameTitle = row >= 0
        && (row == m_row
            || (isAwaiting()
                && m_table->valueAt(row, m_table->fieldIndex(GameField::code)) == m_awaitedCode));
    m_row = row;
    m_awaitedCode.clear();
    rememberCode();
    const QModelIndex index = m_proxy->indexOfTableRow(row, GameTableModel::ColCode);
    if (index.isValid() && m_views->table()->selectionModel()->currentIndex().row() != index.row())
        m_views->setCurrent(index, !sameTitle);
    Q_EMIT changed();
}

void ShownGame::onRowChanged(int row)
{
    if (row != m_row)
        return;
    rememberCode();
    Q_EMIT changed();
}

void ShownGame::onReset()
{
    awaitIfEmptied();
    Q_EMIT changed();
    findAwaited();
}

void ShownGame::onViewCurrentChanged(const QModelIndex &index)
{
    if (!m_table)
        return;
    if (m_table->keepsCurrent()) {
        // Not the user: rows left or entered the list under the library's work.
        QMetaObject::invokeMethod(this, &ShownGame::markShownRowInViews, Qt::QueuedConnection);
        return;
    }
    const int row = m_proxy->tableRow(index);
    if (row < 0 || m_table->isEditing() || row == m_table->currentRow())
        return;
    m_table->setCurrentRow(row); // onCurrentChanged follows
}

void ShownGame::rememberCode()
{
    m_code = m_table && m_row >= 0
        ? m_table->valueAt(m_row, m_table->fieldIndex(GameField::code)).toString()
        : QString();
}

void ShownGame::awaitIfEmptied()
{
    if (m_table && m_table->totalRowCount() == 0 && !m_code.isEmpty()) {
        m_awaitedCode = m_code;
        m_code.clear();
        m_row = -1;
    }
}

void ShownGame::findAwaited()
{
    if (!isAwaiting() || !m_table || m_table->isEditing())
        return;
    if (m_table->keepsCurrent()) {
        // The library is moving the current row for its own work: once it is done.
        QMetaObject::invokeMethod(this, &ShownGame::findAwaited, Qt::QueuedConnection);
        return;
    }
    (void)m_table->locate(GameField::code, m_awaitedCode); // found: onCurrentChanged shows it
}

void ShownGame::markShownRowInViews()
{
    // A filter the new state no longer matches: the views mark the shown title or none.
    const QModelIndex index = m_proxy->indexOfTableRow(m_row, GameTableModel::ColCode);
    if (index != m_views->table()->selectionModel()->currentIndex())
        m_views->setCurrent(index, false);
}

void ShownGame::workEnded()
{
    if (!isAwaiting())
        return;
    findAwaited();
    if (isAwaiting()) {
        m_awaitedCode.clear();
        Q_EMIT changed();
    }
}
