#pragma once

#include "links/packlinkplan.h"

#include <QMetaType>
#include <QString>

#include <functional>

// One listed part: its number, its link and the size the server announced.
struct PackLinkRow
{
    int number = 0; // the absolute value of the part counter: 1 in single mode
    QString link;
    double size = 1; // bytes; exactly 1 when the probe failed
    int status = 0; // the HTTP status the server answered; 0 when no answer came

    bool sizeKnown() const { return size > 1; }
    // FormatFileSize of the size, or "?" when the probe failed.
    QString sizeText() const;
};
Q_DECLARE_METATYPE(PackLinkRow)

namespace PackLinks {

// Every part but the last is at least this long.
constexpr double FullPartSize = 4294960000.0;
// Rows are named by part numbers 0 to 100, so a server announcing full parts
// for ever stops here.
constexpr int MaxRows = 101;
// The range and default of "Count Pack".
constexpr int MinCountPack = 1;
constexpr int MaxCountPack = 50;
constexpr int DefaultCountPack = 10;

// The size of one link in bytes, as GetRemoteFileSize gives it, and the
// HTTP status of the answer into `status` (0: no answer).
using SizeProbe = std::function<double(const QString &link, int *status)>;
// Called with each row as soon as its probe has answered.
using RowSink = std::function<void(const PackLinkRow &row)>;
// Asked before every probe; true stops the loop.
using StopAsked = std::function<bool()>;

// Probes the parts one after another and reports each row:
// - a size of at least FullPartSize gets a row and the next part is probed;
// - a shorter positive size gets a row and ends the list;
// - no length (zero or below) ends the list without a row;
// - a failed probe (1) gets a "?" row; the list ends once it holds
//   `countPack` rows;
// - single mode ends after its one probe.
// Returns the part counter after the last probe (CountLink).
int probe(const PackLinkPlan &plan, int countPack, const SizeProbe &sizeOf, const RowSink &onRow,
          const StopAsked &stopAsked = {});

// The links of the rows from the top down, joined by a single carriage return.
QString joinLinks(const QList<PackLinkRow> &rows);

} // namespace PackLinks
