#include "fireplace/FireAudio.h"

#include "fireplace/SoundLoops.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/Log.h"

#include <algorithm>
#include <cmath>

namespace {

const AudioFormat kFireFormat{44100, 2};

// A stored level outside 0...1 (a hand-edited settings file) would make the gain curve
// explode; NaN would silence everything for good.
float storedLevel(Defaults& defaults, const QString& key)
{
    // Clamped as a double: 1e308 is far too loud, not a float infinity to be ignored.
    const auto value = defaults.doubleValue(key);
    if (!value || !std::isfinite(*value))
        return 0.5f;
    return float(std::clamp(*value, 0.0, 1.0));
}

} // namespace

FireAudio::FireAudio() : FireAudio(Setup{}) {}

FireAudio::FireAudio(Setup setup)
    : defaults_(setup.defaults ? *setup.defaults : Defaults::standard()),
      clock_(setup.clock ? *setup.clock : Clock::media()),
      findLoop_(setup.findLoop ? std::move(setup.findLoop)
                               : std::function<std::optional<QString>(const QString&)>(SoundLoops::find)),
      engine_(kFireFormat, setup.device ? std::move(setup.device) : AudioDevice::system())
{
    // The four settings.
    enabled_.store(defaults_.boolValue(QStringLiteral("sound")).value_or(true), std::memory_order_relaxed);
    ambienceEnabled_ = defaults_.boolValue(QStringLiteral("rainSound")).value_or(true);
    fireLevel_ = storedLevel(defaults_, QStringLiteral("fireVolume"));
    ambienceLevel_ = storedLevel(defaults_, QStringLiteral("ambienceVolume"));
    lastUpdate_ = clock_.now();

    // The graph.
    for (auto& player : players_) {
        player = std::make_shared<AudioPlayerNode>();
        player->setVolume(0);
    }
    loopMix_ = std::make_shared<AudioMixerNode>();
    loopBoost_ = std::make_shared<AudioGainNode>();
    if (AudioFormat::standard(sr, 2)) {
        // The block holds the object without owning it; the engine stops before we go.
        node_ = std::make_shared<AudioSourceNode>(
            [this](int frames, AudioBufferList& buffers) { render(frames, buffers); });
        engine_.attach(node_);
        engine_.connect(node_, engine_.mainMixer());
        engine_.attach(loopMix_);
        engine_.attach(loopBoost_);
        loopBoost_->setBypass(true);
        engine_.connect(loopMix_, loopBoost_);
        engine_.connect(loopBoost_, engine_.mainMixer());
        for (auto& player : players_) {
            engine_.attach(player);
            engine_.connect(player, loopMix_);
        }
    }
    fireGain_.store(fireGainFor(fireLevel_), std::memory_order_relaxed);
    applyLoopVolumes();
    if (node_)
        tryStart();
}

FireAudio::~FireAudio()
{
    // Nothing may render into this object while its members go.
    engine_.stop();
    // The program's exit waits for the reading worker: it stops early.
    if (loading_)
        loading_->cancel();
}

bool FireAudio::debug() { return Log::debugEnabled(); }

float FireAudio::fireGainFor(float level)
{
    return level <= 0.5f ? (2 * level) * (2 * level) : std::pow(2.0f, (level - 0.5f) * 2);
}

float FireAudio::ambienceGainFor(float level)
{
    return level <= 0.5f ? (2 * level) * (2 * level) : std::pow(1.66f, (level - 0.5f) * 2);
}

void FireAudio::setFireLevel(float level)
{
    fireLevel_ = std::isfinite(level) ? std::clamp(level, 0.0f, 1.0f) : 0.5f;
    defaults_.setFloat(QStringLiteral("fireVolume"), fireLevel_);
    fireGain_.store(fireGainFor(fireLevel_), std::memory_order_relaxed);
}

void FireAudio::setAmbienceLevel(float level)
{
    ambienceLevel_ = std::isfinite(level) ? std::clamp(level, 0.0f, 1.0f) : 0.5f;
    defaults_.setFloat(QStringLiteral("ambienceVolume"), ambienceLevel_);
    applyLoopVolumes();
}

