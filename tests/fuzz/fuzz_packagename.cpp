// Package file names come from any folder the user points us at.

#include "foundation/titleid.h"
#include "foundation/versionnumber.h"
#include "scan/packagename.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString name = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    (void)hasPackageExtension(name);
    const PackageName p = parsePackageName(name);
    if (!p.isRecognised())
        return 0;
    // What the scan relies on: a well-formed ID taken from the name, its
    // platform, and a dotted version with two digits first ("01.05",
    // "01.004.000"), or none.
    const bool idOk = isWellFormedTitleId(p.titleId)
        && name.contains(p.titleId, Qt::CaseInsensitive)
        && p.platform == platformOfTitleId(p.titleId) && !p.platform.isEmpty();
    const bool versionOk = p.version.isEmpty()
        || (isVersionNumber(p.version) && p.version.indexOf(QLatin1Char('.')) == 2);
    if (!idOk || !versionOk)
        abort();
    return 0;
}
