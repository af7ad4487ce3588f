/*
 * Implements the command-line checker. parseArguments turns the arguments into Options or an exit
 * status. run drives one scan the way the desktop program does and prints the game table as text,
 * JSON or CSV. Save failures, network-layer messages and the game library's messages all go to one
 * ProgressLine on stderr. run loads the game cache and refuses when no folder can be scanned. It
 * then starts the scan and an optional update check, waiting in local event loops until the
 * library's workers end. The exit status tells a damaged cache, a usage problem or an unsaved file
 * apart from a normal run.
 */
#include "cli/checker.h"

#include "catalogue/gamecache.h"
#include "foundation/datamodule.h"
#include "foundation/savefile.h"
#include "foundation/settings.h"
#include "foundation/settingsfile.h"
#include "foundation/table.h"
#include "net/connectionstate.h"
#include "net/servertime.h"
#include "scan/gamecsv.h"
#include "scan/gamelibrary.h"
#include "scan/paramfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>

#include <cstdio>

#ifdef Q_OS_WIN
#include <io.h>
// The Windows C runtime spells these with a leading underscore; the macros let run() use the POSIX
// names on every platform.
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

namespace Checker {

namespace {

// Longest freshness age accepted (a hundred years); keeps the arithmetic sane.
constexpr int kMaxAgeLimit = 876000;

// Each write is flushed at once, so progress text, messages and table output appear in the order
// they were produced.
void writeTo(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

void printError(const QString &text)
{
    writeTo(stderr, QStringLiteral("varnock-check: ") + text + QLatin1Char('\n'));
}

// Returns Usage so a caller can return the value directly as the exit status.
int usageError(const QString &text)
{
    printError(text);
    writeTo(stderr, QStringLiteral("Try 'varnock-check --help' for more information.\n"));
    return Usage;
}

// One line of progress on a terminal, rewritten in place.
class ProgressLine
{
public:
    explicit ProgressLine(bool enabled)
        : m_enabled(enabled)
    {
    }
    // Any return from run erases a progress line still on screen, so the shell prompt starts on a
    // clean line.
    ~ProgressLine() { clear(); }

    void show(const QString &text)
    {
        if (!m_enabled)
            return;
        // The carriage return goes back to column zero and ESC [K erases to the line's end, so
        // each text replaces the last one in place.
        writeTo(stderr, QStringLiteral("\r\x1b[K") + text);
        m_shown = true;
    }
    void clear()
    {
        if (m_shown)
            writeTo(stderr, QStringLiteral("\r\x1b[K"));
        m_shown = false;
    }
    // Messages go to stderr on their own line; the window's CR LF breaks
    // inside them become the line ends around them.
    void message(const QString &text)
    {
        // The progress text is erased first so the message starts at column zero; the next show()
        // draws progress again below it.
        clear();
        QString lines = text;
        lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        writeTo(stderr, lines + QLatin1Char('\n'));
    }

private:
    bool m_enabled;
    bool m_shown = false;
};

// Whether any configured folder is ticked; true when none is set at all (the
// scan itself tells that case).
bool anyFolderEnabled()
{
    const SettingsFile settings;
    bool anySet = false;
    // A row with an empty path is not configured, and its tick is ignored.
    for (int row = 1; row <= SettingKeys::folderRows; ++row) {
        if (settings.string(SettingKeys::path(row), SettingReader::ScanRun).isEmpty())
            continue;
        anySet = true;
        if (settings.boolean(SettingKeys::isPath(row), SettingReader::ScanRun))
            return true;
    }
    // Example: if Path1 is set but unticked and the rest are empty, anySet is true and the result
    // false; if every path is empty, the result is true.
    return !anySet;
}

} // namespace

QString usageText()
{
    return QStringLiteral(
        "Usage: varnock-check [--json | --csv] [--sync] [--no-progress] [--max-age HOURS]\n"
        "                     [FOLDER]\n"
        "       varnock-check links URL [--count N] [--json]   (see links --help)\n"
        "       varnock-check tidy FOLDER... [--trash-older] [--rename PATTERN]\n"
        "                     [--organise PATTERN] [--apply] [--json]   (see tidy --help)\n"
        "\n"
        "Checks PS4/PS5 game packages for newer patches and prints the game table.\n"
        "\n"
        "Without FOLDER the enabled game folders of data/setting.ini are scanned,\n"
        "as \"Find Game\" does. With FOLDER only that folder (and the folders below it)\n"
        "is checked, as for a folder handed to the desktop program: the games get an\n"
        "empty category and their latest versions are asked of the catalogue at once.\n"
        "Looked-up titles are taken from the shared game cache (the record server, or\n"
        "data/game/cashGame.dat when it cannot be reached) while they are fresh.\n"
        "\n"
        "Options:\n"
        "  --json            print one JSON array of objects (code, title, region,\n"
        "                    category, platform, localVersion, lastPatch, state,\n"
        "                    stateText, found, error, path) instead of a table\n"
        "  --csv             print the same columns as CSV (UTF-8, no BOM), as the\n"
        "                    desktop program's Export writes them; cells that would\n"
        "                    start a spreadsheet formula get a leading apostrophe\n"
        "  --sync            after scanning the configured folders, ask the\n"
        "                    catalogue for the latest version of every game that is\n"
        "                    not up to date (\"Check Update\")\n"
        "  --no-progress     no progress line on stderr\n"
        "  --max-age HOURS   for this run, ask again for the latest version of cached\n"
        "                    titles older than HOURS (0: of every cached title)\n"
        "  -h, --help        show this text\n"
        "  -v, --version     show the version\n"
        "\n"
        "States: 0 Update (up to date), 1 No Update (a newer patch exists), 2 Warning\n"
        "(could not be checked: the catalogue did not answer; try again), 4 Error (not\n"
        "in the catalogue), 5 Loading. \"*.pkg\" files whose names hold no title ID\n"
        "(CUSA or PPSA and five digits) make no row; they are listed as not recognised.\n"
        "\n"
        "The application folder is the program's folder, or $VARNOCK_HOME when set;\n"
        "an installed package keeps its files in the XDG folders instead: settings\n"
        "in ~/.config/varnock, covers and the game cache in ~/.cache/varnock, the\n"
        "rest in ~/.local/share/varnock.\n"
        "Exit status: 0 after a run, 1 when the local game cache was damaged (it is\n"
        "deleted; run again), 2 for a usage error, a FOLDER that does not exist, or\n"
        "no FOLDER while no game folder is configured or enabled, 3 when the table\n"
        "was printed but something could not be saved (the disk is full, the data\n"
        "folder cannot be written: markers, covers, caches or settings; stderr says\n"
        "which).\n");
}

// Returns an exit status when the run ends here (help, version or a usage error); otherwise it
// returns -1 with the options filled.
int parseArguments(const QStringList &arguments, Options *options)
{
    bool endOfOptions = false;
    QStringList positional;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        // A lone '-' and anything after '--' are positional, so a folder whose name starts with a
        // dash can follow '--'.
        if (endOfOptions || !arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-")) {
            positional.append(arg);
        } else if (arg == QLatin1String("--")) {
            endOfOptions = true;
        } else if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            writeTo(stdout, usageText());
            // Help and version end parsing at once with Ok; arguments after them are not checked.
            return Ok;
        } else if (arg == QLatin1String("--version") || arg == QLatin1String("-v")) {
            writeTo(stdout,
                    QStringLiteral("varnock-check %1\n").arg(QStringLiteral(VARNOCK_VERSION)));
            return Ok;
        } else if (arg == QLatin1String("--json")) {
            options->json = true;
        } else if (arg == QLatin1String("--csv")) {
            options->csv = true;
        } else if (arg == QLatin1String("--sync")) {
            options->sync = true;
        } else if (arg == QLatin1String("--no-progress")) {
            options->progress = false;
        } else if (arg == QLatin1String("--max-age")
                   || arg.startsWith(QLatin1String("--max-age="))) {
            QString value;
            // Both '--max-age=N' and '--max-age N' are accepted; '--max-age=' gives an empty
            // value, which toInt rejects.
            if (arg.contains(QLatin1Char('='))) {
                value = arg.mid(arg.indexOf(QLatin1Char('=')) + 1);
            } else if (i + 1 < arguments.size()) {
                value = arguments.at(++i);
            } else {
                return usageError(QStringLiteral("--max-age needs a number of hours"));
            }
            bool ok = false;
            const int hours = value.toInt(&ok);
            // Example: '48' passes, while '-1', '1.5', 'abc' and 876001 return Usage.
            if (!ok || hours < 0 || hours > kMaxAgeLimit)
                return usageError(
                    QStringLiteral("--max-age wants a whole number of hours from 0 to %1, not '%2'")
                        .arg(kMaxAgeLimit)
                        .arg(value));
            options->maxAgeHours = hours;
        } else {
            return usageError(QStringLiteral("unknown option '%1'").arg(arg));
        }
    }
    // These checks follow the loop, so the order of the options does not matter.
    if (options->json && options->csv)
        return usageError(QStringLiteral("--json and --csv cannot be used together"));
    if (positional.size() > 1)
        return usageError(QStringLiteral("one FOLDER at most, got %1").arg(positional.size()));
    if (!positional.isEmpty()) {
        const QFileInfo folder(positional.first());
        // A missing path or a plain file returns Usage without the help hint.
        if (positional.first().isEmpty() || !folder.isDir()) {
            printError(QStringLiteral("folder not found: %1").arg(positional.first()));
            return Usage;
        }
        // Clean: a trailing separator would leave the folder without a name.
        options->folder = QDir::toNativeSeparators(QDir::cleanPath(folder.absoluteFilePath()));
    }
    return -1;
}

