#pragma once

#include "shell/DesktopParts.h"

struct LofiSpec;

// The lofi scene catalogue as the controller and the menu see it.
class SceneCatalogue final : public LofiCatalogue {
public:
    std::vector<LofiSceneInfo> all() const override;
    std::optional<LofiSceneInfo> named(const QString& id) const override;
    // The scene's painting.
    std::optional<QString> stillPicture(const QString& id) const override;
    // No scene can be shown in a window yet: the controller then dresses the desktop as if
    // no scene were chosen (the room, else the fireplace window).
    std::unique_ptr<LofiDesk> makeWindow(const ScreenInfo& screen, const LofiSceneInfo& scene) override;

    // The menu's view of one entry: its sounds followed by the vinyl sound.
    static LofiSceneInfo info(const LofiSpec& spec);
};
