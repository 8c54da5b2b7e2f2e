#include "lofiaudio/LofiAudio.h"

#include "fireplace/SoundLoops.h"
#include "lofi/LofiPrefs.h"
#include "lofiaudio/LofiLayers.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/Log.h"
#include "platform/SafeFile.h"
#include "scenes/LofiCatalog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

LofiMixer::LofiMixer() : mixBuf_(size_t(kBusFrames), 0.0f), sendBuf_(size_t(kBusFrames), 0.0f) {}

void LofiMixer::mix(std::span<SynthLayer* const> layers, float* left, float* right, int n)
{
    for (int u = 0; u < n;) {
        const int c = std::min(kChunkFrames, n - u);
        std::fill_n(mixBuf_.data(), c, 0.0f);
        std::fill_n(sendBuf_.data(), c, 0.0f);
        for (SynthLayer* layer : layers)
            if (!layer->finished.load(std::memory_order_relaxed))
                layer->render(mixBuf_.data(), sendBuf_.data(), c);
        std::copy_n(mixBuf_.data(), c, left + u);
        if (right != left)
            std::copy_n(mixBuf_.data(), c, right + u);
        reverb_.run(sendBuf_.data(), left + u, right + u, c);
        u += c;
    }
}

namespace {

constexpr int64_t kMeasureFrom = 72000; // the first 1.5 s are the fade-in

// Renders `blocks` blocks of 512 frames of one layer through a fresh mixer and hands each
// block to consume(blockStart, left, right).
template <typename Consume>
void renderBlocks(SynthLayer& layer, int64_t blocks, Consume&& consume)
{
    constexpr int n = LofiAudio::kOfflineBlock;
    LofiMixer mixer;
    std::array<float, n> left{};
    std::array<float, n> right{};
    SynthLayer* const list[] = {&layer};
    for (int64_t b = 0; b < blocks; ++b) {
        mixer.mix(list, left.data(), right.data(), n);
        consume(b * n, left.data(), right.data());
    }
}

void putU32(uint8_t* at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(v >> (8 * i));
}

void putU16(uint8_t* at, uint16_t v)
{
    at[0] = uint8_t(v);
    at[1] = uint8_t(v >> 8);
}

} // namespace

std::optional<int64_t> LofiAudio::offlineBlocks(float seconds, QString* why)
{
    // A data chunk of D bytes needs 36 + D to fit in 32 bits; every block is 2048 bytes.
    constexpr int64_t bytesPerBlock = 4 * int64_t(kOfflineBlock);
    constexpr int64_t maxBlocks = (int64_t(std::numeric_limits<uint32_t>::max()) - 36) / bytesPerBlock;
    if (!std::isfinite(seconds) || seconds < 0) {
        if (why)
            *why = QStringLiteral("the seconds must be a finite number, not negative");
        return std::nullopt;
    }
    const float frames = seconds * float(kRate);
    if (!(frames <= float(maxBlocks * kOfflineBlock))) {
        if (why)
            *why = QStringLiteral("%1 seconds do not fit in a WAV file (at most %2)")
                       .arg(double(seconds))
                       .arg(double(maxBlocks * kOfflineBlock / kRate));
        return std::nullopt;
    }
    const auto total = int64_t(frames);
    return (total + kOfflineBlock - 1) / kOfflineBlock;
}

int16_t LofiAudio::sample16(float x)
{
    if (std::isnan(x))
        return 0;
    if (x >= 1.0f)
        return 32767;
    return int16_t(std::max(x, -1.0f) * 32767.0f);
}

std::array<uint8_t, 44> LofiAudio::wavHeader(uint32_t dataBytes)
{
    std::array<uint8_t, 44> h{};
    std::copy_n("RIFF", 4, h.begin());
    putU32(&h[4], 36 + dataBytes);
    std::copy_n("WAVEfmt ", 8, h.begin() + 8);
    putU32(&h[16], 16);     // format chunk size
    putU16(&h[20], 1);      // integer PCM
    putU16(&h[22], 2);      // channels
    putU32(&h[24], kRate);  // frames per second
    putU32(&h[28], kRate * 4);
    putU16(&h[32], 4);      // bytes per frame
    putU16(&h[34], 16);     // bits per sample
    std::copy_n("data", 4, h.begin() + 36);
    putU32(&h[40], dataBytes);
    return h;
}

