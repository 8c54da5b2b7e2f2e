// Room layout files ("layout.json"): the decoder and every accessor the room reads.
#include "room/RoomLayout.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray json = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QString error;
    const auto layout = RoomLayout::decode(json, &error);
    if (!layout)
        return 0;
    (void)layout->weatherKind();
    (void)layout->roomSeason();
    (void)layout->usedPanes();
    for (int logs = -1; logs <= 12; ++logs)
        (void)layout->logTopFraction(logs);
    (void)layout->archSpec();
    (void)layout->artPixel();
    (void)layout->usableGlassMask();
    for (int pictures = 0; pictures <= 2; ++pictures) {
        (void)RoomLayout::logPicture(pictures, pictures);
        for (int landing = -1; landing <= RoomLayout::maxLogLayers + 1; ++landing)
            (void)layout->dragSprite(pictures, landing);
    }
    if (layout->logLayers)
        for (const auto& log : *layout->logLayers)
            (void)RoomLayout::logPicture(log.tex, 2);
    return 0;
}
