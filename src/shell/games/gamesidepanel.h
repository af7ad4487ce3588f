#pragma once

#include <QFrame>

class QLabel;
class Table;

// The game list's left panel: the current row's cover, title, title ID and region.
class GameSidePanel : public QFrame
{
    Q_OBJECT
public:
    explicit GameSidePanel(QWidget *parent = nullptr);

    // Row `row` of the table, or nothing when `table` is null.
    void showRow(const Table *table, int row);

private:
    QLabel *m_cover = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_code = nullptr;
    QLabel *m_region = nullptr;
};