LofiAudio::WavResult LofiAudio::wav(std::string_view name, float seconds, const LofiFlags& flags, const QString& path)
{
    auto layer = LofiLayers::make(name, "test", flags);
    if (!layer) {
        std::printf("no such layer\n");
        std::fflush(stdout);
        return WavResult::noSuchLayer;
    }
    QString why;
    const auto blocks = offlineBlocks(seconds, &why);
    if (!blocks) {
        std::printf("%s\n", why.toUtf8().constData());
        std::fflush(stdout);
        return WavResult::refusedSeconds;
    }
    layer->target.store(LofiLayers::level(name, 1.0f), std::memory_order_relaxed);

    // The samples go straight to a temporary file beside the destination, which replaces
    // it only once complete: a long render needs no memory for the whole file, and a
    // failed one leaves nothing half written.
    const auto dataBytes = uint32_t(*blocks * 4 * kOfflineBlock);
    const auto failed = SafeFile::write(path, [&](QIODevice& file) {
        const auto header = wavHeader(dataBytes);
        bool ok = file.write(reinterpret_cast<const char*>(header.data()), qint64(header.size())) == qint64(header.size());
        constexpr int blocksPerWrite = 64;
        std::vector<uint8_t> out;
        out.reserve(size_t(blocksPerWrite * kOfflineBlock * 4));
        const auto flush = [&] {
            ok = ok && file.write(reinterpret_cast<const char*>(out.data()), qint64(out.size())) == qint64(out.size());
            out.clear();
        };
        if (ok) {
            renderBlocks(*layer, *blocks, [&](int64_t, const float* left, const float* right) {
                for (int i = 0; i < kOfflineBlock; ++i)
                    for (const int16_t s : {sample16(left[i]), sample16(right[i])}) {
                        out.push_back(uint8_t(uint16_t(s)));
                        out.push_back(uint8_t(uint16_t(s) >> 8));
                    }
                if (out.size() >= out.capacity())
                    flush();
            });
            flush();
        }
        return ok;
    });
    if (failed) {
        std::fprintf(stderr, "velmora: --sound-wav could not write %s: %s\n", path.toUtf8().constData(),
                     failed->toUtf8().constData());
        return WavResult::writeFailed;
    }
    return WavResult::written;
}

LofiAudio::Levels LofiAudio::measure(std::string_view name, float seconds, const LofiFlags& flags)
{
    auto layer = LofiLayers::make(name, "test", flags);
    if (!layer)
        return {-120.0f, -120.0f};
    layer->target.store(1.0f, std::memory_order_relaxed);

    double sum = 0;
    float peak = 0;
    int64_t count = 0;
    // A duration no render can cover measures nothing.
    renderBlocks(*layer, offlineBlocks(seconds).value_or(0), [&](int64_t b, const float* left, const float*) {
        if (b < kMeasureFrom)
            return;
        for (int i = 0; i < kOfflineBlock; ++i) {
            const float x = left[i];
            sum += double(x * x);
            peak = std::max(peak, std::fabs(x));
        }
        count += kOfflineBlock;
    });
    const double rms = std::sqrt(sum / double(std::max<int64_t>(count, 1)));
    const float rmsLevel = rms <= 1e-9 ? -180.0f : float(20.0 * std::log10(rms));
    const float peakLevel = 20.0f * std::log10(std::max(peak, 1e-9f));
    return {rmsLevel, peakLevel};
}

// ------------------------------------------------------------------ the live engine

LofiAudio::LofiAudio() : LofiAudio(Setup{}) {}