int run(const Options &options)
{
    // The progress line is drawn only on a terminal, so redirected stderr gets no control
    // sequences.
    const bool terminal = isatty(fileno(stderr)) != 0;
    ProgressLine progress(options.progress && terminal);

    // What could not be saved is told on stderr, and ends the run with NotSaved.
    SaveFailures *saves = SaveFailures::instance();
    // Failures already told before these connections existed are replayed here, so none goes
    // unseen.
    for (const QString &text : saves->told())
        progress.message(text);
    QObject::connect(saves, &SaveFailures::saveFailed,
                     [&progress](const QString &, const QString &text) { progress.message(text); });
    QObject::connect(saves, &SaveFailures::notice,
                     [&progress](const QString &text) { progress.message(text); });
    removeAllSaveLeftovers();

    TMyDataModule dataModule;
    // A negative value keeps the configured freshness age; 0 makes every cached title stale.
    if (options.maxAgeHours >= 0)
        setCacheMaxAgeHoursOverride(options.maxAgeHours);

    // Box messages of the network layer go where the checker's messages go.
    QObject::connect(ConnectionState::instance(), &ConnectionState::messageRequested,
                     [&progress](const QString &text) { progress.message(text); });

    GameLibrary library(&dataModule);
    bool noFolderConfigured = false;
    QObject::connect(&library, &GameLibrary::message,
                     [&progress](const QString &text) { progress.message(text); });
    // The checker cannot show a settings page; it records the case, keeps going until the workers
    // end and then exits with Usage.
    QObject::connect(&library, &GameLibrary::settingsPageRequested, [&] {
        noFolderConfigured = true;
        progress.message(QStringLiteral("No game folder is configured: set Path1..Path5 and "
                                        "isPath1..isPath5 in %1, or give a FOLDER.")
                             .arg(QDir::toNativeSeparators(settingsFilePath())));
    });
    // One handed-over package: the desktop opens its Game Info page, which
    // checks a title that is neither up to date nor outdated.
    QObject::connect(&library, &GameLibrary::gameInfoRequested,
                     [&library] { library.GameInfoSync(); });
    QObject::connect(&library, &GameLibrary::countTextChanged,
                     [&](const QString &text) { progress.show(text); });

    // The walk reads ahead while the game cache loads; it tells nothing
    // before the scan begins.
    ParamFolder = options.folder;
    library.prepareFindGame();

    // The record server's date stamps what the cache writes; ask for it early.
    GetCurrentDate(QStringLiteral("/"));
    progress.show(QStringLiteral("Loading the game cache..."));
    // Whether the cache file was damaged is known only after this load, so the check below must
    // follow it.
    getLastVersion();
    if (GameCacheNotifier::instance()->cacheFileDamaged()) {
        progress.message(GameCacheNotifier::damagedFileMessage());
        printError(QStringLiteral("the local game cache %1 was damaged and has been deleted; "
                                  "run the check again")
                       .arg(QDir::toNativeSeparators(cashGameFilePath())));
        // Waiting up to five seconds lets the server-time worker started above end before the
        // process exits.
        TGetTimeThread::waitForAll(5000);
        return Failure;
    }

    // Only a run without FOLDER depends on the ticks; a given FOLDER is scanned whatever the
    // settings say.
    if (options.folder.isEmpty() && !anyFolderEnabled()) {
        // Folders set but none ticked (a settings file cut short loses the
        // flags first): a script must not read an empty table as "no games".
        printError(QStringLiteral("no game folder is enabled: set isPath1..isPath5 to 1 in %1, "
                                  "or give a FOLDER")
                       .arg(QDir::toNativeSeparators(settingsFilePath())));
        TGetTimeThread::waitForAll(5000);
        return Usage;
    }

    progress.show(QStringLiteral("Scanning..."));
    // Every worker started has to end before the table is printed.
    auto waitUntil = [&library](auto signal, auto busy) {
        QEventLoop loop;
        QObject::connect(&library, signal, &loop, &QEventLoop::quit);
        // Connecting before testing busy() covers both orders: a scan already finished skips the
        // loop, and one still running quits it through the signal.
        if (busy())
            loop.exec();
    };
    library.FindGame();
    waitUntil(&GameLibrary::scanFinished, [&library] { return library.isScanRunning(); });
    // With a FOLDER the latest versions are asked during the scan itself, so no separate update
    // check runs.
    if (options.sync && options.folder.isEmpty() && !noFolderConfigured)
        library.CheckUpdate();
    // This wait happens even without --sync, since the scan can start checks of its own, such as
    // GameInfoSync for one handed-over package.
    waitUntil(&GameLibrary::syncsFinished, [&library] { return library.runningSyncs() > 0; });
    progress.clear();
    TGetTimeThread::waitForAll(5000);

    if (noFolderConfigured)
        return Usage;

    const Table *table = dataModule.cdsPs4();
    // When the scan made no table, an empty one is created so every printer gets a table.
    if (!table)
        table = dataModule.createPs4();
    // JSON and CSV hold rows only (what scripts read); the files that made
    // none are told on stderr there, below the table otherwise.
    const QString notRecognised = notRecognisedText(library.notRecognisedFiles());
    if (options.json || options.csv) {
        const QByteArray rows = options.json ? tableAsJson(*table, library.packageFiles())
                                             : tableAsCsv(*table, library.packageFiles());
        // The rows are already encoded bytes and are written raw, without writeTo's UTF-8
        // conversion.
        std::fwrite(rows.constData(), 1, size_t(rows.size()), stdout);
        if (!notRecognised.isEmpty())
            writeTo(stderr, notRecognised);
    } else {
        writeTo(stdout, tableAsText(*table, library.packageFiles()));
        if (!notRecognised.isEmpty())
            writeTo(stdout, QLatin1Char('\n') + notRecognised);
    }
    std::fflush(stdout);
    // Any save failure counted by now turns a printed table into NotSaved.
    return saves->count() > 0 ? NotSaved : Ok;
}

} // namespace Checker
