// Package headers and their param.sfo come from any file the user points us
// at: the input is the whole file.

#include "scan/packageheader.h"
#include "scan/paramsfo.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray file
        = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    int reads = 0;
    qint64 bytesRead = 0;
    bool outside = false;
    const PackageHeader h = readPackageHeader(qint64(size), [&](qint64 offset, qint64 length) {
        ++reads;
        bytesRead += length;
        outside = outside || offset < 0 || length < 0 || offset + length > qint64(size);
        return file.mid(qsizetype(offset), qsizetype(length));
    });
    // Bounded: two reads, 64 KiB, never past the end.
    if (reads > 2 || bytesRead > kPackageFirstRead + kPackageMaxParamSfo || outside)
        abort();
    // What the scan relies on: a content ID of letters, digits, '-' and '_'
    // only (it never names a file), and its title ID inside it.
    if (h.outcome == PackageHeader::Read) {
        if (h.contentId.size() != 36 || h.titleId != h.contentId.mid(7, 9))
            abort();
        for (const QChar c : h.contentId) {
            if (!(c.isDigit() || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
                  || c == QLatin1Char('-') || c == QLatin1Char('_')))
                abort();
        }
    } else if (!h.contentId.isEmpty()) {
        abort();
    }
    // The same bytes read as a param.sfo of their own.
    ParamSfo sfo;
    QString error;
    (void)parseParamSfo(file, &sfo, &error);
    return 0;
}
