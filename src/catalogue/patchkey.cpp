/*
 * Finds a title's patch key and its latest version. SetKeyOfGame fetches the title's PS4 or PS5
 * catalogue page, up to TitlePageAttempts times, and cuts the key out of its data-loadparams text.
 * GetLastVersionGame then asks the PS4 catalogue's loadpatches API with that key, or reads a
 * fallback site's page when there is no key. A fetch that fails, or a rate-limit answer, sets
 * *failed. An empty result with *failed unset means a source answered but gave no version.
 */
#include "catalogue/patchkey.h"

#include "catalogue/cataloguefetch.h"
#include "catalogue/coverimage.h"
#include "foundation/endpoints.h"
#include "foundation/eventlog.h"
#include "net/httpclient.h"

namespace {

const QString kLogClass = QStringLiteral("TfmMain");
// A double quote, card-header, a double quote, ">", "Version" and one blank.
const QString kFallbackMarker = QStringLiteral("\"card-header\">Version ");

// `failed` may be null for callers that ignore failures.
void markFailed(bool *failed)
{
    if (failed)
        *failed = true;
}

QString catalogueOf(const QString &platform)
{
    if (platform == QLatin1String("PS4"))
        return Endpoints::ps4Catalogue();
    if (platform == QLatin1String("PS5"))
        return Endpoints::ps5Catalogue();
    return QString();
}

QString versionFromPatchList(const QString &code, const QString &key, bool *failed)
{
    Json body = Json::object();
    body["titleid"] = code.toStdString();
    body["key"] = key.toStdString();
    std::optional<Json> answer;
    // At most three calls, stopping at the first one that gives any answer.
    for (int call = 0; call < 3 && !answer; ++call) {
        answer = CallRestApi(Endpoints::ps4Catalogue(), QStringLiteral("/api/internal"),
                             QStringLiteral("loadpatches"), QString(), &body, RestMethod::Post);
    }
    if (!answer) {
        markFailed(failed);
        return QString();
    }
    // An error object of a rate limit says nothing about the title.
    QString status;
    // A status of 429 counts as a failure only when the answer carries no "patches" member.
    if (!answer->contains("patches") && TryGetJsonText(*answer, QStringLiteral("status"), status)
        && status == QLatin1String("429")) {
        markFailed(failed);
        return QString();
    }
    return latestOfPatchList(*answer);
}

QString versionFromFallbackSite(const QString &code, bool *failed)
{
    const QString site = Endpoints::fallbackSite();
    if (site.isEmpty() || !isSafeTitleId(code))
        return QString();
    // The five characters after the four-letter prefix: "CUSA01234" gives "01234". A shorter code
    // gives fewer characters.
    const CataloguePage page
        = fetchCataloguePage(site + QStringLiteral("/updates/CUSA/") + code.mid(4, 5));
    if (page.failed()) {
        markFailed(failed);
        return QString();
    }
    return CutVersionOfFallbackPage(page.body);
}

} // namespace

// When several patches are marked is_latest, the last one with a readable version wins. The result
// is empty when no patch qualifies.
QString latestOfPatchList(const Json &answer)
{
    QString result;
    Json patches;
    if (!TryGetJsonArray(answer, QStringLiteral("patches"), patches))
        return result;
    for (const Json &patch : patches) {
        bool latest = false;
        if (!TryGetJsonBool(patch, QStringLiteral("is_latest"), latest) || !latest)
            continue;
        bool ok = false;
        const QString version = GetJsonText(patch, QStringLiteral("version"), &ok);
        if (ok)
            result = version;
    }
    return result;
}

QString CutKeyOfPage(const QString &page)
{
    // Finds the first data-loadparams, then 'key' after it (15 and 5 skip those two words). The
    // key is the text between the next pair of single quotes: "'key': 'ab12'" gives "ab12".
    int at = page.indexOf(QLatin1String("data-loadparams"));
    if (at < 0)
        return QString();
    at = page.indexOf(QLatin1String("'key'"), at + 15);
    if (at < 0)
        return QString();
    const int open = page.indexOf(QLatin1Char('\''), at + 5);
    if (open < 0)
        return QString();
    const int close = page.indexOf(QLatin1Char('\''), open + 1);
    if (close < 0)
        return QString();
    return page.mid(open + 1, close - open - 1);
}

QString CutVersionOfFallbackPage(const QString &page)
{
    const int at = page.indexOf(kFallbackMarker);
    if (at < 0)
        return QString();
    // Exactly five characters after the marker, so "Version 01.05" gives "01.05", or fewer at the
    // end of the page.
    return page.mid(at + kFallbackMarker.size(), 5);
}

TGame SetKeyOfGame(const TGame &game, bool *failed)
{
    TGame copy = game;
    AddLog(kLogClass, QStringLiteral("SetKeyOfGame.Code"), copy.code);
    // A key the game already has is returned without any fetch.
    if (!copy.key.isEmpty()) {
        AddLog(kLogClass, QStringLiteral("SetKeyOfGame.FoundKey"), copy.key);
        return copy;
    }
    const QString catalogue = catalogueOf(copy.platform);
    CataloguePage page;
    // A title ID that could leave the title's own path is never asked for.
    if (!catalogue.isEmpty() && isSafeTitleId(copy.code)) {
        const QString url = catalogue + QLatin1Char('/') + encodeTitleIdForUrl(copy.code);
        for (int attempt = 0; attempt < TitlePageAttempts; ++attempt) {
            page = fetchCataloguePage(url);
            if (!page.failed())
                break;
            AddLog(kLogClass, QStringLiteral("SetKeyOfGame.Error"), QString());
        }
        if (page.failed())
            markFailed(failed);
    } else {
        AddLog(kLogClass, QStringLiteral("SetKeyOfGame.Error"), QString());
    }
    // A page without data-loadparams also gives an empty key, but it leaves *failed unset.
    if (page.failed())
        return copy;
    copy.key = CutKeyOfPage(page.body);
    AddLog(kLogClass, QStringLiteral("SetKeyOfGame.SetKey"), copy.key);
    return copy;
}

QString GetLastVersionGame(const QString &code, const QString &key, bool *failed)
{
    AddLog(kLogClass, QStringLiteral("GetLastVersionGame.Code"), code);
    // The key picks the source: the patch list needs it, and the fallback site is only asked when
    // it is empty.
    QString result = key.isEmpty() ? versionFromFallbackSite(code, failed)
                                   : versionFromPatchList(code, key, failed);
    AddLog(kLogClass, QStringLiteral("GetLastVersionGame.LastPatch"), result);
    return result;
}
