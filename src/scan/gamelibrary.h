#pragma once

#include <QObject>
#include <QString>

#include <functional>

class Table;
class TMyDataModule;

// The game library controller: walks package folders and keeps the game
// table cdsPs4 of a data module in step with the package files found.
//
// It never touches a widget. What the window shows is told through signals:
// message() must be connected directly (the shell shows a modal box and the
// walk goes on after it), the others may be connected any way.
class GameLibrary : public QObject
{
    Q_OBJECT
public:
    // Looks one new or changed title up and writes the outcome into its row;
    // returns when that is done.
    using Lookup = std::function<void(const QString &code, const QString &platform,
                                      const QString &category, const QString &folder)>;

    explicit GameLibrary(TMyDataModule *dataModule, QObject *parent = nullptr);
    ~GameLibrary() override;

    void setLookup(Lookup lookup);

    // Walks `folder` and every folder below it, depth first, the package files
    // of a folder before its subfolders; calls AddGame for every file named
    // like "*-CUS*.pkg" (without regard to case) and writes its empty marker
    // file into data/game/all/<last component of the folder>.
    //
    // Entries are met in the order NTFS lists them, by name compared without
    // regard to case, on every platform, so a walk is the same everywhere and
    // every time. Names that are not valid UTF-8 are still walked and their
    // markers keep the exact bytes; the texts given to AddGame carry U+FFFD.
    //
    // A folder that does not exist is reported with message() and skipped.
    // False when a folder cannot be listed or a marker cannot be written: the
    // whole run must end, and lastError() tells why.
    bool FindGameOfFolder(const QString &folder, const QString &category);

    // Adds the title's row, or updates it when its local version changed, with
    // state 5 ("Loading"), then hands it to the lookup.
    void AddGame(const QString &code, const QString &version, const QString &platform,
                 const QString &category, const QString &folder);

    QString lastError() const;

Q_SIGNALS:
    // A message the user must confirm (plain box, OK button).
    void message(const QString &text);
    // The progress bar pbCountThread.
    void progressMaximumChanged(int maximum);
    void progressPositionChanged(int position);
    // "Find Game" (btnLoad) and "Game Info" (btnGameInfo).
    void findGameEnabledChanged(bool enabled);
    void gameInfoEnabledChanged(bool enabled);
    // Let the window system handle its pending messages (repaint, clicks).
    void processEventsRequested();

private:
    struct Walk;
    bool walk(Walk &w, const QByteArray &nativePath, const QString &folder,
              const QString &category);
    Table *table();

    TMyDataModule *m_dataModule;
    Lookup m_lookup;
    QString m_lastError;
};
