// Answers of the catalogues and of the record server, read the way the
// program reads them: the typed member reads, the "results"/"list" arrays and
// the text cuts of the catalogue pages.

#include "catalogue/patchkey.h"
#include "net/jsonread.h"

#include <QString>

#include <cstddef>
#include <cstdint>

namespace {

const char *const kMembers[] = {"success", "results", "titleid", "name", "region", "icon",
                                "patches", "version", "list", "total", "id", "code",
                                "dateUpdate", "orbispatches", "status", "error", "key"};

void readAll(const Json &value)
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *text = reinterpret_cast<const char *>(data);
    const Json value = Json::parse(text, text + size, nullptr, false);
    if (!value.is_discarded())
        readAll(value);
    const QString page = QString::fromUtf8(text, qsizetype(size));
    (void)CutKeyOfPage(page);
    (void)CutVersionOfFallbackPage(page);
    return 0;
}
