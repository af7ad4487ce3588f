#include "catalogue/gamecache.h"

#include "foundation/apppath.h"
#include "foundation/backgroundcall.h"
#include "foundation/datamodule.h"
#include "foundation/eventlog.h"
#include "foundation/plaintext.h"
#include "foundation/savefile.h"
#include "foundation/settings.h"
#include "foundation/table.h"
#include "net/espoobject.h"
#include "net/jsonread.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QTimer>

#include <atomic>

namespace {

const QString kLogClass = QStringLiteral("Utility");
const QString kEntity = QStringLiteral("CGame");
const QString kServerDateFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

bool g_loaded = false;
// The local layer whose writes cashGame.dat does not have yet; null when the
// file is up to date (or that table is gone with its data module).
QPointer<Table> g_unsaved;
int g_unsavedWrites = 0;
bool g_saveScheduled = false;
constexpr int kCashSaveRows = 100;
constexpr int kCashSaveMs = 2000;
std::atomic<int> g_maxAgeOverride {-1};
std::atomic<int> g_maxAgeOfRun {-1};
int g_maxAgeScopes = 0;

// "yyyy-MM-dd hh:mm:ss" read digit by digit: a record load reads hundreds of
// dates, and a parse by format goes through the local time zone for each.
// Null when the text is not of that form or names no real date and time.
QDateTime parseServerDateDigits(const QString &text)
{
    if (text.size() != 19)
        return {};
    int fields[6] = {};
    int field = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (i == 4 || i == 7 || i == 10 || i == 13 || i == 16) {
            if (c != (i < 10 ? u'-' : i == 10 ? u' ' : u':'))
                return {};
            ++field;
        } else if (c >= u'0' && c <= u'9') {
            fields[field] = fields[field] * 10 + (c - u'0');
        } else {
            return {};
        }
    }
    const QDate date(fields[0], fields[1], fields[2]);
    const QTime time(fields[3], fields[4], fields[5]);
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time, Qt::UTC);
}

// The server's dateUpdate texts are in UTC (Tehran time minus 3:30).
QDateTime parseServerDate(const QString &text)
{
    if (QDateTime d = parseServerDateDigits(text); d.isValid())
        return d;
    QDateTime d = QDateTime::fromString(text, kServerDateFormat);
    if (!d.isValid())
        return d;
    d.setTimeSpec(Qt::UTC);
    return d;
}

Table *cashTable()
{
    TMyDataModule *dm = TMyDataModule::instance();
    return dm ? dm->cdsCashGameSite() : nullptr;
}

bool loadCashFile(Table *table);

// The local layer, opened when a write comes before the first load: with the
// rows of cashGame.dat, which the next save would otherwise replace by the
// few rows written.
Table *openCashTable()
{
    TMyDataModule *dm = TMyDataModule::instance();
    if (!dm)
        return nullptr;
    if (Table *t = dm->cdsCashGameSite())
        return t;
    Table *t = dm->createCashGameSite();
    loadCashFile(t);
    return t;
}

bool saveCashFile(const Table *table)
{
    // Without its folder the file would land in the current directory.
    if (GetAppPath(QStringLiteral("data/game"), AppStore::Cache).isEmpty()) {
        SaveFailures::reportSkipped(SaveFailures::folderNotWritableMessage(
            appFolderPath(QStringLiteral("data/game"), AppStore::Cache)));
        g_unsaved = const_cast<Table *>(table);
        return false;
    }
    SaveFailure failure;
    const bool ok = table->saveToFile(cashGameFilePath(), &failure);
    if (!ok) {
        AddLog(kLogClass, QStringLiteral("getLastVersion.Save"), QStringLiteral("Error"), true);
        SaveFailures::report(failure);
    }
    g_unsaved = ok ? nullptr : const_cast<Table *>(table);
    if (ok)
        g_unsavedWrites = 0;
    return ok;
}

// Saving the whole file after every write made a run of thousands of titles
// quadratic: writes mark the file stale, and it is saved in batches (every
// kCashSaveRows writes, or kCashSaveMs after the first unsaved one), so a
// killed run keeps what it learnt; and at the end of a scan, of the last
// sync, of the controller and of the program.
void markCashDirty(Table *table)
{
    g_unsaved = table;
    ++g_unsavedWrites;
    QCoreApplication *app = QCoreApplication::instance();
    static bool hooked = false;
    if (!hooked && app) {
        hooked = true;
        QObject::connect(app, &QCoreApplication::aboutToQuit, [] { flushCashFile(); });
    }
    if (g_unsavedWrites >= kCashSaveRows) {
        flushCashFile();
        return;
    }
    if (!g_saveScheduled && app) {
        g_saveScheduled = true;
        QTimer::singleShot(kCashSaveMs, app, [] {
            g_saveScheduled = false;
            flushCashFile();
        });
    }
}

