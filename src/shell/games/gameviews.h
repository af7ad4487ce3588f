#pragma once

#include <QStackedWidget>
#include <QVector>

class GameProxyModel;
class GameTableModel;
class QAbstractItemView;
class QListView;
class QTableView;

// The game list's two views over the same rows and the same selection: the
// table (cxGrid1DBTableView1) and the cards (cxGrid1DBLayoutView1).
class GameViews : public QStackedWidget
{
    Q_OBJECT
public:
    GameViews(GameTableModel *model, GameProxyModel *proxy, QWidget *parent = nullptr);

    QTableView *table() const { return m_tableView; }
    QListView *cards() const { return m_cardView; }
    QAbstractItemView *shown() const; // the view on screen
    // Shows the table or the cards, with the current row in sight.
    void showTable(bool table);
    // Makes `index` (of the proxy) the current and selected row of both views;
    // an invalid one leaves none. Without `scroll` the views stay where the
    // user scrolled them.
    void setCurrent(const QModelIndex &index, bool scroll);
    // The width the table needs to show every column with room for titles.
    int neededTableWidth() const;
    // The selected rows (or the current one) as rows of the game table, in shown order.
    QVector<int> selectedTableRows() const;

protected:
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fitColumnsToCaptions();
    // One row of cards shows whole in the view's height, and the cards share
    // its width evenly.
    void fitCards();

    GameTableModel *m_model = nullptr;
    GameProxyModel *m_proxy = nullptr;
    QTableView *m_tableView = nullptr;
    QListView *m_cardView = nullptr;
};
