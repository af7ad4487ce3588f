#pragma once

#include <QString>

// The state of a row of the game table (its `state` field). The numbers are
// stored, filtered on ("state=4") and printed by varnock-check: they never change.
enum class GameState : int {
    Update = 0, // up to date: the local version is the latest
    NoUpdate = 1, // a newer patch exists
    Warning = 2, // could not be checked (catalogue unreachable, 5xx, 429, time-out)
    Refresh = 3, // a sync is running
    NotFound = 4, // the catalogue does not know the title
    Loading = 5, // being looked up right now
};

constexpr int toInt(GameState state)
{
    return static_cast<int>(state);
}

// The state stored as `value`; false (and `state` untouched) for a number that
// names none.
[[nodiscard]] bool gameStateFromInt(int value, GameState *state);

// The grid's text of a state ("Update", "No Update", ...) as files and the
// checker store it, never translated; empty for an unknown number.
QString gameStateText(int state);
inline QString gameStateText(GameState state)
{
    return gameStateText(toInt(state));
}

// The words the English window shows for a state ("Up to date", "Patch
// available", "Could not check", "Checking", "Not in the catalogue"), never
// translated: varnock-check's table for people.
QString gameStatePlainText(int state);

// The same text in the language of the window ("Up to date", "Patch
// available", ... in English), for the grid, the cards and the filter.
QString gameStateLabel(int state);
inline QString gameStateLabel(GameState state)
{
    return gameStateLabel(toInt(state));
}

// A stable word for scripts: "up-to-date", "patch-available", "could-not-check",
// "not-in-catalogue" or "checking" (states 3 and 5); empty for an unknown number.
QString gameStateStatus(int state);

// The latest version a person reads for a row: "—" for a title the catalogue
// does not know (`found` false, also while it is checked again), else
// `lastPatch` itself. Stored files (JSON) keep the stored value.
QString shownLastPatch(int state, const QString &lastPatch, bool found);

// What the state means, in words, for tooltips and the Game Info page.
QString gameStateMeaning(int state);
inline QString gameStateMeaning(GameState state)
{
    return gameStateMeaning(toInt(state));
}

// Up to date or outdated by the versions alone (the lookup found the title),
// compared as numbers ("1.004" is "01.004.000"). A local version that is not
// known (a PS5 package whose name gives none) is never called outdated: the
// title could not be checked. No latest version at all counts as outdated.
GameState versionState(const QString &localVersion, const QString &lastPatch);
