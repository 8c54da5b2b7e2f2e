#include "shell/LofiScenes.h"

#include "scenes/LofiCatalog.h"
#include "lofi/LofiPrefs.h"
#include "lofiaudio/LofiAudio.h"
#include "lofi/LofiWindow.h"
#include "platform/PictureFile.h"

#include <QImage>

LofiDeskWindow::LofiDeskWindow(std::unique_ptr<LofiWindow> window, QRectF frame)
    : window_(std::move(window)), frame_(frame)
{
}
LofiDeskWindow::~LofiDeskWindow() = default;

QString LofiDeskWindow::sceneId() const { return window_->spec().id; }
QRectF LofiDeskWindow::frame() const { return frame_; }
bool LofiDeskWindow::isVisible() const { return window_->isVisible(); }
bool LofiDeskWindow::isOccluded() const { return window_->isOccluded(); }

void LofiDeskWindow::onOcclusionChanged(std::function<void()> changed)
{
    QObject::connect(window_.get(), &LofiWindow::occludedChanged, window_.get(), [changed = std::move(changed)] { changed(); });
}
void LofiDeskWindow::orderFront() { window_->orderFront(); }
void LofiDeskWindow::orderOut() { window_->orderOut(); }
bool LofiDeskWindow::isPaused() const { return window_->isPaused(); }
void LofiDeskWindow::setPaused(bool paused) { window_->setPaused(paused); }
int LofiDeskWindow::preferredFramesPerSecond() const { return window_->preferredFramesPerSecond(); }
void LofiDeskWindow::setPreferredFramesPerSecond(int fps) { window_->setPreferredFramesPerSecond(fps); }

void LofiDeskWindow::applyEffects()
{
    // A renderer made later reads them then.
    if (!window_->hasView())
        return;
    LofiRenderer& renderer = window_->view().renderer();
    renderer.on = LofiPrefs::on(renderer.spec);
}

const LofiSpec* LofiDeskWindow::spec() const { return &window_->spec(); }

std::shared_ptr<LofiFlags> LofiDeskWindow::scriptFlags() const
{
    return window_->hasView() ? window_->view().renderer().script->flags : nullptr;
}

void LofiDeskWindow::afterScriptMade(std::function<void()> then) { window_->afterRendererMade(std::move(then)); }

void LofiDeskWindow::afterFirstFrame(std::function<void()> then) { window_->afterFirstFrame(std::move(then)); }
void LofiDeskWindow::afterFirstPicture(std::function<void()> then) { window_->afterFirstPicture(std::move(then)); }

LofiScenes::LofiScenes() : specs_(LofiCatalog::all()) {}

LofiScenes::LofiScenes(std::vector<LofiSpec> specs, PaintingFile painting)
    : specs_(std::move(specs)), painting_(std::move(painting))
{
}

std::optional<QString> LofiScenes::paintingOf(const LofiSpec& spec) const
{
    return painting_ ? painting_(spec) : spec.imageURL();
}

LofiSceneInfo LofiScenes::info(const LofiSpec& spec)
{
    LofiSceneInfo info;
    info.id = spec.id;
    info.title = spec.title;
    info.style = spec.style;
    info.effects = spec.effects;
    for (const LofiSound& sound : LofiCatalog::soundsWithVinyl(spec))
        info.sounds.push_back({ sound.id, sound.title, sound.level, sound.on });
    return info;
}

const LofiSpec* LofiScenes::find(const QString& id) const
{
    for (const LofiSpec& spec : specs_)
        if (spec.id == id)
            return &spec;
    return nullptr;
}

std::vector<LofiSceneInfo> LofiScenes::all() const
{
    std::vector<LofiSceneInfo> list;
    for (const LofiSpec& spec : specs_)
        list.push_back(info(spec));
    return list;
}

std::optional<LofiSceneInfo> LofiScenes::named(const QString& id) const
{
    if (const LofiSpec* spec = find(id))
        return info(*spec);
    return std::nullopt;
}

std::optional<QString> LofiScenes::stillPicture(const QString& id) const
{
    if (const LofiSpec* spec = find(id))
        return paintingOf(*spec);
    return std::nullopt;
}

std::unique_ptr<LofiDesk> LofiScenes::makeWindow(const ScreenInfo& screen, const LofiSceneInfo& scene)
{
    auto fail = [&](const QString& why) -> std::unique_ptr<LofiDesk> {
        failures_.insert(scene.id, why);
        return nullptr;
    };
    const LofiSpec* spec = find(scene.id);
    if (!spec)
        return fail(QStringLiteral("it is not in the catalogue"));
    const auto file = paintingOf(*spec);
    if (!file)
        return fail(QStringLiteral("its painting is missing"));
    // A damaged painting is told apart from a missing one, and not decoded when its header
    // already says it cannot be.
    if (const auto problem = PictureFile::problem(*file))
        return fail(QStringLiteral("its painting %1 is damaged: %2").arg(*file, *problem));
    const QImage painting(*file);
    if (painting.isNull())
        return fail(QStringLiteral("its painting %1 is damaged: it does not decode").arg(*file));
    // Where the display alone tells that the renderer is a software one, the window shows
    // the painting before the GPU context is made; elsewhere the renderer is made first.
    auto window = LofiWindow::makePaintingFirst(screen, *spec, painting,
                                                [spec = *spec, painting] { return LofiRenderer::make(spec, painting); });
    if (!window)
        window = LofiWindow::make(screen, LofiRenderer::make(*spec, painting), Clock::media(), painting);
    if (!window)
        return fail(QStringLiteral("its window could not be made"));
    failures_.remove(scene.id);
    return std::make_unique<LofiDeskWindow>(std::move(window), screen.frame);
}

LofiAudioEngine::LofiAudioEngine(std::unique_ptr<LofiAudio> audio) : audio_(std::move(audio)) {}
LofiAudioEngine::~LofiAudioEngine() = default;

bool LofiAudioEngine::enabled() const { return audio_->enabled(); }
void LofiAudioEngine::setEnabled(bool enabled) { audio_->setEnabled(enabled); }

void LofiAudioEngine::setScene(const std::optional<LofiSceneInfo>& scene, LofiDesk* window)
{
    if (!scene) {
        audio_->setSpec(std::nullopt);
        audio_->setFlags(nullptr);
        return;
    }
    const LofiSpec* shown = window ? window->spec() : nullptr;
    audio_->setSpec(shown && shown->id == scene->id ? std::optional<LofiSpec>(*shown) : LofiSpec::named(scene->id));
    audio_->setFlags(window ? window->scriptFlags() : nullptr);
}

void LofiAudioEngine::refresh() { audio_->refresh(); }
void LofiAudioEngine::update() { audio_->update(); }
bool LofiAudioEngine::busy() const { return audio_->busy(); }
