#include "catalogue/searchgame.h"

#include "catalogue/cataloguefetch.h"
#include "catalogue/coverimage.h"
#include "catalogue/gamecache.h"
#include "catalogue/patchkey.h"
#include "foundation/endpoints.h"
#include "foundation/eventlog.h"
#include "foundation/plaintext.h"
#include "foundation/titleid.h"
#include "net/jsonread.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace {

const QString kClass = QStringLiteral("TSearchGameThread");
const QString kPageClass = QStringLiteral("tshPs4");

// The folder's own name: its last component, empty when the path ends in a
// separator (as a file-name extraction gives it).
QString folderOwnName(const QString &folder)
{
    const QString path = QDir::fromNativeSeparators(folder);
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

} // namespace

TSearchGameThread::TSearchGameThread(const QString &code)
{
    GameInfo.code = code;
}

TGame TSearchGameThread::GetMainGameInfo(const QString &Code, const QString &GamePlatform,
                                         const QString &Folder, bool *failed)
{
    TGame game;
    game.platform = GamePlatform;
    game.code = Code;

    QString catalogue;
    if (GamePlatform == QLatin1String("PS4"))
        catalogue = Endpoints::ps4Catalogue();
    else if (GamePlatform == QLatin1String("PS5"))
        catalogue = Endpoints::ps5Catalogue();
    if (GamePlatform.isEmpty()) {
        AddLog(kClass, QStringLiteral("Execute.code"), Code);
        AddLog(kClass, QStringLiteral("Execute.GamePlatform"), QStringLiteral("NULL"));
    }

    CataloguePage page;
    if (!catalogue.isEmpty()) {
        // The term is a query value: encoded, so it cannot add parameters.
        page = fetchCataloguePage(catalogue + QStringLiteral("/api/internal/search?term=")
                                  + QString::fromLatin1(QUrl::toPercentEncoding(Code)));
        if (page.failed() && failed)
            *failed = true;
    }
    // No answer, an empty one, a server error or a rate-limit page: the
    // catalogue could not be asked.
    if (page.failed()) {
        game.title = folderOwnName(Folder);
        game.found = false;
        game.error = true;
        return game;
    }

    ReadSearchAnswer(page.body, Folder, game);
    if (game.error && failed)
        *failed = true;
    return game;
}

void TSearchGameThread::ReadSearchAnswer(const QString &body, const QString &Folder, TGame &game)
{
    const QString code = game.code;
    game.error = false;
    const std::string text = body.toStdString();
    JsonRefusal refusal = JsonRefusal::None;
    const std::optional<Json> parsed = parseJson(text, &refusal);
    AddLog(kPageClass, QStringLiteral("SearchGame.Response"),
           parsed ? logExcerpt(body) : body.left(200));
    // An answer nested past any real one is no answer: the title could not be
    // checked. One that is not JSON (an HTML error page) is an unknown title.
    if (refusal == JsonRefusal::TooDeep) {
        game.title = folderOwnName(Folder);
        game.found = false;
        game.error = true;
        return;
    }
    bool success = false;
    if (!parsed || !parsed->is_object()
        || !TryGetJsonBool(*parsed, QStringLiteral("success"), success) || !success)
        return;
    const Json &answer = *parsed;

    Json results = Json::array();
    TryGetJsonArray(answer, QStringLiteral("results"), results);
    if (!results.is_array())
        results = Json::array();
    for (const Json &result : results) {
        game.found = true;
        if (!result.is_object() || !result.contains("titleid"))
            continue;
        // Only a well-formed ID may replace the one from the file name: the
        // code names the row, the cover file and the catalogue addresses.
        const QString titleId = GetJsonText(result, QStringLiteral("titleid")).toUpper();
        game.code = isWellFormedTitleId(titleId) ? titleId : code;
        if (!result.contains("name"))
            continue;
        game.title = withoutControlCharacters(GetJsonText(result, QStringLiteral("name")));
        if (!result.contains("region"))
            continue;
        game.region = withoutControlCharacters(GetJsonText(result, QStringLiteral("region")));
        if (!result.contains("icon"))
            continue;
        game.urlImage = withoutControlCharacters(GetJsonText(result, QStringLiteral("icon")));
        break;
    }
    if (results.empty()) {
        game.title = folderOwnName(Folder);
        game.found = false;
    }
}

void TSearchGameThread::Execute()
{
    AddLog(kPageClass, QStringLiteral("SearchGame.term"), GameInfo.code);
    if (GameInfo.code.isEmpty())
        return;

    bool changed = false;
    bool failed = false;
    const bool stale = IsCash && (Stale ? *Stale : isCashStale(GameInfo));

    if (!IsCash) {
        GameInfo = GetMainGameInfo(GameInfo.code, GameInfo.platform, Folder, &failed);
        if (GameInfo.error) {
            CatalogueFailed = failed;
            return;
        }
        changed = true;
    }

    if (GameInfo.found && GameInfo.key.isEmpty()) {
        GameInfo = SetKeyOfGame(GameInfo, &failed);
        changed = true;
    }

    if (GameInfo.version.isEmpty()) {
        GameInfo.version = GetLastVersionGame(GameInfo.code, GameInfo.key, &failed);
        if (GameInfo.version.isEmpty()) {
            // A title the search knows whose version could not be fetched was
            // not checked; that says nothing about whether the catalogue knows it.
            GameInfo.error = failed && GameInfo.found;
            if (!GameInfo.error)
                GameInfo.version = QStringLiteral("01.00");
            GameInfo.found = false;
        }
        changed = true;
    } else if (stale) {
        // A cached version may be out of date: ask again, keep the rest. Only a
        // version actually found replaces it; anything else keeps the cached one
        // and the next check tries again.
        Refreshed = true;
        bool refreshFailed = false;
        const QString version = GetLastVersionGame(GameInfo.code, GameInfo.key, &refreshFailed);
        if (!refreshFailed && !version.isEmpty()) {
            GameInfo.version = version;
            changed = true;
        }
        failed = failed || refreshFailed;
    }

    CatalogueFailed = failed;
    // A passing failure must not be cached for every installation.
    if (changed && !failed) {
        SetCashOnServer(GameInfo);
        CashWritten = true;
        if (!LocalCashByCaller)
            SetCashLocal(GameInfo);
    }

    SetImageGame(GameInfo);
}

bool TSearchGameThread::SetImageGame(const TGame &game)
{
    return ::SetImageGame(game);
}
