#pragma once

#include "scan/packagefile.h"

#include <QVector>

class QTreeWidget;

#include "foundation/gamestate.h"

#include <QWidget>

class ActivityIndicator;
class QLabel;
class QToolButton;
class Table;

// Game Info (tshGameInfo): one title's cover, name, state picture and meaning,
// and its facts (title ID, region, versions, local path with a button that
// opens its folder).
class GameInfoView : public QWidget
{
    Q_OBJECT
public:
    explicit GameInfoView(QWidget *parent = nullptr);

    // The facts of the table's current row, or empty ones when `table` is null.
    void showFacts(const Table *table);
    // The title and the state area; `state` is null for a row with no known state.
    void showState(const QString &title, const GameState *state);
    void showCover(const QByteArray &bytes);
    // The title's package files: name, kind, version, size, findings.
    // The title's package files; "Location" then names each of their folders.
    void showFiles(const QVector<PackageFile> &files);
    QString localPath() const; // empty until a row is shown

    // The page's scroll area would size it by the preferred height of its
    // wrapped texts and lists; it takes the height it is given instead, down
    // to its minimum, and the file list gives way first.
    bool hasHeightForWidth() const override { return false; }

Q_SIGNALS:
    void openFolderRequested(); // the button beside the local path

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int coverSide() const;

    QTreeWidget *m_files = nullptr;
    QLabel *m_cover = nullptr;
    QByteArray m_coverBytes;
    QLabel *m_title = nullptr;
    QLabel *m_state = nullptr;
    QLabel *m_imgIsUpdate = nullptr;
    QLabel *m_imgIsExpired = nullptr;
    ActivityIndicator *m_aiGameInfo = nullptr;
    QLabel *m_lblTitleID = nullptr;
    QLabel *m_lblRegion = nullptr;
    QLabel *m_lblLocalVersion = nullptr;
    QLabel *m_lblLastVersion = nullptr;
    QLabel *m_lblLocalPath = nullptr;
    QString m_localPath; // the row's folder, what the folder button opens
    QToolButton *m_sbOpenPathGame = nullptr;
};