LofiAudio::LofiAudio(Setup setup)
    : defaults_(setup.defaults ? *setup.defaults : LofiPrefs::d()),
      clock_(setup.clock ? *setup.clock : Clock::media()),
      findLoop_(setup.findLoop ? std::move(setup.findLoop)
                               : std::function<std::optional<QString>(const QString&)>(SoundLoops::find)),
      engine_(AudioFormat{double(kRate), 2}, setup.device ? std::move(setup.device) : AudioDevice::system())
{
    enabled_ = defaults_.boolValue(QStringLiteral("lofiSound")).value_or(true);
    held_.reserve(kMaxLayers);
    if (AudioFormat::standard(kRate, 2)) {
        // The block holds the engine without owning it; the engine stops before we go.
        source_ = std::make_shared<AudioSourceNode>(
            [this](int frames, AudioBufferList& buffers) { render(frames, buffers); });
        engine_.attach(source_);
        engine_.connect(source_, engine_.mainMixer());
    }
}

LofiAudio::~LofiAudio()
{
    // Nothing may render into this object while its members go.
    engine_.stop();
    // The program's exit waits for the reading workers: they stop early.
    for (const auto& [name, load] : loading_)
        load->cancel();
}

void LofiAudio::setSpec(std::optional<LofiSpec> spec)
{
    // A file that could not be read is tried again once another scene is chosen.
    if (!spec || !spec_ || spec->id != spec_->id)
        unreadable_.clear();
    spec_ = std::move(spec);
}

std::vector<LofiAudio::Wanted> LofiAudio::wanted(bool enabled, const std::optional<LofiSpec>& spec,
                                                 const Defaults& store)
{
    std::vector<Wanted> out;
    if (!enabled || !spec)
        return out;
    for (const LofiSound& sound : LofiCatalog::soundsWithVinyl(*spec)) {
        if (!LofiPrefs::soundOn(store, spec->id, sound))
            continue;
        const float v = LofiPrefs::volume(store, spec->id, sound);
        const float level = v * v;
        if (level > 0)
            out.push_back({spec->id + QLatin1Char('.') + sound.id, sound, level});
    }
    return out;
}

void LofiAudio::refresh()
{
    const std::vector<Wanted> want = wanted(enabled_, spec_, defaults_);
    const auto find = [&](const QString& key) -> const Wanted* {
        for (const Wanted& w : want)
            if (w.key == key)
                return &w;
        return nullptr;
    };
    const auto heldFlags = [&](const SynthLayer* layer) -> const LofiFlags* {
        for (const Held& h : held_)
            if (h.layer.get() == layer)
                return h.flags.get();
        return nullptr;
    };

    // Synthesised layers no longer wanted fade out quickly. So do those that follow
    // another script's flags (the scene's window was made anew): that script no longer
    // draws, and its flags would hold the sound where they last were.
    bool changed = false;
    for (auto it = synths_.begin(); it != synths_.end();) {
        const Wanted* w = find(it->first);
        if (w && !LofiLayers::isFile(w->sound.layer.toStdString()) && heldFlags(it->second) == flags_.get()) {
            ++it;
            continue;
        }
        SynthLayer* layer = it->second;
        layer->stopping.store(true, std::memory_order_relaxed);
        layer->target.store(0.0f, std::memory_order_relaxed);
        layer->tau.store(0.15f, std::memory_order_relaxed);
        it = synths_.erase(it);
        changed = true;
    }

    // Start or retarget the synthesised ones.
    for (const Wanted& w : want) {
        const std::string layerName = w.sound.layer.toStdString();
        if (LofiLayers::isFile(layerName))
            continue;
        const float level = w.level * std::pow(10.0f, LofiLayers::trimOf(layerName) / 20.0f);
        if (auto it = synths_.find(w.key); it != synths_.end()) {
            it->second->target.store(level, std::memory_order_relaxed);
            continue;
        }
        if (!flags_)
            continue;
        auto layer = LofiLayers::make(layerName, w.key.toStdString(), *flags_);
        if (!layer)
            continue; // no recipe: the sound stays silent
        layer->target.store(level, std::memory_order_relaxed);
        synths_[w.key] = layer.get();
        held_.push_back({std::move(layer), flags_, 0});
        changed = true;
    }
    if (changed)
        publish();

    // Loop players.
    for (auto& [key, player] : players_)
        if (!find(key))
            player->target = 0;
    for (const Wanted& w : want) {
        const std::string layerName = w.sound.layer.toStdString();
        if (!LofiLayers::isFile(layerName))
            continue;
        if (auto it = players_.find(w.key); it != players_.end()) {
            it->second->target = w.level; // recordings play at v², untrimmed
            continue;
        }
        auto player = std::make_shared<FilePlayer>();
        player->key = w.key;
        player->fileName = QString::fromStdString(LofiLayers::files().at(layerName));
        player->target = w.level;
        if (!takeLoop(*player))
            continue; // missing or unreadable: the sound is left out
        player->node = std::make_shared<AudioPlayerNode>();
        player->node->setVolume(0);
        engine_.attach(player->node);
        engine_.connect(player->node, engine_.mainMixer());
        players_[w.key] = std::move(player);
    }

    if (!want.empty()) {
        quietTicks_ = 0;
        start();
    }
}

