// cashGame.dat and Advertising.dat are read back at every start; a damaged or
// forged file must be refused, never crash or fill memory.

#include "foundation/datamodule.h"
#include "foundation/tablefile.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QIODevice>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

QVariant keep(const FieldDef &, const QVariant &v)
{
    return v;
}

// The input as the payload of a file with a sound header and checksum, so the
// fuzzer reaches the rows instead of stopping at the SHA-256.
QByteArray sealed(const QByteArray &payload)
{
    QByteArray file("VNKT");
    QDataStream h(&file, QIODevice::WriteOnly | QIODevice::Append);
    h << quint32(1) << quint64(payload.size());
    return file + payload + QCryptographicHash::hash(payload, QCryptographicHash::Sha256);
}

void check(const QByteArray &file, const QVector<FieldDef> &fields)
{
    const auto rows = TableFile::decode(file, fields, keep);
    if (!rows)
        return;
    // What loads must save and load again unchanged.
    const QByteArray again
        = TableFile::encode(QStringLiteral("t"), fields, int(rows->size()),
                            [&](int r, int f) { return (*rows)[size_t(r)].at(f); });
    const auto reread = TableFile::decode(again, fields, keep);
    if (again.isEmpty() || !reread || *reread != *rows)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input
        = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    static const QVector<FieldDef> tables[]
        = {TMyDataModule::cashGameSiteFields(), TMyDataModule::advertisingFields()};
    const QByteArray file = sealed(input);
    for (const QVector<FieldDef> &fields : tables) {
        check(input, fields);
        check(file, fields);
    }
    return 0;
}
