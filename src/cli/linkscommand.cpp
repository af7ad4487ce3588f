/*
 * Implements the "links" subcommand. run parses its options and builds a PackLinkPlan from the one
 * link given. PackLinks::probe then asks each part for its size through GetRemoteFileSize and
 * hands every row it reports to a callback. That callback prints a text line at once or adds the
 * row to a JSON array printed after probing ends. The exit status depends on whether any row was
 * reported.
 */
#include "cli/linkscommand.h"

#include "links/packlinkprobe.h"
#include "net/httpclient.h"

#include <nlohmann/json.hpp>

#include <cstdio>

namespace LinksCommand {

namespace {

enum ExitCode { Ok = 0, NoRows = 1, Usage = 2 };

// Flushes after every write so each part line shows as soon as its answer arrives, even when
// stdout is a pipe and would otherwise be fully buffered.
void print(std::FILE *stream, const QString &text)
{
    std::fputs(text.toUtf8().constData(), stream);
    std::fflush(stream);
}

int usageError(const QString &text)
{
    print(stderr,
          QStringLiteral("varnock-check links: %1\n"
                         "Try 'varnock-check links --help' for more information.\n")
              .arg(text));
    return Usage;
}

QString rowLine(const PackLinkRow &row)
{
    // Part number right-aligned in 3 columns and size text in 10, so the links line up for parts 0
    // to 999 and sizes up to ten characters.
    return QStringLiteral("%1  %2  %3\n").arg(row.number, 3).arg(row.sizeText(), 10).arg(row.link);
}

nlohmann::ordered_json rowJson(const PackLinkRow &row)
{
    nlohmann::ordered_json o;
    o["part"] = row.number;
    // An unknown size becomes JSON null rather than a number, and a status of zero or below
    // becomes null, matching what the help text promises scripts.
    o["size"] = row.sizeKnown() ? nlohmann::ordered_json(row.size) : nlohmann::ordered_json();
    o["sizeText"] = row.sizeText().toStdString();
    o["link"] = row.link.toStdString();
    o["status"] = row.status > 0 ? nlohmann::ordered_json(row.status) : nlohmann::ordered_json();
    return o;
}

} // namespace

QString usageText()
{
    return QStringLiteral(
        "Usage: varnock-check links URL [--count N] [--json]\n"
        "\n"
        "Lists the part links of a split game package from the link of one part\n"
        "(\"..._3.pkg\"): parts 0, 1, 2, ... are asked for their size with HTTP HEAD\n"
        "until a part shorter than a full part ends the package. A link that does not\n"
        "end in an underscore, at most two digits and \".pkg\" is listed alone.\n"
        "\n"
        "Options:\n"
        "  --count N   parts to list when their sizes cannot be learned (1 to 50,\n"
        "              default 10)\n"
        "  --json      print one JSON array of objects (part, size, sizeText, link,\n"
        "              status); size is null when the server told no size, status\n"
        "              is the HTTP status it answered, null when it did not answer\n"
        "  -h, --help  show this text\n"
        "\n"
        "Each line holds the part number, its size (\"?\" when the server did not\n"
        "answer or answered with an error) and its link. Exit status 0 when at least one part was "
        "listed,\n"
        "1 when none was, 2 for a usage error or a link that is not http or https.\n");
}

int run(const QStringList &arguments)
{
    bool json = false;
    // The default stays in force unless a --count option replaces it below.
    int countPack = PackLinks::DefaultCountPack;
    QStringList positional;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            print(stdout, usageText());
            return Ok;
        } else if (arg == QLatin1String("--json")) {
            json = true;
        } else if (arg == QLatin1String("--count") || arg.startsWith(QLatin1String("--count="))) {
            QString value;
            if (arg.contains(QLatin1Char('=')))
                value = arg.mid(arg.indexOf(QLatin1Char('=')) + 1);
            else if (i + 1 < arguments.size())
                value = arguments.at(++i);
            else
                return usageError(QStringLiteral("--count needs a number"));
            bool ok = false;
            countPack = value.toInt(&ok);
            // A non-number such as "ten" leaves ok false, and "--count=0" or "--count=51" falls
            // outside the allowed range; either way the run ends with exit status 2.
            if (!ok || countPack < PackLinks::MinCountPack || countPack > PackLinks::MaxCountPack)
                return usageError(QStringLiteral("--count wants a whole number from %1 to %2, "
                                                 "not '%3'")
                                      .arg(PackLinks::MinCountPack)
                                      .arg(PackLinks::MaxCountPack)
                                      .arg(value));
        } else if (arg.startsWith(QLatin1String("--"))) {
            return usageError(QStringLiteral("unknown option '%1'").arg(arg));
        } else {
            positional << arg;
        }
    }
    // Exactly one URL is accepted, so zero or two positionals both end with exit status 2.
    if (positional.size() != 1)
        return usageError(QStringLiteral("one URL is needed, got %1").arg(positional.size()));

    const PackLinkPlan plan = PackLinkPlan::fromMainLink(positional.first());
    if (!plan.isWebLink())
        return usageError(QStringLiteral("not an http or https link: '%1'").arg(plan.link()));

    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    int listed = 0;
    // The first callable gives probe a size lookup per link and passes the HTTP status back
    // through the pointer; the second receives each row in the order probe reports it.
    PackLinks::probe(
        plan, countPack,
        [](const QString &link, int *status) { return GetRemoteFileSize(link, nullptr, status); },
        [&](const PackLinkRow &row) {
            ++listed;
            // Lines are printed as the answers arrive: a slow server shows its progress.
            if (json)
                rows.push_back(rowJson(row));
            else
                print(stdout, rowLine(row));
        });
    // In JSON mode nothing reaches stdout until probing ends, and an empty array is still printed
    // when no row came back.
    if (json)
        print(stdout, QString::fromStdString(rows.dump(2)) + QLatin1Char('\n'));
    // listed counts the rows probe reported; zero rows means exit status 1 with the reason on
    // stderr, whatever the output mode.
    if (listed == 0) {
        print(stderr,
              QStringLiteral("varnock-check links: no part of '%1' answered with a size\n")
                  .arg(plan.link()));
        return NoRows;
    }
    return Ok;
}

} // namespace LinksCommand