QString serverDateText(const QDateTime &utc)
{
    return utc.toString(kServerDateFormat);
}

// Loads cashGame.dat when it exists. A file that cannot be read is deleted and
// the front end is told to end the program; false then.
bool loadCashFile(Table *table)
{
    const QString path = cashGameFilePath();
    if (!QFile::exists(path))
        return true;
    if (table->loadFromFile(path))
        return true;
    AddLog(kLogClass, QStringLiteral("getLastVersion.LoadFile"), QStringLiteral("Error"), true);
    QFile::remove(path);
    GameCacheNotifier::instance()->reportDamaged();
    return false;
}

// The current row (appended or being edited) from a game record; posts it.
void writeRow(Table *table, const TGame &game)
{
    table->setValue(QStringLiteral("id"), game.id);
    table->setValue(QStringLiteral("code"), game.code);
    table->setValue(QStringLiteral("title"), game.title);
    table->setValue(QStringLiteral("key"), game.key);
    table->setValue(QStringLiteral("version"), game.version);
    table->setValue(QStringLiteral("region"), game.region);
    table->setValue(QStringLiteral("urlImage"), game.urlImage);
    table->setValue(QStringLiteral("platform"), game.platform);
    table->setValue(QStringLiteral("found"), game.found);
    table->setValue(QStringLiteral("dateUpdate"), game.dateUpdate);
    table->post();
}

QString firstId(const Json *list)
{
    if (!list || !list->is_array() || list->empty())
        return QString();
    return GetJsonText(list->front(), QStringLiteral("id"));
}

} // namespace

GameCacheNotifier *GameCacheNotifier::instance()
{
    static GameCacheNotifier notifier;
    return &notifier;
}

QString GameCacheNotifier::damagedFileMessage()
{
    return tr("لطفا نرم افزار را مجددا اجرا کنید");
}

void GameCacheNotifier::reportDamaged()
{
    m_damaged = true;
    Q_EMIT fatalCacheError(damagedFileMessage());
}

QString cashGameFilePath()
{
    return GetAppPath(QStringLiteral("data/game"), AppStore::Cache)
        + QStringLiteral("cashGame.dat");
}

bool ReadServerGame(const Json &record, TGame &game)
{
    if (!record.is_object())
        return false;
    struct Text
    {
        const char *member;
        QString TGame::*field;
    };
    static const Text texts[] = {
        {"id", &TGame::id},
        {"code", &TGame::code},
        {"name", &TGame::title},
        {"key", &TGame::key},
        {"version", &TGame::version},
        {"region", &TGame::region},
        {"platform", &TGame::platform},
        {"icon", &TGame::urlImage},
    };
    TGame read;
    for (const Text &t : texts) {
        bool ok = false;
        // Records are written by every user's client: keep no control characters.
        read.*t.field = withoutControlCharacters(GetJsonText(record, QLatin1String(t.member), &ok));
        if (!ok)
            return false;
    }
    bool ok = false;
    read.dateUpdate
        = parseServerDate(GetJsonText(record, QStringLiteral("dateUpdate"), &ok).left(19));
    if (!ok || !read.dateUpdate.isValid())
        return false;
    read.found = GetJsonBool(record, QStringLiteral("orbispatches"), &ok);
    if (!ok)
        return false;
    game = read;
    return true;
}

int JoinCash(const QVector<TGame> &games)
{
    if (games.isEmpty())
        return 0;
    Table *table = openCashTable();
    if (!table)
        return 0;
    int joined = 0;
    table->disableControls();
    for (const TGame &game : games) {
        if (game.code.isEmpty())
            continue;
        if (table->locate(QStringLiteral("code"), game.code)) {
            // A row of this run (or a newer load) is as new as the server's.
            if (table->dateTime(QStringLiteral("dateUpdate")) >= game.dateUpdate)
                continue;
            table->edit();
        } else {
            table->append();
        }
        writeRow(table, game);
        ++joined;
    }
    table->enableControls();
    if (joined > 0)
        markCashDirty(table);
    return joined;
}

bool isCashLoaded()
{
    return g_loaded;
}

void resetCashLoaded()
{
    g_loaded = false;
}