void FireAudio::trigger(std::atomic<bool>& flag)
{
    flag.store(true, std::memory_order_release);
    wake();
}

void FireAudio::thunk() { trigger(trigThunk_); }
void FireAudio::strike() { trigger(trigStrike_); }
void FireAudio::whoosh() { trigger(trigWhoosh_); }
void FireAudio::fizzle() { trigger(trigFizzle_); }
void FireAudio::poke() { trigger(trigPoke_); }

void FireAudio::hiss(float amplitude)
{
    // The amount first: the render thread that sees the trigger sees this amount.
    hissAmp_.store(amplitude, std::memory_order_relaxed);
    trigger(trigHiss_);
}

bool FireAudio::tryStart()
{
    if (!node_)
        return false;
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
    // Nothing sounds on a render thread that does not run: only what is still to be heard
    // (the fire, an ambience, a sound asked for later) tries again, so with nothing to hear
    // the sound system is not probed every half minute.
    busy_.store(false, std::memory_order_relaxed);
    // Once per run of failures: the first at creation on a machine without sound.
    if (!failureLogged_) {
        Log::error(QStringLiteral("Velmora audio failed: ") + error);
        failureLogged_ = true;
    }
    return false;
}

void FireAudio::wake()
{
    quietTicks_ = 0;
    if (enabled() && !engine_.isRunning()) {
        busy_.store(true, std::memory_order_relaxed);
        tryStart();
    }
}

void FireAudio::update()
{
    // Loop copies that ended get their successors queued here, on the main thread.
    engine_.poll();

    const double now = clock_.now();
    const double dt = std::clamp(now - lastUpdate_, 0.0, 0.25);
    lastUpdate_ = now;
    updateAmbience(dt);

    const bool audible = (enabled() && fireLevel_ > 0 && intensity() > 0.001f) || loopLevels_[0] > 0
        || loopLevels_[1] > 0 || (ambienceEnabled_ && ambienceLevel_ > 0 && ambience_) || busy();
    if (audible) {
        quietTicks_ = 0;
        if (!engine_.isRunning()) {
            busy_.store(true, std::memory_order_relaxed);
            tryStart();
        }
    } else if (engine_.isRunning()) {
        ++quietTicks_;
        if (quietTicks_ > quietTicksBeforePause)
            engine_.pause();
    }
}

std::shared_ptr<LoopStream> FireAudio::loopFile(const QString& name)
{
    if (!SoundLoops::isValidName(name) || unreadable_ == name)
        return nullptr;
    if (loading_ && loadingName_ == name) {
        if (!loading_->isFinished())
            return nullptr;
        auto loop = loading_->loop();
        loading_.reset();
        if (!loop) {
            unreadable_ = name;
            return nullptr;
        }
        // Read from its file through a small ring while it plays.
        return LoopStream::open(std::move(loop));
    }
    // A missing file is looked for again at a later update; finding it is cheap.
    const auto path = findLoop_(name);
    if (!path)
        return nullptr;
    // Decoding and converting takes a few hundred milliseconds: not on this thread.
    loading_ = LoopLoad::prepare(*path, engine_.format());
    loadingName_ = name;
    return nullptr;
}

