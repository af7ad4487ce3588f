#pragma once

#include "scan/packagefile.h"

#include <QSet>

#include <QWidget>

class GameContextMenu;
class GameFilterBar;
class GameInfoView;
class GameListFooter;
class GameProxyModel;
class GameSidePanel;
class GameTableModel;
class GameViews;
class QAbstractItemView;
class QFrame;
class QKeyEvent;
class QLabel;
class QModelIndex;
class QPushButton;
class QScrollArea;
class QSplitter;
class QStackedWidget;
class ShownGame;
class Table;

// The games page (tshPs4): the game list with the grid in its table and card
// views, the filter, the counters and the loading panel; the Game Info view of
// one title; and the bottom bar with "Find Game", "Check Update" (never shown)
// and "Game Info" on the left and "Back" on the right.
//
// The grid is bound to the game table through attach()/detach() (the window's
// data source dsPs4). The page asks for work it cannot do itself through
// signals: a sync of one title, leaving for the menu. Its parts live in their
// own classes: GameFilterBar (toolbar and filter), GameViews (table and
// cards), GameSidePanel, GameInfoView and RunProgress.
class GamesPage : public QWidget
{
    Q_OBJECT
public:
    explicit GamesPage(QWidget *parent = nullptr);
    ~GamesPage() override;

    // dsPs4: bind the grid and the data-bound texts to `table`, or show nothing.
    void attach(Table *table);
    void detach();
    Table *boundTable() const;

    // The banner at the top of the page, above the game list and Game Info.
    void setBanner(QWidget *banner);

    void showGameList(); // tshGameList
    bool isGameInfoShown() const;
    void applyViewChoice(); // table view when chGridView is checked, else the card view

    // Commands, as a click runs them.
    void btnGameInfoClick();
    void backClick();
    void cmbFilterChange(int index);
    void downloadClick(const QModelIndex &index);
    void folderClick(const QModelIndex &index);
    void sbOpenPathGameClick();
    // "Export…": the shown rows (after the filter and the search), in their
    // order, to a CSV file the user picks.
    void exportClick();

    // The right-click menu, prepared for the selected rows.
    GameContextMenu *prepareContextMenu();

    // The footer's "3 files not recognised", listing them in its tooltip.
    void setNotRecognised(const QStringList &files);
    // The package files of the last run: Game Info lists the title's, the
    // footer counts the older copies.
    void setPackageFiles(const QVector<PackageFile> &files);
    QSet<QString> codesWithFindings() const;
    // The footer's "7 older copies, 48.2 GB": duplicate and superseded files.
    void setOlderCopies(int files, qint64 bytes);

    // Called whenever the current row or its data changes (dsPs4 data change).
    void dsPs4DataChange();

    GameTableModel *model() const { return m_model; }
    GameProxyModel *proxy() const { return m_proxy; } // what the views show
    // The Stop button (and Esc) while a run or syncs are under way.
    void setStopVisible(bool visible);

    static QString emptyValueText(); // "----------------------------"

    // What the scan controller shows through the page.
    void setFindGameEnabled(bool on); // "Find Game"
    void setGameInfoEnabled(bool on); // "Game Info"
    void setCheckUpdateEnabled(bool on); // "Check Update"
    bool isFindGameEnabled() const;
    bool isCheckUpdateEnabled() const;
    void setLoading(bool on); // the loading panel over the list
    void setProgressVisible(bool visible);
    void setProgressMaximum(int maximum);
    void setProgressPosition(int position);
    void setCountText(const QString &text);
    void resetFilter(); // back to the first filter entry
    // "Back" is on screen and may be pressed (Game Info keeps it).
    bool canGoBack() const;

Q_SIGNALS:
    void findGameRequested(); // "Find Game"
    void checkUpdateRequested(); // "Check Update"
    void filterChosen(); // the user picked a filter entry
    void syncGameRequested(const QString &code); // SyncGame of one title
    void recheckRequested(const QString &code); // "Check this title now"
    void menuRequested(); // "Back" on the game list
    void stopRequested(); // "Stop" or Esc during a run
    // "Clean up…": the older copies of the library, or of one title (Game Info).
    void cleanUpRequested(const QString &code);
    void renameRequested(); // "Rename…"

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildGameList();
    void fitSidePanel();
    void onCellClicked(const QModelIndex &index);
    void onDoubleClicked(const QModelIndex &index);
    void refreshBoundControls();

    void updateFooter();
    void placeLoadingPanel();
    void onSearchEdited(const QString &text);
    void keepShownRowCurrent();
    bool searchKeyPress(QKeyEvent *event);
    bool viewKeyPress(QKeyEvent *event);
    void showContextMenu(QAbstractItemView *view, const QPoint &pos);

    GameTableModel *m_model = nullptr;
    GameProxyModel *m_proxy = nullptr;
    GameContextMenu *m_contextMenu = nullptr;
    QStackedWidget *m_pages = nullptr;
    QScrollArea *m_pagesScroll = nullptr;
    QSplitter *m_splitter = nullptr;
    QWidget *m_tshGameList = nullptr;
    GameInfoView *m_tshGameInfo = nullptr;
    GameSidePanel *m_sidePanel = nullptr;
    GameFilterBar *m_filterBar = nullptr;
    GameViews *m_views = nullptr;
    GameListFooter *m_listFooter = nullptr;
    ShownGame *m_shown = nullptr;
    QVector<PackageFile> m_packageFiles;
    QLabel *m_lblNoMatch = nullptr;
    QFrame *m_pnlLoading = nullptr;
    QPushButton *m_btnLoad = nullptr;
    QPushButton *m_btnSyncGame = nullptr;
    QPushButton *m_btnGameInfo = nullptr;
    QPushButton *m_btnBack = nullptr;
    QPushButton *m_btnStop = nullptr;
    QPushButton *m_btnRename = nullptr;
    QPushButton *m_btnCleanUpTitle = nullptr;
    QString m_infoCode; // the title Game Info shows
};
