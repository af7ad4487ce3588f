// Package file names come from any folder the user points us at.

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
    // What the scan relies on: a nine-character ID of a known kind, and a
    // version of the form NN.NN or none.
    const bool idOk = p.titleId.size() == 9
        && (p.titleId.startsWith(QLatin1String("CUSA")) || p.titleId.startsWith(QLatin1String("PPSA")));
    const bool versionOk = p.version.isEmpty()
        || (p.version.size() == 5 && p.version.at(2) == QLatin1Char('.'));
    if (!idOk || !versionOk)
        abort();
    return 0;
}
