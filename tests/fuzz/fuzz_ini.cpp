// setting.ini is a text file users edit by hand: any content must read, and a
// write must change its own key only.

#include "foundation/inifile.h"

#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The input is a file, then after the last 0 byte: section, key and value
    // separated by 0x01.
    const QByteArray all(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype cut = all.lastIndexOf('\0');
    const QByteArray content = cut < 0 ? all : all.left(cut);
    const QList<QByteArray> parts = (cut < 0 ? QByteArray() : all.mid(cut + 1)).split('\x01');
    const QString section = QString::fromUtf8(parts.value(0, "StringValue"));
    const QString key = QString::fromUtf8(parts.value(1, "Path1"));
    const QString value = QString::fromUtf8(parts.value(2));
    const QString other = QStringLiteral("Category1");

    IniFile ini(content);
    const auto before = ini.value(section, other);
    (void)ini.value(section, key);
    if (!ini.setValue(section, key, value))
        return 0;
    // Read back as written (values are trimmed when read), the other key as it was.
    const auto after = ini.value(section, key);
    if (!after || *after != value.trimmed())
        abort();
    if (key.trimmed().compare(other, Qt::CaseInsensitive) != 0
        && ini.value(section, other) != before)
        abort();
    // A second write of the same value changes nothing.
    const QByteArray once = ini.content();
    if (!ini.setValue(section, key, value) || ini.content() != once)
        abort();
    return 0;
}