namespace {

// What the server gave for the load of the local layer, read on any thread.
struct CashLoad
{
    enum Outcome { NoList, Empty, Records, BadRecord } outcome = NoList;
    QVector<TGame> games;
    Json badRecord;
};

// True when a load should be asked for at all (logs its start).
bool cashLoadWanted()
{
    AddLog(kLogClass, QStringLiteral("getLastVersion"), QStringLiteral("Start"));
    return !g_loaded && TMyDataModule::instance();
}

CashLoad fetchCashLoad()
{
    CashLoad load;
    TEspoObject query(kEntity);
    query.AddWhere(QStringLiteral("platform"), QStringLiteral("equals"), QStringLiteral("PS4"));
    query.SetMaxRecord(1000);
    if (!query.Filter())
        return load;
    const Json *list = query.GetData();
    if (!list || !list->is_array() || list->empty()) {
        load.outcome = CashLoad::Empty;
        return load;
    }
    load.games.reserve(int(list->size()));
    for (const Json &record : *list) {
        TGame game;
        if (!ReadServerGame(record, game)) {
            load.outcome = CashLoad::BadRecord;
            load.badRecord = record;
            return load;
        }
        load.games.append(game);
    }
    load.outcome = CashLoad::Records;
    return load;
}

// The local layer is replaced only now, so that it answers from its old rows
// while the request is under way.
void applyCashLoad(const CashLoad &load)
{
    TMyDataModule *dm = TMyDataModule::instance();
    if (!dm || g_loaded)
        return;
    flushCashFile(); // the file may be read again below
    Table *table = dm->createCashGameSite(); // created empty, or emptied
    switch (load.outcome) {
    case CashLoad::NoList:
        loadCashFile(table);
        return;
    case CashLoad::Empty:
        return;
    case CashLoad::BadRecord:
    case CashLoad::Records:
        break;
    }
    // The records before a bad one stay when there is no file to fall back to.
    table->disableControls();
    for (const TGame &game : load.games) {
        table->append();
        writeRow(table, game);
    }
    table->enableControls();
    if (load.outcome == CashLoad::BadRecord) {
        AddLog(kLogClass, QStringLiteral("getLastVersion.Record"), JsonText(load.badRecord), true);
        loadCashFile(table);
        return;
    }
    g_loaded = true;
    saveCashFile(table);
}

WorkerPool &cashLoadPool()
{
    static WorkerPool pool;
    return pool;
}

} // namespace

void getLastVersion()
{
    if (cashLoadWanted())
        applyCashLoad(fetchCashLoad());
}

void getLastVersionInBackground(QObject *context, std::function<void()> done)
{
    if (!cashLoadWanted()) {
        done();
        return;
    }
    runInBackground(&cashLoadPool(), context, fetchCashLoad,
                    [done = std::move(done)](const CashLoad &load) {
                        applyCashLoad(load);
                        done();
                    });
}

bool waitForCashLoads(int msecs)
{
    return cashLoadPool().waitForDone(msecs);
}

void GetCash(const QString &code, TGame &game)
{
    Table *table = cashTable();
    if (!table || !table->isActive() || !table->locate(QStringLiteral("code"), code))
        return;
    game.id = table->text(QStringLiteral("id"));
    game.title = table->text(QStringLiteral("title"));
    game.code = table->text(QStringLiteral("code"));
    game.key = table->text(QStringLiteral("key"));
    game.version = table->text(QStringLiteral("version"));
    game.region = table->text(QStringLiteral("region"));
    game.dateUpdate = table->dateTime(QStringLiteral("dateUpdate"));
    game.urlImage = table->text(QStringLiteral("urlImage"));
    game.platform = table->text(QStringLiteral("platform"));
    game.found = table->boolean(QStringLiteral("found"));
}

void SetCash(TGame &game)
{
    SetCashOnServer(game);
    SetCashLocal(game);
}

void SetCashOnServer(TGame &game)
{
    AddLog(kLogClass, QStringLiteral("getLastVersion"), QStringLiteral("Start"));
    const QDateTime written = cashNow();
    const QString writtenText = serverDateText(written);

    TEspoObject query(kEntity);
    query.AddWhere(QStringLiteral("code"), QStringLiteral("equals"), game.code);
    if (query.Filter()) {
        const Json *list = query.GetData();
        TEspoObject change(kEntity);
        if (list && list->is_array() && !list->empty()) {
            change.SetData(QStringLiteral("orbispatches"), ftBoolean, game.found);
            change.SetData(QStringLiteral("dateUpdate"), ftString, writtenText);
            change.SetData(QStringLiteral("version"), ftString, game.version);
            change.SetData(QStringLiteral("key"), ftString, game.key);
            change.Edit(game.id.isEmpty() ? firstId(list) : game.id);
        } else {
            change.SetData(QStringLiteral("code"), ftString, game.code);
            change.SetData(QStringLiteral("name"), ftString, game.title);
            change.SetData(QStringLiteral("version"), ftString, game.version);
            change.SetData(QStringLiteral("region"), ftString, game.region);
            change.SetData(QStringLiteral("key"), ftString, game.key);
            change.SetData(QStringLiteral("platform"), ftString, game.platform);
            change.SetData(QStringLiteral("icon"), ftString, game.urlImage);
            change.SetData(QStringLiteral("dateUpdate"), ftString, writtenText);
            change.SetData(QStringLiteral("orbispatches"), ftBoolean, game.found);
            game.id = change.Insert();
        }
    }

    // The local layer keeps the time written too (not the record's old one), so
    // that a fresh answer is not asked again at the next start.
    game.dateUpdate = written;
}

