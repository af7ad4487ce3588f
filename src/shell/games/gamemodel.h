#pragma once

#include <QAbstractTableModel>
#include <QPointer>

#include "foundation/table.h"

class CoverCache;

// The game table as a Qt model: the visible (filtered) rows of cdsPs4, one
// column per column of the grid's table view. Follows the table's precise
// change signals, so a single post repaints a single row. Detaching the table
// (setTable(nullptr), as the scan run does) shows no rows.
class GameTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column {
        ColFound,
        ColError,
        ColCode,
        ColRegion,
        ColTitle,
        ColCategory,
        ColLocalVersion,
        ColLastPatch,
        ColState,
        ColDownload,
        ColFolder,
        ColumnCount
    };
    enum Role {
        CoverRole = Qt::UserRole + 1, // QPixmap for the card view, decoded lazily
        StateRole, // int
        TableRowRole, // index into all rows of the table
        FoundRole, // bool
        ErrorRole, // bool
    };

    explicit GameTableModel(QObject *parent = nullptr);
    ~GameTableModel() override;

    void setTable(Table *table);
    Table *table() const { return m_table; }
    CoverCache *covers() const { return m_covers; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    int tableRow(const QModelIndex &index) const; // -1 when invalid
    QModelIndex indexOfTableRow(int tableRow, int column = ColCode) const;

private:
    void connectTable();
    void onRowChanged(int row);
    void onCoverReady(int row);

    QPointer<Table> m_table;
    // The rows the views know of. Kept by the insert/remove pairs, so the
    // count changes exactly between begin and end whatever order the table
    // stores its rows in.
    int m_rowCount = 0;
    CoverCache *m_covers = nullptr;
    int m_fieldOf[ColumnCount];
    int m_stateField = -1;
    int m_foundField = -1;
    int m_errorField = -1;
    int m_imageField = -1;
    int m_pathField = -1;
};
