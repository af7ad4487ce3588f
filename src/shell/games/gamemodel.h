#pragma once

#include <QAbstractTableModel>
#include <QHash>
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
        FindingsRole, // int: the PackageFinding bits the title's row shows (rowFindingsByTitle)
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

    // The findings each title's row shows, by title ID (the titles of the last
    // walk); the title column and the card show them with an icon and a note.
    void setRowFindings(const QHash<QString, quint8> &findingsByCode);
    // The note that tells a row's findings, one sentence per finding; empty for none.
    static QString findingNote(int findings);

    int tableRow(const QModelIndex &index) const; // -1 when invalid
    QModelIndex indexOfTableRow(int tableRow, int column = ColCode) const;

private:
    void connectTable();
    void onRowChanged(int row);
    void onCoverReady(int row);
    quint8 findingsOf(int tableRow) const;

    QPointer<Table> m_table;
    QHash<QString, quint8> m_rowFindings;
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
