#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class GameProxyModel;
class GameViews;
class QModelIndex;
class Table;

// Which row of the game table the games page shows: the views' current row,
// the side panel and Game Info. It is the table's current row as it last
// moved for the user. The library edits rows with the current row kept where
// it is (Table::KeepCurrent), so a run never moves what is shown; a title
// whose rows a new scan empties stays shown and is selected again when its
// row comes back.
class ShownGame : public QObject
{
    Q_OBJECT
public:
    ShownGame(GameProxyModel *proxy, GameViews *views, QObject *parent = nullptr);

    void attach(Table *table); // null: nothing shown
    int row() const { return m_row; } // -1 for none
    // A new scan emptied the rows: the title stays shown until its row is back.
    bool isAwaiting() const { return !m_awaitedCode.isEmpty(); }
    // The library's work is over: a title that did not come back is dropped.
    void workEnded();

Q_SIGNALS:
    void changed(); // another row is shown, or the shown row's values changed

private:
    void onCurrentChanged(int row);
    void onRowChanged(int row);
    void onReset();
    void onViewCurrentChanged(const QModelIndex &index);
    void rememberCode();
    void awaitIfEmptied();
    void findAwaited();
    void markShownRowInViews();

    GameProxyModel *m_proxy = nullptr;
    GameViews *m_views = nullptr;
    QPointer<Table> m_table;
    int m_row = -1;
    QString m_code;
    QString m_awaitedCode;
};
