/*
 * Works out from one pasted part link whether it names a numbered part and, if so, the base every
 * other part link is built from.
 */
#include "links/packlinkplan.h"

#include <QUrl>

PackLinkPlan PackLinkPlan::fromMainLink(const QString &mainLink)
{
    PackLinkPlan plan;
    QString link = mainLink.trimmed();
    const qsizetype query = link.indexOf(QLatin1Char('?'));
    if (query >= 0)
        link.truncate(query);
    plan.m_link = link;

    const qsizetype pkg = link.indexOf(QLatin1String(".pkg"));
    if (pkg < 1)
        return plan;
    qsizetype underscore = pkg - 1;
    // Walks back over at most two ASCII digits before ".pkg": for "x_12.pkg" it stops on the
    // underscore three places back, for "x_123.pkg" it runs out of room; "x_.pkg" also counts as
    // numbered.
    while (underscore >= 0 && pkg - underscore <= 3 && link.at(underscore).isDigit()
           && link.at(underscore).unicode() < 128)
        --underscore;
    if (underscore >= 0 && pkg - underscore <= 3 && link.at(underscore) == QLatin1Char('_'))
        plan.m_base = link.left(underscore + 1);
    return plan;
}

QString PackLinkPlan::linkFor(int countLink) const
{
    if (!isNumbered())
        return m_link;
    // The counter is written without leading zeros: part 3 of "x_03.pkg" is "x_3.pkg".
    return m_base + QString::number(countLink) + QStringLiteral(".pkg");
}

bool PackLinkPlan::isWebLink() const
{
    const QUrl url(m_link, QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}