bool LofiAudio::takeLoop(FilePlayer& player)
{
    if (player.file)
        return true;
    const QString& name = player.fileName;
    std::shared_ptr<const LoopFile> loop;
    if (auto it = loops_.find(name); it != loops_.end()) {
        loop = it->second.lock();
        if (!loop)
            loops_.erase(it);
    }
    if (!loop) {
        if (unreadable_.count(name))
            return false;
        auto it = loading_.find(name);
        if (it == loading_.end()) {
            const auto path = findLoop_(name);
            if (!path)
                return false;
            // Reading a three-minute loop takes seconds: not on this thread. Streamed as
            // 16-bit samples, as it was once held whole.
            loading_[name] = LoopLoad::prepare(*path, engine_.format(), AudioPCMBuffer::Storage::int16);
            return true;
        }
        if (!it->second->isFinished())
            return true;
        loop = it->second->loop();
        loading_.erase(it);
        if (!loop) {
            unreadable_.insert(name);
            return false;
        }
        // One head for every player of this loop (a scene change between two rainy scenes).
        loops_[name] = loop;
    }
    // Each player reads the file through a ring of its own.
    player.stream = LoopStream::open(loop);
    player.file = std::move(loop);
    return true;
}

void LofiAudio::publish()
{
    // Main thread: allocating here is fine.
    std::vector<SynthLayer*> next;
    next.reserve(synths_.size() + shared_.size());
    for (const auto& [key, layer] : synths_)
        next.push_back(layer);
    // Stopped layers sound on until their fade is done, but only while something renders:
    // without a running engine nothing marks them finished, and they would pile up.
    const bool rendering = engine_.isRunning();
    for (SynthLayer* layer : shared_)
        if (rendering && layer->stopping.load(std::memory_order_relaxed)
            && !layer->finished.load(std::memory_order_relaxed)
            && std::find(next.begin(), next.end(), layer) == next.end())
            next.push_back(layer);
    // More than the render thread can hold only after a storm of scene changes: the
    // oldest fading layers are left out then.
    if (next.size() > size_t(kMaxLayers))
        next.resize(size_t(kMaxLayers));

    ++generation_;
    for (Held& h : held_)
        if (h.droppedAt == 0 && std::find(next.begin(), next.end(), h.layer.get()) == next.end())
            h.droppedAt = generation_;
    {
        std::lock_guard<std::mutex> hold(lock_);
        std::copy(next.begin(), next.end(), published_.begin());
        publishedCount_ = int(next.size());
        publishedGeneration_ = generation_;
    }
    shared_ = std::move(next);
    reclaim();
}

