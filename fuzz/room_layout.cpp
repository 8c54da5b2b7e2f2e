// Room layout files ("layout.json"): the decoder, every accessor the room reads, and the
// pixel rectangles and fire layer the drawing makes of a layout's numbers.
#include "room/RoomLayout.h"
#include "room/RoomRegions.h"
#include "room/RoomView.h"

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

    // The rectangles as the room view makes them for a 1920 x 1080 painting filling a
    // window of that size, at twice its pixels.
    RoomUniforms u;
    u.sizePx = {3840, 2160};
    u.scale = 2;
    if (const double pixel = layout->artPixel(); pixel > 1)
        u.pix = {float(pixel * 2), 0, 0, 0};
    auto px = [](const LayoutRect& r) {
        return Float4{float(r[0] * 3840), float(r[1] * 2160), float(r[2] * 3840), float(r[3] * 2160)};
    };
    u.firebox = px(layout->firebox);
    u.basket = px(layout->basket);
    (void)roomregions::regionPx(u.firebox, u);
    (void)roomregions::regionPx(u.basket, u);
    for (const LayoutRect& pane : layout->usedPanes())
        (void)roomregions::regionPx(px(pane), u);
    if (const auto mask = layout->usableGlassMask())
        (void)roomregions::regionPx(px(mask->rect), u);
    (void)RoomView::fireLayerSize(u, DrawTiers::Tier::full);
    (void)RoomView::fireLayerSize(u, DrawTiers::Tier::economical);
    return 0;
}
