/*
 * Parses dotted decimal versions into numeric components and compares them component by component;
 * both public functions go through splitVersion, which rejects anything else.
 */
#include "foundation/versionnumber.h"

#include <QVarLengthArray>

namespace {

using Components = QVarLengthArray<quint64, 4>;

// False for anything but digits and single dots between them.
bool splitVersion(const QString &text, Components *out)
{
    if (text.isEmpty())
        return false;
    quint64 value = 0;
    int digits = 0;
    for (const QChar c : text) {
        // A dot with no digits since the previous one, as in ".1" or "1..2", is rejected;
        // otherwise the finished component is stored.
        if (c == QLatin1Char('.')) {
            if (digits == 0)
                return false;
            out->append(value);
            value = 0;
            digits = 0;
        } else if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            // Nine digits fit; more is no version anyone writes.
            if (++digits > 9)
                return false;
            value = value * 10 + quint64(c.unicode() - '0');
        } else {
            return false;
        }
    }
    // Catches a trailing dot such as "1.".
    if (digits == 0)
        return false;
    out->append(value);
    return true;
}

} // namespace

bool isVersionNumber(const QString &text)
{
    Components parts;
    return splitVersion(text, &parts);
}

int compareVersions(const QString &a, const QString &b)
{
    Components left, right;
    const bool leftOk = splitVersion(a, &left);
    const bool rightOk = splitVersion(b, &right);
    // Unparsable texts rank below parsable ones: one bad text gives -1 or 1, two bad texts give 0.
    if (!leftOk || !rightOk)
        return int(leftOk) - int(rightOk);
    // Missing components count as zero: "1.004" and "01.004.000" give [1,4] and [1,4,0], equal;
    // "01.10" against "01.9" compares 10 with 9.
    const int n = int(qMax(left.size(), right.size()));
    for (int i = 0; i < n; ++i) {
        const quint64 l = i < left.size() ? left.at(i) : 0;
        const quint64 r = i < right.size() ? right.at(i) : 0;
        if (l != r)
            return l < r ? -1 : 1;
    }
    return 0;
}
