#include "foundation/gamestate.h"

#include "foundation/versionnumber.h"

#include <QCoreApplication>

namespace {

struct StateWords
{
    const char *text; // the grid's
    const char *meaning; // tooltips, Game Info
    const char *plain; // what the English window shows for `text`
};

// In the order of the state numbers.
// The grid texts are also the stored `stateText` of exports and the checker,
// which stay as they are whatever the language of the window.
const StateWords kWords[] = {
    {QT_TRANSLATE_NOOP("GameState", "Update"), QT_TRANSLATE_NOOP("GameState", "Up to date"),
     "Up to date"},
    {QT_TRANSLATE_NOOP("GameState", "No Update"),
     QT_TRANSLATE_NOOP("GameState", "A newer version is available"), "Patch available"},
    {QT_TRANSLATE_NOOP("GameState", "Warning"),
     QT_TRANSLATE_NOOP("GameState",
                       "Could not be checked: the catalogue did not answer. Try again."),
     "Could not check"},
    {QT_TRANSLATE_NOOP("GameState", "Refresh"),
     QT_TRANSLATE_NOOP("GameState", "Checking for updates"), "Checking"},
    {QT_TRANSLATE_NOOP("GameState", "Error"),
     QT_TRANSLATE_NOOP("GameState", "Not in the catalogue"), "Not in the catalogue"},
    {QT_TRANSLATE_NOOP("GameState", "Loading"), QT_TRANSLATE_NOOP("GameState", "Looking it up"),
     "Checking"},
};

const StateWords *wordsOf(int value)
{
    GameState state;
    return gameStateFromInt(value, &state) ? &kWords[value] : nullptr;
}

} // namespace

bool gameStateFromInt(int value, GameState *state)
{
    if (value < toInt(GameState::Update) || value > toInt(GameState::Loading))
        return false;
    *state = static_cast<GameState>(value);
    return true;
}

QString gameStateText(int value)
{
    const StateWords *words = wordsOf(value);
    return words ? QString::fromUtf8(words->text) : QString();
}

QString gameStatePlainText(int value)
{
    const StateWords *words = wordsOf(value);
    return words ? QString::fromUtf8(words->plain) : QString();
}

QString gameStateStatus(int value)
{
    static const char *const kStatus[] = {"up-to-date", "patch-available",  "could-not-check",
                                          "checking",   "not-in-catalogue", "checking"};
    GameState state;
    return gameStateFromInt(value, &state) ? QLatin1String(kStatus[value]) : QString();
}

QString shownLastPatch(int state, const QString &lastPatch, bool found)
{
    // "01.00" is only the placeholder of a lookup that found nothing, also
    // while the title is being checked again.
    const bool unknown = state == toInt(GameState::NotFound) || (!found && !lastPatch.isEmpty());
    return unknown ? QStringLiteral("\u2014") : lastPatch;
}

QString gameStateLabel(int value)
{
    const StateWords *words = wordsOf(value);
    return words ? QCoreApplication::translate("GameState", words->text) : QString();
}

QString gameStateMeaning(int value)
{
    const StateWords *words = wordsOf(value);
    return words ? QCoreApplication::translate("GameState", words->meaning) : QString();
}

GameState versionState(const QString &localVersion, const QString &lastPatch)
{
    if (!isVersionNumber(localVersion))
        return GameState::Warning;
    if (!isVersionNumber(lastPatch))
        return localVersion == lastPatch ? GameState::Update : GameState::NoUpdate;
    return compareVersions(localVersion, lastPatch) >= 0 ? GameState::Update : GameState::NoUpdate;
}