void SetCashLocal(const TGame &game)
{
    Table *table = openCashTable();
    if (!table)
        return;
    if (table->locate(QStringLiteral("code"), game.code))
        table->edit();
    else
        table->append();
    writeRow(table, game);
    markCashDirty(table);
}

QString cachedId(const QString &code)
{
    Table *table = cashTable();
    if (code.isEmpty() || !table || !table->isActive()
        || !table->locate(QStringLiteral("code"), code))
        return QString();
    return table->text(QStringLiteral("id"));
}

void SetCashSyncResultOnServer(const QString &code, const QString &version, const QString &key,
                               const QString &knownId, const QDateTime &written)
{
    if (code.isEmpty() || version.isEmpty())
        return;
    AddLog(kLogClass, QStringLiteral("SetCashSyncResult"), code);
    QString id = knownId;
    if (id.isEmpty()) {
        TEspoObject query(kEntity);
        query.AddWhere(QStringLiteral("code"), QStringLiteral("equals"), code);
        if (!query.Filter())
            return;
        id = firstId(query.GetData());
    }
    if (id.isEmpty())
        return;
    TEspoObject change(kEntity);
    // A sync that found a version knows the title.
    change.SetData(QStringLiteral("orbispatches"), ftBoolean, true);
    change.SetData(QStringLiteral("dateUpdate"), ftString, serverDateText(written));
    change.SetData(QStringLiteral("version"), ftString, version);
    if (!key.isEmpty())
        change.SetData(QStringLiteral("key"), ftString, key);
    change.Edit(id);
}

void SetCashSyncResultLocal(const QString &code, const QString &version, const QString &key,
                            const QDateTime &written)
{
    if (code.isEmpty() || version.isEmpty())
        return;
    Table *table = cashTable();
    if (!table || !table->isActive() || !table->locate(QStringLiteral("code"), code))
        return;
    table->edit();
    table->setValue(QStringLiteral("version"), version);
    if (!key.isEmpty())
        table->setValue(QStringLiteral("key"), key);
    table->setValue(QStringLiteral("found"), true);
    table->setValue(QStringLiteral("dateUpdate"), written);
    table->post();
    markCashDirty(table);
}

void SetCashSyncResult(const QString &code, const QString &version, const QString &key)
{
    if (code.isEmpty() || version.isEmpty())
        return;
    const QDateTime written = cashNow();
    SetCashSyncResultOnServer(code, version, key, cachedId(code), written);
    SetCashSyncResultLocal(code, version, key, written);
}

void flushCashFile()
{
    if (Table *table = g_unsaved.data())
        saveCashFile(table);
}

int cacheMaxAgeHours()
{
    const int override = g_maxAgeOverride.load();
    if (override >= 0)
        return override;
    const int ofRun = g_maxAgeOfRun.load();
    if (ofRun >= 0)
        return ofRun;
    return settingLong(SettingKeys::cacheMaxAgeHours());
}

CacheMaxAgeOfRun::CacheMaxAgeOfRun()
{
    if (g_maxAgeScopes++ == 0)
        g_maxAgeOfRun = qMax(0, settingLong(SettingKeys::cacheMaxAgeHours()));
}

CacheMaxAgeOfRun::~CacheMaxAgeOfRun()
{
    if (--g_maxAgeScopes == 0)
        g_maxAgeOfRun = -1;
}

void setCacheMaxAgeHoursOverride(int hours)
{
    g_maxAgeOverride = hours < 0 ? -1 : hours;
}

QDateTime cashNow()
{
    // Whole seconds, as the server keeps them. Not the server's Tehran date
    // with the local time of day: on a machine in another zone that mix is a
    // day off around Tehran's midnight, and it would be shared with everyone.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    return QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()),
                     Qt::UTC);
}

bool isCashStale(const TGame &game, const QDateTime &now)
{
    const int hours = cacheMaxAgeHours();
    if (hours <= 0 || !game.dateUpdate.isValid())
        return true;
    const QDateTime reference = now.isValid() ? now : cashNow();
    return game.dateUpdate.addSecs(qint64(hours) * 3600) <= reference;
}
