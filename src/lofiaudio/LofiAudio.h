#pragma once

#include "lofi/Lofi.h"
#include "lofiaudio/Reverb.h"
#include "lofiaudio/SynthLayer.h"

#include "platform/audio/AudioEngine.h"
#include "platform/audio/LoopLoad.h"
#include "platform/audio/StartBackoff.h"

#include <QString>

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

class Clock;
class Defaults;

// The synthesised half of the lofi mix: each layer rendered into a dry and a send bus,
// the dry bus copied to both outputs and the shared reverb's wet signal added to them.
// The live callback and the offline renders run the same steps, so a layer sounds the
// same in both. Buses and reverb are made once; mixing never allocates.
class LofiMixer {
public:
    // Frames mixed per pass; the layers' own buffers hold four passes.
    static constexpr int kChunkFrames = 1024;
    static constexpr int kBusFrames = SynthLayer::kBufferFrames;

    LofiMixer();

    // Writes n frames of the mix of the layers that are not finished, in list order, over
    // left and right. With left == right the dry mix goes in once and both wet channels
    // are added into it. Nothing is clamped: the caller decides how the output ends.
    void mix(std::span<SynthLayer* const> layers, float* left, float* right, int n);

private:
    Reverb reverb_;
    std::vector<float> mixBuf_;
    std::vector<float> sendBuf_;
};

// The lofi sound engine: the scene's synthesised layers mixed on one source node through
// the shared reverb, and its looped recordings on player nodes, faded in and out as the
// scene, the switches and the volumes change. The controller owns one; the tick calls
// update() every 0.05 s; the engine pauses about two seconds after the last sound died
// away and starts again when something wants to sound.
//
// Threads: everything is for the main thread, except render(), which the audio engine's
// device calls on its own thread. The published list of layers passes to the render thread
// under a lock that the render thread only tries (keeping its previous copy when it is
// busy); its copy has a fixed capacity, so taking it never allocates. Layers are made and
// freed on the main thread only: a layer dropped from the list is freed once the render
// thread has taken a list without it (or while nothing renders).
//
// Offline, the same type renders one synthesised layer without any audio device, for
// developers: into a WAV file, or measured for its loudness.
class LofiAudio {
public:
    static constexpr int kRate = 48000;
    static constexpr int kOfflineBlock = 512;
    // Layers the render thread can hold at once: a scene's sounds, the vinyl and those
    // still fading out of the scenes before it.
    static constexpr int kMaxLayers = 64;
    static constexpr int quietTicksBeforePause = 40;

    // The seams, for tests; empty members take the real thing.
    struct Setup {
        Defaults* defaults = nullptr;                 // the program's settings (LofiPrefs::d())
        std::unique_ptr<AudioDevice> device;          // AudioDevice::system()
        const Clock* clock = nullptr;                 // Clock::media(), for the start back-off
        std::function<std::optional<QString>(const QString& name)> findLoop; // SoundLoops::find
    };

    // Builds the engine (a source node on the main mixer) without starting it.
    LofiAudio();
    explicit LofiAudio(Setup setup);
    // Stops the engine before anything it reads goes away.
    ~LofiAudio();
    LofiAudio(const LofiAudio&) = delete;
    LofiAudio& operator=(const LofiAudio&) = delete;

    // The lofi sound switch ("lofiSound"); the scene whose sounds play; the flags its
    // script raises. Each takes effect at the next refresh().
    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    const std::optional<LofiSpec>& spec() const { return spec_; }
    void setSpec(std::optional<LofiSpec> spec);
    const std::shared_ptr<LofiFlags>& flags() const { return flags_; }
    void setFlags(std::shared_ptr<LofiFlags> flags) { flags_ = std::move(flags); }

    // Works out which sounds are wanted and at what level; makes, retargets and stops the
    // layers and loop players. After every change of the scene, the switches or a volume.
    void refresh();
    // Every tick: fades the loop players, frees what finished, keeps the engine running
    // while anything sounds and pauses it after 40 quiet ticks.
    void update();
    // Whether update() still has work at every tick: a loop being read, a player fading or
    // yet to start, a layer fading out or waiting to be freed, quiet ticks counting towards
    // the pause. While nothing of that is under way the sound plays on by itself, and the
    // ticks may come far apart (a loop's next copy is queued seconds before it is due).
    bool busy() const;

    // What is wanted of one sound: its key ("<scene>.<sound>"), the sound, and the gain
    // (v², before a synthesised layer's trim).
    struct Wanted {
        QString key;
        LofiSound sound;
        float level;
    };
    // The wanted set for a scene and a settings store; empty when switched off or without
    // a scene.
    static std::vector<Wanted> wanted(bool enabled, const std::optional<LofiSpec>& spec, const Defaults& store);

