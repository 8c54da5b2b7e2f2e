/*
 * Translates the lofi catalogue's specs into LofiSceneInfo records: all() and named() both go
 * through info(), and an id the catalogue does not know gives an empty optional.
 */
#include "shell/SceneCatalogue.h"

#include "scenes/LofiCatalog.h"
#include "shell/StatusMenu.h"

LofiSceneInfo SceneCatalogue::info(const LofiSpec& spec)
{
    LofiSceneInfo out;
    out.id = spec.id;
    out.title = spec.title;
    out.style = spec.style;
    out.effects = spec.effects;
    // The level and on state copied here are the catalogue's own; the stored settings come in
    // later, in MenuLofiScene::read.
    for (const LofiSound& s : LofiCatalog::soundsWithVinyl(spec))
        out.sounds.push_back({s.id, s.title, s.level, s.on});
    return out;
}

std::vector<LofiSceneInfo> SceneCatalogue::all() const
{
    std::vector<LofiSceneInfo> out;
    for (const LofiSpec& spec : LofiCatalog::all())
        out.push_back(info(spec));
    return out;
}

std::optional<LofiSceneInfo> SceneCatalogue::named(const QString& id) const
{
    if (const auto spec = LofiSpec::named(id))
        return info(*spec);
    return std::nullopt;
}

std::optional<QString> SceneCatalogue::stillPicture(const QString& id) const
{
    if (const auto spec = LofiSpec::named(id))
        return spec->imageURL();
    return std::nullopt;
}

std::unique_ptr<LofiDesk> SceneCatalogue::makeWindow(const ScreenInfo&, const LofiSceneInfo&) { return nullptr; }
