// Answers of the catalogues and of the record server, read the way the
// program reads them: the catalogue's search answer and patch list, the shared
// cache's records, the server time, the typed member reads underneath, and
// the text cuts of the catalogue pages.

#include "catalogue/gamecache.h"
#include "catalogue/patchkey.h"
#include "catalogue/searchgame.h"
#include "foundation/titleid.h"
#include "net/jsonread.h"
#include "net/servertime.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

const char *const kMembers[] = {"success",    "results",      "titleid", "name",  "region", "icon",
                                "patches",    "version",      "list",    "total", "id",     "code",
                                "dateUpdate", "orbispatches", "status",  "error", "key"};

const QString kCode = QStringLiteral("CUSA00001");

// Outside text is kept on one line, without control characters and without
// directional overrides, isolates or zero-width spaces.
bool plain(const QString &text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator || (u >= 0x202A && u <= 0x202E)
            || (u >= 0x2066 && u <= 0x2069) || u == 0x200B)
            return false;
    }
    return true;
}

void readMembers(const Json &value)
{
    for (const char *member : kMembers) {
        const QString name = QLatin1String(member);
        bool ok = false;
        QString text;
        bool flag = false;
        Json array;
        (void)GetJsonText(value, name, &ok);
        (void)TryGetJsonText(value, name, text);
        (void)GetJsonBool(value, name, &ok);
        (void)TryGetJsonBool(value, name, flag);
        if (TryGetJsonArray(value, name, array) && array.is_array()) {
            for (const Json &item : array) {
                for (const char *inner : kMembers)
                    (void)GetJsonText(item, QLatin1String(inner), &ok);
            }
        }
    }
    (void)JsonText(value);
}

void readSearchAnswer(const QString &body)
{
    TGame game;
    game.code = kCode;
    game.platform = QStringLiteral("PS4");
    TSearchGameThread::ReadSearchAnswer(body, QStringLiteral("/games/Folder"), game);
    // Only an answer nested too deep to read leaves the title unchecked.
    JsonRefusal refusal = JsonRefusal::None;
    (void)parseJson(body.toStdString(), &refusal);
    if (game.error != (refusal == JsonRefusal::TooDeep))
        abort();
    // The code names files and addresses: only a well-formed ID replaces ours.
    if (!isWellFormedTitleId(game.code))
        abort();
    if (!plain(game.title) || !plain(game.region) || !plain(game.urlImage))
        abort();
}

// A list answer of the shared cache, record by record.
void readCacheRecords(const Json &answer)
{
    Json list;
    if (!TryGetJsonArray(answer, QStringLiteral("list"), list) || !list.is_array())
        return;
    for (const Json &record : list) {
        TGame game;
        if (!ReadServerGame(record, game))
            continue;
        if (!game.dateUpdate.isValid() || !plain(game.title) || !plain(game.region)
            || !plain(game.urlImage) || !plain(game.code))
            abort();
    }
}

void readServerTime(const Json &answer)
{
    QString text;
    // An empty time would send a worker to ask the server again.
    if (!TryGetJsonText(answer, QStringLiteral("currentDateTehran"), text) || text.isEmpty())
        return;
    SetServerTimeText(text);
    (void)GetCurrentDate();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *text = reinterpret_cast<const char *>(data);
    const QString page = QString::fromUtf8(text, qsizetype(size));
    // Read as the program reads every answer: through the one parse that
    // refuses what nests too deep.
    if (const std::optional<Json> value = parseJson(std::string_view(text, size))) {
        readMembers(*value);
        (void)latestOfPatchList(*value);
        readCacheRecords(*value);
        readServerTime(*value);
    }
    readSearchAnswer(page);
    (void)CutKeyOfPage(page);
    (void)CutVersionOfFallbackPage(page);
    return 0;
}
