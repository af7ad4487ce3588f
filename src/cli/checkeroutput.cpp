// The game table as varnock-check prints it: a readable table or JSON.

#include "cli/checker.h"

#include "foundation/filesize.h"
#include "foundation/gamefields.h"
#include "foundation/gamestate.h"
#include "foundation/plaintext.h"
#include "foundation/table.h"
#include "scan/gamecsv.h"

#include <nlohmann/json.hpp>

#include <QHash>
#include <QVector>

namespace Checker {

namespace {

// One table row copied into named fields, so the printers below read values by name instead of
// carrying column indexes around.
struct Row
{
    QString code, title, region, category, platform, localVersion, lastPatch, path;
    int state = 0;
    bool found = false;
    bool error = false;
};

// Every row in table order, whatever filter the table has.
QVector<Row> rowsOf(const Table &table)
{
    // Each column index is looked up once, before the loop, instead of once per row.
    auto field = [&table](const QString &name) { return table.fieldIndex(name); };
    const int code = field(GameField::code), title = field(GameField::title),
              region = field(GameField::region), category = field(GameField::category),
              platform = field(GameField::platform), local = field(GameField::localVersion),
              last = field(GameField::lastPatch), state = field(GameField::state),
              found = field(GameField::found), error = field(GameField::error),
              path = field(GameField::path);
    QVector<Row> rows;
    rows.reserve(table.totalRowCount());
    for (int r = 0; r < table.totalRowCount(); ++r) {
        Row row;
        row.code = table.valueAt(r, code).toString();
        row.title = table.valueAt(r, title).toString();
        row.region = table.valueAt(r, region).toString();
        row.category = table.valueAt(r, category).toString();
        row.platform = table.valueAt(r, platform).toString();
        row.localVersion = table.valueAt(r, local).toString();
        row.lastPatch = table.valueAt(r, last).toString();
        // The state stays an int; tableAsText compares it with toInt(GameState::...) and the JSON
        // writes it as a number beside its text.
        row.state = table.valueAt(r, state).toInt();
        row.found = table.valueAt(r, found).toBool();
        row.error = table.valueAt(r, error).toBool();
        row.path = table.valueAt(r, path).toString();
        rows.append(row);
    }
    return rows;
}

std::string utf8(const QString &text)
{
    return text.toStdString();
}

// Shortens by terminal columns, not characters, so wide characters count at their display width.
// Walking UCS-4 code points keeps surrogate pairs whole. Example: width 40 and a 45-column title
// keep characters while the running total stays at 39 or less, then add the ellipsis.
QString elided(const QString &text, int width)
{
    if (terminalColumns(text) <= width)
        return text;
    QString out;
    int used = 0;
    for (char32_t c : text.toUcs4()) {
        // Stopping at width - 1 leaves one column for the ellipsis appended after the loop.
        if (used + terminalColumns(c) > width - 1)
            break;
        used += terminalColumns(c);
        out += QString::fromUcs4(&c, 1);
    }
    return out + QChar(0x2026);
}

QString padded(const QString &text, int width)
{
    // qMax leaves text that is already too wide unpadded instead of asking for a negative count of
    // spaces.
    return text + QString(qMax(0, width - terminalColumns(text)), QLatin1Char(' '));
}

// Chooses the word by count: 1 gives "1 game", and 0 or 3 take the plural, "0 games" or "3 games".
QString counted(int n, const char *one, const char *many)
{
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

// The files of each title, in the order met.
QHash<QString, QVector<const PackageFile *>> filesByTitle(const QVector<PackageFile> &files)
{
    // Holds pointers into files, so the result is valid only while that vector lives unchanged. It
    // is keyed by titleId and looked up by each row's code, so a file whose titleId matches no row
    // appears in no JSON row.
    QHash<QString, QVector<const PackageFile *>> byTitle;
    for (const PackageFile &f : files)
        byTitle[f.titleId].append(&f);
    return byTitle;
}

// source says whether the package's fields came from its header or only from its file name.
nlohmann::ordered_json fileAsJson(const PackageFile &f)
{
    nlohmann::ordered_json o;
    o["path"] = utf8(f.path);
    o["kind"] = utf8(packageKindName(f.kind));
    o["version"] = utf8(f.version);
    o["contentId"] = utf8(f.contentId);
    o["source"] = f.fromHeader ? "header" : "name";
    o["bytes"] = f.bytes;
    nlohmann::ordered_json findings = nlohmann::ordered_json::array();
    for (const QString &word : packageFindingNames(f.findings))
        findings.push_back(utf8(word));
    o["findings"] = std::move(findings);
    return o;
}

// "48.2 GiB", as the window's footer writes it in English.
QString bytesText(qint64 bytes)
{
    return DataSizeText(bytes, QLocale(QLocale::English, QLocale::UnitedStates));
}

} // namespace

// One object per table row, with keys in a fixed order because ordered_json keeps insertion order.
// Each object holds the row's fields, the state as a number and as two texts, and its title's
// files in the order they were met.
QByteArray tableAsJson(const Table &table, const QVector<PackageFile> &files)
{
    const auto byTitle = filesByTitle(files);
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const Row &row : rowsOf(table)) {
        nlohmann::ordered_json o;
        o["code"] = utf8(row.code);
        o["title"] = utf8(row.title);
        o["region"] = utf8(row.region);
        o["category"] = utf8(row.category);
        o["platform"] = utf8(row.platform);
        o["localVersion"] = utf8(row.localVersion);
        o["lastPatch"] = utf8(row.lastPatch);
        o["state"] = row.state;
        o["stateText"] = utf8(gameStateText(row.state));
        o["status"] = utf8(gameStateStatus(row.state));
        o["found"] = row.found;
        o["error"] = row.error;
        o["path"] = utf8(row.path);
        nlohmann::ordered_json rowFiles = nlohmann::ordered_json::array();
        for (const PackageFile *f : byTitle.value(row.code))
            rowFiles.push_back(fileAsJson(*f));
        o["files"] = std::move(rowFiles);
        array.push_back(std::move(o));
    }
    // Names from the disk may hold bytes that are not UTF-8: replace, never throw.
    const std::string text
        = array.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    return QByteArray::fromStdString(text) + '\n';
}

QByteArray tableAsCsv(const Table &table, const QVector<PackageFile> &files)
{
    // Every row of the table is exported, with one extra column built from the package files.
    return GameCsv::toCsv(table, GameCsv::allRows(table), false,
                          {GameCsv::findingsColumn(table, files)});
}

// The window's words for findings ("no game"); JSON and CSV keep the words
// for scripts ("no-game").
QStringList plainFindingWords(quint8 findings)
{
    // Turns the script words into the window's words, for example "no-game" into "no game".
    QStringList words = packageFindingNames(findings);
    for (QString &word : words)
        word.replace(QLatin1Char('-'), QLatin1Char(' '));
    return words;
}

QString findingsText(const QVector<PackageFile> &files)
{
    // One counter per finding bit, 0 to 4; set bits above 4 still show in a file's words but are
    // left out of the summary counts.
    QVector<int> counts(5);
    QStringList lines;
    for (const PackageFile &f : files) {
        // Files with no findings, or whose bits yield no words, add neither a line nor a count.
        if (f.findings == 0)
            continue;
        const QStringList words = plainFindingWords(f.findings);
        if (words.isEmpty())
            continue;
        // Adds each set bit to its counter; findings 0b101 adds one to counts[0] and one to
        // counts[2].
        for (int bit = 0; bit < counts.size(); ++bit)
            counts[bit] += (f.findings >> bit) & 1;
        lines << QStringLiteral("  %1  %2").arg(words.join(QStringLiteral(", ")), f.path);
    }
    if (lines.isEmpty())
        return QString();
    QStringList parts;
    // The words for mask 0xff are indexed by bit to label each nonzero counter.
    const QStringList names = plainFindingWords(0xff);
    for (int bit = 0; bit < counts.size(); ++bit) {
        if (counts.at(bit) > 0)
            parts << QStringLiteral("%1 %2").arg(counts.at(bit)).arg(names.at(bit));
    }
    // The older-copies clause is added only when olderCopiesOf reports at least one file, with its
    // size in English units.
    const OlderCopies older = olderCopiesOf(files);
    QString out = QStringLiteral("Findings: ") + parts.join(QStringLiteral(", "));
    if (older.files > 0)
        out += QStringLiteral("; %1 older %2, %3")
                   .arg(older.files)
                   .arg(older.files == 1 ? QStringLiteral("copy") : QStringLiteral("copies"))
                   .arg(bytesText(older.bytes));
    // The result is the summary line, then one indented line per file, ending with a newline.
    return out + QLatin1Char('\n') + lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// Aligned columns sized to their widest cell, then a count of rows by state, then the findings
// when there are any. An empty table prints a single sentence instead.
QString tableAsText(const Table &table, const QVector<PackageFile> &files)
{
    const QVector<Row> rows = rowsOf(table);
    if (rows.isEmpty())
        return QStringLiteral("No game packages found.\n");

    // Title and category are cut to these widths so one long name cannot widen every line.
    constexpr int kTitleWidth = 40;
    constexpr int kCategoryWidth = 20;
    const QStringList header
        = {QStringLiteral("Code"),     QStringLiteral("Title"), QStringLiteral("Region"),
           QStringLiteral("Category"), QStringLiteral("Local"), QStringLiteral("Latest"),
           QStringLiteral("State"),    QStringLiteral("Path")};
    QVector<QStringList> cells;
    cells.reserve(rows.size());
    int upToDate = 0, outdated = 0, warnings = 0, notFound = 0;
    for (const Row &row : rows) {
        cells.append({row.code, elided(row.title, kTitleWidth), row.region,
                      elided(row.category, kCategoryWidth), row.localVersion,
                      shownLastPatch(row.state, row.lastPatch, row.found),
                      gameStatePlainText(row.state), row.path});
        // Update rows are counted under "up to date", NoUpdate under "patch available", Warning
        // under "could not check" and NotFound under "not in the catalogue"; other states only
        // count toward the total.
        upToDate += row.state == toInt(GameState::Update) ? 1 : 0;
        outdated += row.state == toInt(GameState::NoUpdate) ? 1 : 0;
        warnings += row.state == toInt(GameState::Warning) ? 1 : 0;
        notFound += row.state == toInt(GameState::NotFound) ? 1 : 0;
    }

    // Widths cover every column except the last, Path, which is printed unpadded so a long path
    // does not push spaces onto every other line.
    QVector<int> widths(header.size() - 1);
    for (int c = 0; c < widths.size(); ++c) {
        widths[c] = terminalColumns(header.at(c));
        for (const QStringList &line : std::as_const(cells))
            widths[c] = qMax(widths[c], terminalColumns(line.at(c)));
    }
    QString out;
    auto addLine = [&](const QStringList &line) {
        QString text;
        for (int c = 0; c < widths.size(); ++c)
            text += padded(line.at(c), widths.at(c)) + QStringLiteral("  ");
        text += line.last();
        // Removes the padding left behind when the last cells are empty, so no line ends in
        // spaces.
        while (text.endsWith(QLatin1Char(' ')))
            text.chop(1);
        out += text + QLatin1Char('\n');
    };
    addLine(header);
    for (const QStringList &line : std::as_const(cells))
        addLine(line);
    // The window's words for the states, as in the State column.
    out += QStringLiteral("\n%1: %2 up to date, %3 patch available, %4 could not check, %5 not "
                          "in the catalogue\n")
               .arg(counted(int(rows.size()), "game", "games"))
               .arg(upToDate)
               .arg(outdated)
               .arg(warnings)
               .arg(notFound);
    // The findings follow after a blank line, and only when at least one file has a finding.
    const QString findings = findingsText(files);
    if (!findings.isEmpty())
        out += QLatin1Char('\n') + findings;
    return out;
}

QString notRecognisedText(const QStringList &files)
{
    // An empty list yields an empty string, so callers can print the result without checking
    // first.
    if (files.isEmpty())
        return QString();
    // The count picks singular or plural, and each path follows on its own line indented by two
    // spaces.
    QString out = files.size() == 1 ? QStringLiteral("1 file not recognised")
                                    : QStringLiteral("%1 files not recognised").arg(files.size());
    out += QStringLiteral(" (no CUSA or PPSA title ID in the name):\n");
    for (const QString &file : files)
        out += QStringLiteral("  ") + file + QLatin1Char('\n');
    return out;
}

} // namespace Checker
