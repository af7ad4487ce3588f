#pragma once

#include "foundation/mytypes.h"
#include "net/jsonread.h"

#include <QString>

// The per-title key of the catalogue's patch list and the latest version.
//
// Every routine here takes an optional `failed` flag. It is set (never
// cleared) when a request of the step failed in transport, so a caller can
// chain several steps and then decide whether the outcome is definite enough
// to be cached.

// Cuts the key out of a title page: the first single-quoted text after 'key'
// that follows "data-loadparams". Plain text, case-sensitive; empty when any
// marker is missing.
[[nodiscard]] QString CutKeyOfPage(const QString &page);

// A title page that could not be fetched (no answer, a server error, a
// rate-limit page, an empty body) is asked again: this many fetches in all, on
// every path that fetches one.
constexpr int TitlePageAttempts = 3;

// Gives a copy of `game` whose key is filled from the title page of its
// platform's catalogue when the key was empty and could be obtained (up to
// TitlePageAttempts fetches; `failed` is set when none gave the page).
[[nodiscard]] TGame SetKeyOfGame(const TGame &game, bool *failed = nullptr);

// The latest version: from the PS4 catalogue's patch list when `key` is known
// (up to three calls while it gives no answer), else from the fallback version
// site (none when that site is not configured). Empty when none was found.
[[nodiscard]] QString GetLastVersionGame(const QString &code, const QString &key,
                                         bool *failed = nullptr);

// The latest version in a patch-list answer: the "version" of the last element
// of "patches" marked "is_latest"; empty when there is none.
QString latestOfPatchList(const Json &answer);

// The version text that follows the fallback page's marker, or empty.
[[nodiscard]] QString CutVersionOfFallbackPage(const QString &page);
