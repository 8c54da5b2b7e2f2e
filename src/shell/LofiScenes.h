#pragma once

#include "shell/DesktopParts.h"

#include <QHash>

#include <functional>
#include <vector>

class LofiAudio;
class LofiWindow;

// The controller's handle on a lofi window.
class LofiDeskWindow final : public LofiDesk {
public:
    // frame: the screen's frame (global) the window covers.
    LofiDeskWindow(std::unique_ptr<LofiWindow> window, QRectF frame);
    ~LofiDeskWindow() override;

    QString sceneId() const override;
    QRectF frame() const override;
    bool isVisible() const override;
    bool isOccluded() const override;
    void onOcclusionChanged(std::function<void()> changed) override;
    void orderFront() override;
    void orderOut() override;
    bool isPaused() const override;
    void setPaused(bool paused) override;
    int preferredFramesPerSecond() const override;
    void setPreferredFramesPerSecond(int fps) override;
    // The effect switches as stored now replace the renderer's.
    void applyEffects() override;
    const LofiSpec* spec() const override;
    std::shared_ptr<LofiFlags> scriptFlags() const override;
    void afterFirstFrame(std::function<void()> then) override;
    void afterFirstPicture(std::function<void()> then) override;
    void afterScriptMade(std::function<void()> then) override;

    LofiWindow& window() { return *window_; }

private:
    std::unique_ptr<LofiWindow> window_;
    QRectF frame_;
};

// The lofi scenes of the program's catalogue, shown in lofi windows.
class LofiScenes final : public LofiCatalogue {
public:
    LofiScenes();
    // A given list instead of the program's catalogue, and where their paintings are
    // (tests; without it, the scene's own painting file).
    using PaintingFile = std::function<std::optional<QString>(const LofiSpec&)>;
    explicit LofiScenes(std::vector<LofiSpec> specs, PaintingFile painting = nullptr);

    std::vector<LofiSceneInfo> all() const override;
    std::optional<LofiSceneInfo> named(const QString& id) const override;
    // The scene's painting.
    std::optional<QString> stillPicture(const QString& id) const override;
    std::unique_ptr<LofiDesk> makeWindow(const ScreenInfo& screen, const LofiSceneInfo& scene) override;
    QString whyNoWindow(const QString& id) const override { return failures_.value(id, QStringLiteral("its painting is missing")); }

    static LofiSceneInfo info(const LofiSpec& spec);

private:
    const LofiSpec* find(const QString& id) const;

    std::optional<QString> paintingOf(const LofiSpec& spec) const;

    std::vector<LofiSpec> specs_;
    PaintingFile painting_;
    QHash<QString, QString> failures_;   // the last reason per scene that got no window
};

// The controller's handle on the lofi sound engine.
class LofiAudioEngine final : public LofiSoundEngine {
public:
    explicit LofiAudioEngine(std::unique_ptr<LofiAudio> audio);
    ~LofiAudioEngine() override;

    bool enabled() const override;
    void setEnabled(bool enabled) override;
    // The window's scene and the flags its script raises; a scene without a window plays
    // its recordings only (its synthesised layers follow a script).
    void setScene(const std::optional<LofiSceneInfo>& scene, LofiDesk* window) override;
    void refresh() override;
    void update() override;
    bool busy() const override;

    LofiAudio& audio() { return *audio_; }

private:
    std::unique_ptr<LofiAudio> audio_;
};
