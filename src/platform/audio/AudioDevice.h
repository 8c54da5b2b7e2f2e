#pragma once

#include "platform/audio/AudioFormat.h"

#include <QString>
#include <atomic>
#include <memory>
#include <vector>

// The output seam: a stream that calls its client for interleaved float frames.
class AudioDevice {
public:
    // Called on the device's thread. Must not allocate, lock, log or wait.
    class Client {
    public:
        virtual ~Client() = default;
        virtual void renderOutput(float* interleaved, int channels, int frames) noexcept = 0;
    };

    // What was opened: the rate may differ from the one asked for (a JACK server runs at
    // its own rate); the engine then converts.
    struct Stream {
        double sampleRate = 0;
        int channels = 0;
        int bufferFrames = 0;
    };

    virtual ~AudioDevice() = default;

    // Opens the default output. False with a message when there is none or it refuses.
    virtual bool open(const AudioFormat& wanted, int bufferFrames, Client* client, Stream* opened,
                      QString* error) = 0;
    virtual bool start(QString* error) = 0;
    // Stops the stream; returns once the client is no longer being called. A JACK stream
    // leaves the server's graph, and its next start puts back the connections its ports had.
    virtual void stop() = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    virtual bool isRunning() const = 0;
    // A short description of the opened output ("JACK: system"), for logs.
    virtual QString description() const = 0;

    // The system's sound output: a running JACK server first (spoken to directly), then
    // PulseAudio (or PipeWire's PulseAudio service), then ALSA, through RtAudio.
    static std::unique_ptr<AudioDevice> system();
};

// A device with no hardware: tests pull frames by hand on their own thread.
class NullAudioDevice final : public AudioDevice {
public:
    struct Options {
        double fixedRate = 0;        // when > 0 the device runs only at this rate
        bool fails = false;          // open fails as if there were no sound device
        QString failure = QStringLiteral("no sound output device");
    };
    NullAudioDevice() = default;
    explicit NullAudioDevice(Options options) : options_(std::move(options)) {}

    bool open(const AudioFormat& wanted, int bufferFrames, Client* client, Stream* opened,
              QString* error) override;
    bool start(QString* error) override;
    void stop() override { running_ = false; }
    void close() override { running_ = false; client_ = nullptr; }
    bool isOpen() const override { return client_ != nullptr; }
    bool isRunning() const override { return running_; }
    QString description() const override { return QStringLiteral("null device"); }

    // Asks the client for frames at the device's rate into `interleaved` (channels x frames),
    // as the real device's thread would. Writes silence while the stream is not running.
    void pull(float* interleaved, int frames);
    // The same into a new vector (allocates: not for allocation tests).
    std::vector<float> pull(int frames);

    const Stream& stream() const { return stream_; }
    int openCount() const { return opens_; }
    int startCount() const { return starts_; }

private:
    Options options_;
    Client* client_ = nullptr;
    Stream stream_;
    bool running_ = false;
    int opens_ = 0;
    int starts_ = 0;
};
