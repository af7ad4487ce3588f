/*
 * Walks the parts of a plan through a caller-supplied size probe, hands each answered part to a
 * row sink, and joins row links for copying.
 */
#include "links/packlinkprobe.h"

#include "foundation/filesize.h"

#include <QStringList>

#include <cstdlib>

QString PackLinkRow::sizeText() const
{
    return sizeKnown() ? FormatFileSize(size) : QStringLiteral("?");
}

namespace PackLinks {

int probe(const PackLinkPlan &plan, int countPack, const SizeProbe &sizeOf, const RowSink &onRow,
          const StopAsked &stopAsked)
{
    int countLink = plan.firstCountLink();
    int rows = 0;
    for (;;) {
        if (stopAsked && stopAsked())
            break;
        const QString link = plan.linkFor(countLink);
        int status = 0;
        const double size = sizeOf(link, &status);
        // A probe cut short by a stop is no answer from the server.
        if (stopAsked && stopAsked())
            break;
        if (size > 0) {
            PackLinkRow row;
            // Single mode's counter is -1, so its row is numbered 1.
            row.number = std::abs(countLink);
            row.link = link;
            row.size = size;
            row.status = status;
            onRow(row);
            ++rows;
            ++countLink;
        }
        // A failed probe (size exactly 1) goes on while the counter is below countPack: with
        // countPack 10 and parts 0 to 2 failing, the counter is 3 and part 3 is probed.
        const bool goOn = size == 1 ? countLink < countPack : size >= FullPartSize;
        // In single mode the counter reaches 0 only after its row, and an answer without a row
        // fails goOn, so one probe is all it makes.
        if (!goOn || countLink == 0 || rows >= MaxRows)
            break;
    }
    return countLink;
}

QString joinLinks(const QList<PackLinkRow> &rows)
{
    QStringList links;
    links.reserve(rows.size());
    for (const PackLinkRow &row : rows)
        links << row.link;
    return links.join(QLatin1Char('\r'));
}

} // namespace PackLinks