void FireAudio::updateAmbience(double dt)
{
    std::optional<QString> wanted;
    if (ambienceEnabled_ && ambienceLevel_ > 0)
        wanted = ambience_;
    if (unreadable_ != wanted)
        unreadable_.reset();

    if (wanted && loopNames_[size_t(currentLoop_)] != wanted) {
        const int other = 1 - currentLoop_;
        if (loopNames_[size_t(other)] == wanted) {
            currentLoop_ = other; // a loop fading out comes back
        } else if (loopLevels_[size_t(other)] <= 0) {
            if (auto file = loopFile(*wanted)) {
                if (loopActive_[size_t(other)]) {
                    players_[size_t(other)]->stop();
                    loopActive_[size_t(other)] = false;
                }
                loopNames_[size_t(other)] = wanted;
                loopFiles_[size_t(other)] = std::move(file);
                currentLoop_ = other;
            }
        }
        // Otherwise the other slot is still fading out: a later update tries again.
    }

    const float step = float(dt / 2.5); // a full fade takes 2.5 s
    for (int i = 0; i < 2; ++i) {
        const size_t s = size_t(i);
        AudioPlayerNode& player = *players_[s];
        if (loopActive_[s] && engine_.isRunning() && !player.isPlaying())
            loopActive_[s] = false;
        const float target = wanted && i == currentLoop_ && loopNames_[s] == wanted ? 1.0f : 0.0f;
        float& level = loopLevels_[s];
        level = target > level ? std::min(level + step, target) : std::max(level - step, target);

        if (level > 0 && !loopActive_[s] && loopFiles_[s] && loopNames_[s]) {
            if (!engine_.isRunning())
                tryStart();
            if (engine_.isRunning()) {
                loopActive_[s] = true;
                player.stop();
                scheduleLoop(i, loopFiles_[s], *loopNames_[s]);
                scheduleLoop(i, loopFiles_[s], *loopNames_[s]);
                player.play();
                if (debug())
                    Log::debug(QStringLiteral("ambience: %1 starts on player %2 (playing: %3)")
                                   .arg(*loopNames_[s])
                                   .arg(i)
                                   .arg(player.isPlaying() ? QStringLiteral("yes") : QStringLiteral("no")));
            }
        } else if (level <= 0 && loopActive_[s]) {
            loopActive_[s] = false;
            player.stop();
            if (debug())
                Log::debug(QStringLiteral("ambience: %1 stopped on player %2")
                               .arg(loopNames_[s].value_or(QStringLiteral("-")))
                               .arg(i));
        }
    }
    applyLoopVolumes();
}

void FireAudio::scheduleLoop(int slot, const std::shared_ptr<LoopStream>& file, const QString& name)
{
    // With two copies always queued the loop plays without a gap: when one ends (seen by
    // the engine's poll on the main thread) the same file is queued once more, as long as
    // the slot still plays that loop.
    players_[size_t(slot)]->scheduleStream(file, [this, slot, name] {
        const size_t s = size_t(slot);
        if (loopActive_[s] && loopNames_[s] == name && loopFiles_[s])
            scheduleLoop(slot, loopFiles_[s], name);
    });
}

void FireAudio::applyLoopVolumes()
{
    const float g = ambienceGainFor(ambienceLevel_) * ambienceVolume;
    constexpr float halfPi = 1.57079632679489661923f;
    for (size_t i = 0; i < 2; ++i)
        players_[i]->setVolume(std::sin(loopLevels_[i] * halfPi) * std::min(g, 1.0f)); // equal power
    if (g > 1) {
        loopBoost_->setGlobalGain(20 * std::log10(g));
        loopBoost_->setBypass(false);
    } else {
        loopBoost_->setGlobalGain(0);
        loopBoost_->setBypass(true);
    }
}

void FireAudio::render(int frames, AudioBufferList& buffers)
{
    // Each trigger is taken and cleared in one step: one set twice before this buffer
    // plays once, and one set while this runs plays from the next buffer.
    if (trigThunk_.exchange(false, std::memory_order_acquire))
        synth_.thunk();
    if (trigStrike_.exchange(false, std::memory_order_acquire))
        synth_.strike();
    if (trigWhoosh_.exchange(false, std::memory_order_acquire))
        synth_.whoosh();
    if (trigFizzle_.exchange(false, std::memory_order_acquire))
        synth_.fizzle();
    if (trigPoke_.exchange(false, std::memory_order_acquire))
        synth_.poke();
    if (trigHiss_.exchange(false, std::memory_order_acquire))
        synth_.hiss(hissAmp_.load(std::memory_order_relaxed));

    const bool on = enabled();
    const float gain = on ? fireGain() * volume : 0.0f;
    const float target = on ? intensity() : 0.0f;

    float* left = buffers.count > 0 ? buffers.data[0] : nullptr;
    if (!left)
        return;
    float* right = buffers.count > 1 && buffers.data[1] ? buffers.data[1] : left;
    synth_.render(left, right, frames, target, gain);
    busy_.store(synth_.busy(), std::memory_order_relaxed);
}
