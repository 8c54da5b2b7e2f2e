// The update feed: parsed, its versions compared and the offered update chosen.
#include "platform/updates/UpdateFeed.h"
#include "platform/updates/UpdateSignature.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray json = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QString why;
    const auto items = UpdateFeed::parse(json, &why);
    if (!items)
        return 0;
    for (const UpdateItem& item : *items) {
        (void)UpdateFeed::allowedAddress(item.url, false);
        (void)UpdateFeed::allowedAddress(item.url, true);
        for (const UpdateItem& other : *items)
            (void)UpdateFeed::compareVersions(item.version, other.version);
        // The signature is checked against a key of the wrong and of the right length.
        (void)UpdateSignature::verify(json, item.signature, QByteArray(32, '\x01'));
        (void)UpdateSignature::verify(json, item.signature, QByteArray(7, '\x01'));
    }
    for (const char* current : {"0.0.1", "0.1.0", "99999999999999999999.1", "1.2.3.4.5"})
        (void)UpdateFeed::newestNewer(*items, QString::fromLatin1(current));
    return 0;
}
