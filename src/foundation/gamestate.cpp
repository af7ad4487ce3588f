#include "foundation/gamestate.h"

namespace {

struct StateWords
{
    const char *text; // the grid's
    const char *meaning; // tooltips, Game Info
};

// In the order of the state numbers.
const StateWords kWords[] = {
    {"Update", "Up to date"},
    {"No Update", "A newer version is available"},
    {"Warning", "Could not be checked: the catalogue did not answer. Try again."},
    {"Refresh", "Checking for updates"},
    {"Error", "Not in the catalogue"},
    {"Loading", "Looking it up"},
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

QString gameStateMeaning(int value)
{
    const StateWords *words = wordsOf(value);
    return words ? QString::fromUtf8(words->meaning) : QString();
}