void LofiAudio::reclaim()
{
    if (!engine_.isRunning()) {
        // Nothing renders: the render thread's copy is brought up to date here, so that it
        // holds nothing about to be freed when the engine starts again.
        std::lock_guard<std::mutex> hold(lock_);
        std::copy(published_.begin(), published_.begin() + publishedCount_, audioLayers_.begin());
        audioCount_ = publishedCount_;
        seenGeneration_.store(publishedGeneration_, std::memory_order_release);
    }
    const uint64_t seen = seenGeneration_.load(std::memory_order_acquire);
    std::erase_if(held_, [seen](const Held& h) { return h.droppedAt != 0 && h.droppedAt <= seen; });
}

bool LofiAudio::start()
{
    if (engine_.isRunning())
        return true;
    const double now = clock_.now();
    if (!backoff_.mayTry(now))
        return false;
    ++startAttempts_;
    QString error;
    if (engine_.start(&error)) {
        backoff_.succeeded();
        failureLogged_ = false;
        return true;
    }
    backoff_.failed(now);
    // Once per run of failures, and tried again ever more rarely: a machine without sound
    // would otherwise log and probe the sound system twenty times a second.
    if (!failureLogged_) {
        const QString line = QStringLiteral("Velmora lofi audio failed: ") + error;
        std::printf("%s\n", line.toUtf8().constData());
        std::fflush(stdout);
        Log::error(line);
        failureLogged_ = true;
    }
    return false;
}

void LofiAudio::schedule(const std::shared_ptr<FilePlayer>& player)
{
    // Two copies are queued when a player starts; each one that ends (seen by the engine's
    // poll, on this thread) queues the file once more, so one copy always waits while the
    // other plays. A player that was removed, stopped or replaced is never queued again.
    std::weak_ptr<FilePlayer> weak = player;
    player->node->scheduleStream(player->stream, [this, weak] {
        auto p = weak.lock();
        if (!p || !p->active)
            return;
        auto it = players_.find(p->key);
        if (it != players_.end() && it->second == p)
            schedule(p);
    });
}

void LofiAudio::removePlayer(const QString& key)
{
    auto it = players_.find(key);
    if (it == players_.end())
        return;
    FilePlayer& p = *it->second;
    if (p.node) {
        p.node->stop();
        engine_.disconnectOutput(p.node);
        engine_.detach(p.node);
    }
    p.active = false;
    players_.erase(it);
}

void LofiAudio::update()
{
    // Loop copies that ended get their successors queued here, and graph changes the
    // render thread is done with are freed.
    engine_.poll();

    // 1. Loop players.
    std::vector<QString> keys;
    for (const auto& [key, player] : players_)
        keys.push_back(key);
    for (const QString& key : keys) {
        const std::shared_ptr<FilePlayer> p = players_.at(key);
        if (!takeLoop(*p)) {
            removePlayer(key);
            continue;
        }
        // The fade starts once the loop has been read: a loop that took seconds to read
        // fades in rather than starting at full level.
        if (p->file)
            p->level += (p->target - p->level) * 0.15f;
        if (p->target == 0 && p->level < 0.002f) {
            removePlayer(key);
            continue;
        }
        if (p->active && engine_.isRunning() && !p->node->isPlaying())
            p->active = false; // its queue ran dry (the engine was paused, for example)
        if (!p->active && p->level > 0.001f) {
            if (!engine_.isRunning())
                start();
            if (!engine_.isRunning())
                continue;
            p->active = true;
            p->node->stop();
            schedule(p);
            schedule(p);
            p->node->play();
        }
        p->node->setVolume(std::min(p->level, 1.0f));
    }
    // Read loops nobody plays any more are let go, and so are reads nobody waits for (the
    // players waiting for a read that finished took it above).
    std::erase_if(loops_, [](const auto& entry) { return entry.second.expired(); });
    std::erase_if(loading_, [this](const auto& entry) {
        for (const auto& [key, p] : players_)
            if (!p->file && p->fileName == entry.first)
                return false;
        entry.second->cancel();
        return true;
    });

    // 2. Finished layers leave the list (and stopped ones while nothing renders).
    const bool rendering = engine_.isRunning();
    bool republish = false;
    for (SynthLayer* layer : shared_)
        if (layer->finished.load(std::memory_order_relaxed)
            || (!rendering && layer->stopping.load(std::memory_order_relaxed)))
            republish = true;
    if (republish)
        publish();
    else
        reclaim();

    // 3. Keep the engine running while anything sounds; pause it after a quiet stretch.
    if (!players_.empty() || !shared_.empty()) {
        quietTicks_ = 0;
        start();
    } else if (engine_.isRunning()) {
        ++quietTicks_;
        if (quietTicks_ > quietTicksBeforePause)
            engine_.pause();
    }
}

