#pragma once

#include <QMenu>
#include <QPointer>
#include <QUrl>
#include <QVector>

class Table;

// The right-click menu of the grid's rows and cards. It acts on the rows it
// was prepared for (the selection, in view order): copying their title IDs,
// titles or whole rows, opening their folders and catalogue pages, and asking
// for a fresh check of each of them.
class GameContextMenu : public QMenu
{
    Q_OBJECT
public:
    // More folders or pages than this are not opened at once.
    static constexpr int maxOpenedAtOnce = 10;

    explicit GameContextMenu(QWidget *parent = nullptr);

    // `rows` are indexes into all rows of `table`; `canCheck` tells whether a
    // check may start now (no scan or check runs: "Game Info" is enabled).
    void prepare(Table *table, const QVector<int> &rows, bool canCheck);
    QVector<int> rows() const { return m_rows; }

    // The catalogue page of a title: the PS5 catalogue's for a PPSA title, else the PS4's.
    static QUrl cataloguePage(const QString &code);

    QAction *copyTitleIdAction() const { return m_copyTitleId; }
    QAction *copyTitleAction() const { return m_copyTitle; }
    QAction *openFolderAction() const { return m_openFolder; }
    QAction *openCatalogueAction() const { return m_openCatalogue; }
    QAction *checkNowAction() const { return m_checkNow; }
    QAction *copyRowsAction() const { return m_copyRows; }

Q_SIGNALS:
    // "Check this title now" on a row, whatever its state.
    void recheckRequested(const QString &code);

private:
    QStringList values(const QString &field) const;
    QStringList distinctValues(const QString &field) const;

    QPointer<Table> m_table;
    QVector<int> m_rows;
    QAction *m_copyTitleId;
    QAction *m_copyTitle;
    QAction *m_openFolder;
    QAction *m_openCatalogue;
    QAction *m_checkNow;
    QAction *m_copyRows;
};
