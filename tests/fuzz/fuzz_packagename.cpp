// Package file names come from any folder the user points us at.

#include "foundation/titleid.h"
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
    // platform, and a version of the form NN.NN or none.
    const bool idOk = isWellFormedTitleId(p.titleId)
        && name.contains(p.titleId, Qt::CaseInsensitive)
        && p.platform == platformOfTitleId(p.titleId) && !p.platform.isEmpty();
    bool versionOk = p.version.isEmpty() || p.version.size() == 5;
    for (int i = 0; versionOk && i < p.version.size(); ++i)
        versionOk = i == 2
            ? p.version.at(i) == QLatin1Char('.')
            : (p.version.at(i) >= QLatin1Char('0') && p.version.at(i) <= QLatin1Char('9'));
    if (!idOk || !versionOk)
        abort();
    return 0;
}