bool LofiAudio::busy() const
{
    // Layers held beyond the listed ones are fading out or wait to be freed.
    if (!loading_.empty() || held_.size() != synths_.size())
        return true;
    // A fade is over within a thousandth of its level (a step of 0.15 of that is
    // inaudible; the ticks that still come take it the rest of the way).
    for (const auto& [key, p] : players_) {
        if (!p->file || std::abs(p->target - p->level) >= 0.001f)
            return true;
        if (!p->active && p->level > 0.001f)
            return true;
    }
    // Nothing wanted any more: the pause is counted in ticks.
    return engine_.isRunning() && players_.empty() && shared_.empty();
}

void LofiAudio::render(int frames, AudioBufferList& buffers) noexcept
{
    float* left = buffers.count > 0 ? buffers.data[0] : nullptr;
    if (!left)
        return;
    float* right = buffers.count > 1 && buffers.data[1] ? buffers.data[1] : left;

    // Never wait: when the main thread is replacing the list, the previous copy serves.
    if (lock_.try_lock()) {
        if (seenGeneration_.load(std::memory_order_relaxed) != publishedGeneration_) {
            std::copy(published_.begin(), published_.begin() + publishedCount_, audioLayers_.begin());
            audioCount_ = publishedCount_;
            seenGeneration_.store(publishedGeneration_, std::memory_order_release);
        }
        lock_.unlock();
    }
    mixer_.mix(std::span<SynthLayer* const>(audioLayers_.data(), size_t(audioCount_)), left, right, frames);
    for (int i = 0; i < frames; ++i)
        left[i] = std::clamp(left[i], -1.0f, 1.0f);
    if (right != left)
        for (int i = 0; i < frames; ++i)
            right[i] = std::clamp(right[i], -1.0f, 1.0f);
}

std::optional<LofiAudio::PlayerState> LofiAudio::player(const QString& key) const
{
    auto it = players_.find(key);
    if (it == players_.end())
        return std::nullopt;
    const FilePlayer& p = *it->second;
    return PlayerState{p.level, p.target, p.active, p.file != nullptr};
}

const AudioPlayerNode* LofiAudio::playerNode(const QString& key) const
{
    auto it = players_.find(key);
    return it == players_.end() ? nullptr : it->second->node.get();
}

const LoopStream* LofiAudio::loopStream(const QString& key) const
{
    auto it = players_.find(key);
    return it == players_.end() ? nullptr : it->second->stream.get();
}

const SynthLayer* LofiAudio::synth(const QString& key) const
{
    auto it = synths_.find(key);
    return it == synths_.end() ? nullptr : it->second;
}

std::vector<QString> LofiAudio::synthKeys() const
{
    std::vector<QString> keys;
    for (const auto& [key, layer] : synths_)
        keys.push_back(key);
    return keys;
}

std::vector<QString> LofiAudio::playerKeys() const
{
    std::vector<QString> keys;
    for (const auto& [key, player] : players_)
        keys.push_back(key);
    return keys;
}

int LofiAudio::publishedCount() const { return int(shared_.size()); }

void LofiAudio::waitForLoopLoads() const
{
    for (const auto& [name, load] : loading_)
        load->wait();
}
