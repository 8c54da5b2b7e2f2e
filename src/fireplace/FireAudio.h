#pragma once

#include "fireplace/FireSynth.h"
#include "platform/audio/AudioEngine.h"
#include "platform/audio/LoopLoad.h"
#include "platform/audio/StartBackoff.h"

#include <QString>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class Clock;
class Defaults;

// The fire's sound: the synthesiser on a source node, and two player slots that play the
// room's ambience loop and cross-fade when the wanted loop changes. The controller owns
// one; the tick sets intensity() and ambience() and calls update() every 0.05 s; the
// fireplace window, the room and the controller fire the one-shot triggers. The engine
// pauses after about two seconds of silence and starts again when woken.
//
// Threads: all members are for the main thread. The render thread reads the triggers
// (taken with an atomic exchange, so a trigger set twice plays once and none is lost),
// the hiss amount (published with its trigger), intensity, enabled and the fire gain,
// and writes busy.
class FireAudio final {
public:
    // The seams, for tests; empty members take the real thing.
    struct Setup {
        Defaults* defaults = nullptr;                 // Defaults::standard()
        std::unique_ptr<AudioDevice> device;          // AudioDevice::system()
        const Clock* clock = nullptr;                 // Clock::media()
        std::function<std::optional<QString>(const QString& name)> findLoop; // SoundLoops::find
    };

    static constexpr float sr = FireSynth::sr;
    static constexpr float volume = 0.8f;          // fixed gain of the fire
    static constexpr float ambienceVolume = 0.85f; // fixed gain of the ambience
    static constexpr int quietTicksBeforePause = 40;

    // Builds the graph and starts the engine; a failure is logged as
    // "Velmora audio failed: <error>" and the object goes on silently.
    FireAudio();
    explicit FireAudio(Setup setup);
    // Stops the engine before anything it reads goes away.
    ~FireAudio();
    FireAudio(const FireAudio&) = delete;
    FireAudio& operator=(const FireAudio&) = delete;

    // One-shot triggers; each sets its flag and wakes the engine.
    void thunk();   // a log landed in the fire
    void strike();  // a match was struck
    void whoosh();  // the fire was lit, or a burning file landed in it
    void fizzle();  // a match went out, or the fire was put out
    void poke();    // the fire was poked
    void hiss(float amplitude); // a snowball landed in the lit fire

    // Starts a paused engine when the fire's sound is on.
    void wake();
    // Once per tick, after intensity and ambience are set.
    void update();

    float intensity() const { return intensity_.load(std::memory_order_relaxed); }
    void setIntensity(float intensity) { intensity_.store(intensity, std::memory_order_relaxed); }
    bool enabled() const { return enabled_.load(std::memory_order_relaxed); }
    void setEnabled(bool enabled) { enabled_.store(enabled, std::memory_order_relaxed); }
    bool ambienceEnabled() const { return ambienceEnabled_; }
    void setAmbienceEnabled(bool enabled) { ambienceEnabled_ = enabled; }
    const std::optional<QString>& ambience() const { return ambience_; }
    void setAmbience(std::optional<QString> name) { ambience_ = std::move(name); }

    // The user's fire volume, 0...1; stored as "fireVolume".
    float fireLevel() const { return fireLevel_; }
    void setFireLevel(float level);
    float fireGain() const { return fireGain_.load(std::memory_order_relaxed); }
    // The user's ambience volume, 0...1; stored as "ambienceVolume" and applied at once.
    float ambienceLevel() const { return ambienceLevel_; }
    void setAmbienceLevel(float level);

    // Something still sounds on the render thread.
    bool busy() const { return busy_.load(std::memory_order_relaxed); }
    bool isRunning() const { return engine_.isRunning(); }

    // Inspection of the ambience slots and the engine (tests, debugging).
    int quietTicks() const { return quietTicks_; }
    int currentLoop() const { return currentLoop_; }
    const std::array<std::optional<QString>, 2>& loopNames() const { return loopNames_; }
    const std::array<float, 2>& loopLevels() const { return loopLevels_; }
    const std::array<bool, 2>& loopActive() const { return loopActive_; }
    const AudioPlayerNode& player(int slot) const { return *players_[size_t(slot)]; }
    // The loop a slot streams, or null.
    const LoopStream* loopStream(int slot) const { return loopFiles_[size_t(slot)].get(); }
    const AudioGainNode& loopBoost() const { return *loopBoost_; }
    AudioEngine& engine() { return engine_; }
    int startAttempts() const { return startAttempts_; }
    // Loop files are read on a worker thread; the slot takes the loop at the first update
    // after it is ready. Tests wait for that here.
    bool loadingLoop() const { return loading_ != nullptr; }
    void waitForLoopLoad() const
    {
        if (loading_)
            loading_->wait();
    }
    // The synthesiser's state; only while nothing renders (tests pulling the null device).
    const FireSynth& synthState() const { return synth_; }

    // The gain curves: 0 at 0, 1 at 0.5, 2 (fire) or 1.66 (ambience, before its fixed
    // gain) at 1.
    static float fireGainFor(float level);
    static float ambienceGainFor(float level);

    // TOLVEK_DEBUG is set: log when ambience slots start and stop.
    static bool debug();

private:
    void render(int frames, AudioBufferList& buffers);
    void updateAmbience(double dt);
    void applyLoopVolumes();
    void scheduleLoop(int slot, const std::shared_ptr<LoopStream>& file, const QString& name);
    // The loop for a name, streamed, once it has been read; nothing while it is being read,
    // missing or unreadable.
    std::shared_ptr<LoopStream> loopFile(const QString& name);
    bool tryStart();
    void trigger(std::atomic<bool>& flag);

    Defaults& defaults_;
    const Clock& clock_;
    std::function<std::optional<QString>(const QString&)> findLoop_;

    // Shared with the render thread.
    std::atomic<float> intensity_{0};
    std::atomic<bool> enabled_{true};
    std::atomic<float> fireGain_{1};
    std::atomic<bool> busy_{true};
    std::atomic<bool> trigThunk_{false}, trigStrike_{false}, trigWhoosh_{false}, trigFizzle_{false},
        trigPoke_{false}, trigHiss_{false};
    std::atomic<float> hissAmp_{0};

    // Main thread.
    bool ambienceEnabled_ = true;
    std::optional<QString> ambience_;
    int quietTicks_ = 0;
    float fireLevel_ = 0.5f;
    float ambienceLevel_ = 0.5f;
    std::array<std::optional<QString>, 2> loopNames_;
    std::array<std::shared_ptr<LoopStream>, 2> loopFiles_;
    std::array<float, 2> loopLevels_{0, 0};
    std::array<bool, 2> loopActive_{false, false};
    int currentLoop_ = 0;
    double lastUpdate_ = 0;
    std::shared_ptr<LoopLoad> loading_;
    QString loadingName_;
    std::optional<QString> unreadable_; // not read again until another loop is wanted
    StartBackoff backoff_;
    bool failureLogged_ = false;
    int startAttempts_ = 0;

    // Render thread.
    FireSynth synth_;

    // The graph: source -> main mixer; players -> loopMix -> loopBoost -> main mixer.
    AudioEngine engine_;
    std::shared_ptr<AudioSourceNode> node_;
    std::array<std::shared_ptr<AudioPlayerNode>, 2> players_;
    std::shared_ptr<AudioMixerNode> loopMix_;
    std::shared_ptr<AudioGainNode> loopBoost_;
};
