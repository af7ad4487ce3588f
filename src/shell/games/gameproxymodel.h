#pragma once

#include <QCollator>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QVector>

class GameTableModel;

// What the grid's views show of the game model: its rows (the table's filter
// already applied) narrowed by the search text and sorted by the column the
// user chose. Unsorted (sortColumn() -1) it keeps the table's order. Sorting
// stays on while rows are added and change, so a filling table keeps the
// chosen order.
class GameProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit GameProxyModel(GameTableModel *source, QObject *parent = nullptr);

    GameTableModel *gameModel() const { return m_source; }

    // Rows whose title or title ID holds `text`, without regard to case or
    // accents; an empty text shows every row.
    void setSearchText(const QString &text);
    QString searchText() const { return m_search; }

    // Only the rows of these title IDs (the titles whose files have
    // findings), or every row while `only` is false.
    void setOnlyCodes(bool only, const QSet<QString> &codes = {});

    // Columns that can be sorted by (not the hidden ones, not the buttons).
    static bool isSortable(int column);

    // Between view rows and rows of the table (indexes into all rows).
    int tableRow(const QModelIndex &index) const; // -1 when invalid
    QModelIndex indexOfTableRow(int tableRow, int column) const; // invalid when not shown
    QVector<int> tableRows() const; // every shown row, in view order

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    GameTableModel *m_source;
    QString m_search; // folded
    bool m_onlyCodes = false;
    QSet<QString> m_codes;
    QCollator m_collator;
};
