#pragma once

#include <QStringList>

// varnock-check links URL [--count N] [--json]: the pack link generator of the
// desktop program on the command line. One line per part (number, size,
// link), or one JSON array.
namespace LinksCommand {

// The arguments after "links". Returns the exit status: 0 when at least one
// part was listed, 1 when none was, 2 for a usage error or a link that is not
// http or https.
int run(const QStringList &arguments);

QString usageText();

} // namespace LinksCommand
