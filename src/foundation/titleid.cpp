/*
 * Checks the form of PS4 and PS5 title IDs and names the platform a code belongs to.
 */
#include "foundation/titleid.h"

bool isWellFormedTitleId(const QString &code)
{
    // The prefix test is case-sensitive, so "cusa12345" fails; nine characters leave exactly five
    // for the digit loop.
    if (code.size() != 9
        || !(code.startsWith(QLatin1String("CUSA")) || code.startsWith(QLatin1String("PPSA"))))
        return false;
    for (int i = 4; i < 9; ++i) {
        const QChar c = code.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

QString platformOfTitleId(const QString &code)
{
    return code.startsWith(QLatin1String("PPSA"), Qt::CaseInsensitive) ? QStringLiteral("PS5")
                                                                       : QStringLiteral("PS4");
}
