#pragma once

#include <QString>

// Package and catalogue versions are dotted numbers: "01.09" (PS4),
// "1.004" or "01.004.000" (PS5 names). They compare as numbers, component by
// component, a missing trailing component counting as zero, so "1.004",
// "01.004" and "01.004.000" are the same version and "01.10" is above "01.9".
//
// Negative when `a` is below `b`, zero when equal, positive when above. A text
// that is not a dotted number (empty included) is below every version.
int compareVersions(const QString &a, const QString &b);

// Whether `text` is a dotted number ("01.09", "1.004.000").
bool isVersionNumber(const QString &text);