    // Inspection (tests, debugging).
    struct PlayerState {
        float level;
        float target;
        bool active;
        bool loaded; // its loop has been read
    };
    std::optional<PlayerState> player(const QString& key) const;
    // The player node of a key (tests look at its queue), or null.
    const AudioPlayerNode* playerNode(const QString& key) const;
    // The stream a key's player reads its loop through (null before the loop is read).
    const LoopStream* loopStream(const QString& key) const;
    // The live synthesised layer of a key, or null.
    const SynthLayer* synth(const QString& key) const;
    std::vector<QString> synthKeys() const;
    std::vector<QString> playerKeys() const;
    // Layers in the published list; those the main thread still holds (published or
    // waiting until the render thread has let go of them).
    int publishedCount() const;
    int heldLayers() const { return int(held_.size()); }
    // Times the list was published.
    uint64_t publications() const { return generation_; }
    // The render thread's copy; only while nothing renders (tests pulling the null device).
    int renderLayerCount() const { return audioCount_; }
    // Tests hold it to stand for a main thread that is replacing the list.
    std::mutex& layerLock() { return lock_; }
    int quietTicks() const { return quietTicks_; }
    bool isRunning() const { return engine_.isRunning(); }
    AudioEngine& engine() { return engine_; }
    int startAttempts() const { return startAttempts_; }
    // Loop files are read on worker threads; tests wait for them here.
    void waitForLoopLoads() const;
    // Reads started and not yet taken by a player or let go.
    int loopReads() const { return int(loading_.size()); }

    // What became of a WAV render (the caller's status is 0 in every case).
    enum class WavResult { written, noSuchLayer, refusedSeconds, writeFailed };

    // Renders the layer `name` (made under the key "test", aimed at its trimmed level) for
    // `seconds`, extended to whole 512-frame blocks, and writes a 16-bit stereo 48 kHz PCM
    // WAV file to `path`. An unknown layer (a recording's name included) prints
    // "no such layer"; a duration that is not finite, is negative or would not fit the
    // file's 32-bit sizes is refused with a message; neither writes anything. A file that
    // cannot be written is reported and left as it was.
    static WavResult wav(std::string_view name, float seconds, const LofiFlags& flags, const QString& path);

    // The left channel's loudness of the layer at gain 1 (no trim), skipping the first
    // 1.5 s of fade-in: RMS and peak in dB relative to full scale; -180 for silence,
    // -120 for both when no recipe knows the name.
    struct Levels {
        float rms;
        float peak;
    };
    static Levels measure(std::string_view name, float seconds, const LofiFlags& flags);

    // The 512-frame blocks an offline render of `seconds` covers: Int(seconds × 48000)
    // frames, rounded up to whole blocks. Nothing for a duration that is not finite, is
    // negative, or whose blocks would overflow a WAV file's 32-bit sizes (why says which).
    static std::optional<int64_t> offlineBlocks(float seconds, QString* why = nullptr);

    // A sample as a 16-bit integer: 32767 from 1 up, else max(x, -1) × 32767 truncated
    // toward zero (so -1 gives -32767); a NaN sample gives 0.
    static int16_t sample16(float x);

    // The 44-byte RIFF header of a 16-bit stereo 48 kHz PCM file with `dataBytes` of samples.
    static std::array<uint8_t, 44> wavHeader(uint32_t dataBytes);

private:
    struct FilePlayer {
        QString key;
        std::shared_ptr<AudioPlayerNode> node;
        QString fileName;
        std::shared_ptr<const LoopFile> file; // null while it is being read
        std::shared_ptr<LoopStream> stream;   // this player's reading of it
        float level = 0;
        float target = 0;
        bool active = false;
    };
    // A layer the main thread owns, with the flags object it reads.
    struct Held {
        std::unique_ptr<SynthLayer> layer;
        std::shared_ptr<LofiFlags> flags;
        uint64_t droppedAt = 0; // the publication that left it out; 0 while listed
    };

    void render(int frames, AudioBufferList& buffers) noexcept;
    void publish();
    // Frees the layers the render thread no longer holds.
    void reclaim();
    bool start();
    void schedule(const std::shared_ptr<FilePlayer>& player);
    // Gives the player its loop once read; false when it cannot have one.
    bool takeLoop(FilePlayer& player);
    void removePlayer(const QString& key);

    Defaults& defaults_;
    const Clock& clock_;
    std::function<std::optional<QString>(const QString&)> findLoop_;

    bool enabled_ = true;
    std::optional<LofiSpec> spec_;
    std::shared_ptr<LofiFlags> flags_;

    // Main thread.
    std::map<QString, SynthLayer*> synths_;
    std::map<QString, std::shared_ptr<FilePlayer>> players_;
    std::vector<Held> held_;
    std::vector<SynthLayer*> shared_; // the published list, as the main thread knows it
    std::map<QString, std::shared_ptr<LoopLoad>> loading_;
    std::map<QString, std::weak_ptr<const LoopFile>> loops_; // read loops by file name
    std::set<QString> unreadable_;
    int quietTicks_ = 0;
    StartBackoff backoff_;
    bool failureLogged_ = false;
    int startAttempts_ = 0;
    uint64_t generation_ = 0;

    // Handed to the render thread under lock_.
    std::mutex lock_;
    std::array<SynthLayer*, kMaxLayers> published_{};
    int publishedCount_ = 0;
    uint64_t publishedGeneration_ = 0;
    std::atomic<uint64_t> seenGeneration_{0}; // the publication the render thread holds

    // Render thread.
    std::array<SynthLayer*, kMaxLayers> audioLayers_{};
    int audioCount_ = 0;
    LofiMixer mixer_;

    AudioEngine engine_;
    std::shared_ptr<AudioSourceNode> source_;
};
