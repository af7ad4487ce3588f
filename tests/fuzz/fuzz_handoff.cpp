// The hand-off record arrives on a local socket from whoever connects to it.

#include "platform/handoffrecord.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray record(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto announced = HandOffRecord::dataSize(record.left(HandOffRecord::HeaderSize));
    if (announced && *announced > HandOffRecord::MaxDataSize)
        abort();
    const auto folder = HandOffRecord::decode(record);
    if (!folder)
        return 0;
    // A folder that arrived is handed on unchanged by a second instance.
    if (HandOffRecord::decode(HandOffRecord::encode(*folder)) != folder)
        abort();
    return 0;
}
