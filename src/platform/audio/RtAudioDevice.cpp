// The system's sound output through RtAudio 5.
#include "platform/audio/AudioDevice.h"
#include "platform/audio/JackAudioDevice.h"

#include <QStringList>
#include <rtaudio/RtAudio.h>

#include <alsa/asoundlib.h>
#include <jack/jack.h>

#include <algorithm>
#include <mutex>
#include <pthread.h>

namespace {

// Probing a machine without sound makes ALSA and JACK print to stderr on every try;
// our own log says it once.
void silentAlsa(const char*, int, const char*, int, const char*, ...) {}
void silentJack(const char*) {}

// The handlers apply to the whole process, so one installation serves however many devices are
// opened. open() calls this before its first probe, as the messages come from probing.
void quietSoundLibraries()
{
    static std::once_flag once;
    std::call_once(once, [] {
        snd_lib_error_set_handler(silentAlsa);
        jack_set_error_function(silentJack);
        jack_set_info_function(silentJack);
    });
}

QString apiName(RtAudio::Api api)
{
    switch (api) {
    case RtAudio::UNIX_JACK: return QStringLiteral("JACK");
    case RtAudio::LINUX_PULSE: return QStringLiteral("PulseAudio");
    case RtAudio::LINUX_ALSA: return QStringLiteral("ALSA");
    default: return QString::fromStdString(RtAudio::getApiName(api));
    }
}

// One device with two possible backends. After a successful open() either jack_ is set and the
// other calls are forwarded to it, or rt_ holds the RtAudio stream; close() returns to neither.
class RtAudioDevice final : public AudioDevice {
public:
    // The callback holds a bare pointer to this object, so the stream has to end before the
    // members go.
    ~RtAudioDevice() override { close(); }

    bool open(const AudioFormat& wanted, int bufferFrames, Client* client, Stream* opened,
              QString* error) override
    {
        // Reopening starts from nothing. A jack_ left from an earlier open would go on taking the
        // calls even after an RtAudio stream had opened, because it is checked first everywhere.
        close();
        quietSoundLibraries();
        std::vector<RtAudio::Api> compiled;
        RtAudio::getCompiledApi(compiled);
        QStringList failures;
        // A JACK server only answers when one runs; the desktop's sound server comes next;
        // bare ALSA last, since it may hold the card for itself.
        for (RtAudio::Api api : {RtAudio::UNIX_JACK, RtAudio::LINUX_PULSE, RtAudio::LINUX_ALSA}) {
            QString why;
            if (api == RtAudio::UNIX_JACK) {
                // Spoken to directly: RtAudio's stream cannot leave the graph and come
                // back with the user's connections.
                auto jack = makeJackAudioDevice();
                if (jack->open(wanted, bufferFrames, client, opened, &why)) {
                    // Kept only once it has opened; a refused one is destroyed at the end of this
                    // pass of the loop and leaves just its reason.
                    jack_ = std::move(jack);
                    return true;
                }
                failures << apiName(api) + QStringLiteral(": ") + why;
                continue;
            }
            // Asked for an API it was not built with, RtAudio picks another by itself, which would
            // break the order above. Such an API is passed over and adds nothing to the failure
            // list.
            if (std::find(compiled.begin(), compiled.end(), api) == compiled.end())
                continue;
            if (tryOpen(api, wanted, bufferFrames, client, &why)) {
                if (opened)
                    *opened = stream_;
                return true;
            }
            failures << apiName(api) + QStringLiteral(": ") + why;
        }
        if (error)
            *error = QStringLiteral("no sound output device (%1)").arg(failures.join(QStringLiteral("; ")));
        return false;
    }

    bool start(QString* error) override
    {
        if (jack_)
            return jack_->start(error);
        if (!rt_ || !rt_->isStreamOpen()) {
            if (error)
                *error = QStringLiteral("the stream is not open");
            return false;
        }
        try {
            // A stream that already runs counts as started, so a repeated call succeeds.
            if (!rt_->isStreamRunning())
                rt_->startStream();
            return true;
        } catch (const RtAudioError& e) {
            if (error)
                *error = QString::fromStdString(e.getMessage());
            return false;
        }
    }

    void stop() override
    {
        if (jack_) {
            jack_->stop();
            return;
        }
        if (!rt_)
            return;
        // The stream stays open, so start() can resume it without a new search for a device.
        halt();
    }

    void close() override
    {
        if (jack_) {
            jack_->close();
            jack_.reset();
        }
        if (!rt_)
            return;
        // Stop, close, destroy, and only then clear client_: the callback uses that pointer
        // without checking it.
        halt();
        try {
            if (rt_->isStreamOpen())
                rt_->closeStream();
        } catch (const RtAudioError&) {
        }
        rt_.reset();
        client_ = nullptr;
    }

    bool isOpen() const override { return jack_ ? jack_->isOpen() : rt_ && rt_->isStreamOpen(); }
    bool isRunning() const override { return jack_ ? jack_->isRunning() : rt_ && rt_->isStreamRunning(); }
    QString description() const override { return jack_ ? jack_->description() : description_; }

private:
    // Needs rt_ to be set, which both callers check. Errors are swallowed so that close() can
    // carry on with its teardown.
    void halt()
    {
        try {
            if (rt_->isStreamRunning())
                rt_->stopStream();
        } catch (const RtAudioError&) {
        }
    }

    // Works on a local RtAudio that moves into rt_ only after the stream has opened; a failure on
    // the way destroys it and leaves rt_ empty, ready for the next API.
    bool tryOpen(RtAudio::Api api, const AudioFormat& wanted, int bufferFrames, Client* client, QString* why)
    {
        try {
            auto rt = std::make_unique<RtAudio>(api);
            rt->showWarnings(false);
            // The default device index is 0 even when there is no device at all.
            const unsigned count = rt->getDeviceCount();
            if (count == 0) {
                *why = QStringLiteral("no device");
                return false;
            }
            unsigned device = rt->getDefaultOutputDevice();
            if (device >= count)
                device = 0;
            const RtAudio::DeviceInfo info = rt->getDeviceInfo(device);
            if (!info.probed || info.outputChannels == 0) {
                *why = QStringLiteral("no output");
                return false;
            }
            unsigned rate = unsigned(wanted.sampleRate);
            const auto& rates = info.sampleRates;
            // The wanted rate stands if the device lists it or lists none. Otherwise, wanting
            // 48000 from a device with 44100 and 96000 that prefers 44100 gives 44100; without a
            // preference the last entry, 96000, is taken.
            if (!rates.empty() && std::find(rates.begin(), rates.end(), rate) == rates.end())
                rate = info.preferredSampleRate ? info.preferredSampleRate : rates.back();

            RtAudio::StreamParameters out;
            out.deviceId = device;
            // Stereo wanted from a one-channel device opens one channel, so the client has to go
            // by the reported stream, not by what it asked for.
            out.nChannels = std::min<unsigned>(unsigned(wanted.channels), info.outputChannels);
            out.firstChannel = 0;
            RtAudio::StreamOptions options;
            options.streamName = "Velmora";
            unsigned frames = unsigned(bufferFrames);
            // Set before RtAudio is handed this object, since the callback reads both.
            client_ = client;
            channels_ = int(out.nChannels);
            rt->openStream(&out, nullptr, RTAUDIO_FLOAT32, rate, &frames, &RtAudioDevice::callback, this,
                           &options, &RtAudioDevice::streamError);
            // Read back after opening: RtAudio may settle on another rate, and it writes the
            // buffer size it really uses into frames.
            stream_.sampleRate = rt->getStreamSampleRate();
            stream_.channels = channels_;
            stream_.bufferFrames = int(frames);
            description_ = apiName(api) + QStringLiteral(": ") + QString::fromStdString(info.name);
            rt_ = std::move(rt);
            return true;
        } catch (const RtAudioError& e) {
            client_ = nullptr;
            *why = QString::fromStdString(e.getMessage());
            return false;
        }
    }

    static int callback(void* output, void*, unsigned frames, double, RtAudioStreamStatus, void* user)
    {
        auto* self = static_cast<RtAudioDevice*>(user);
        auto* out = static_cast<float*>(output);
        // The sound library's thread, named once so that profiles and per-thread CPU
        // figures tell it from the program's others.
        static thread_local bool named = false;
        // The flag is per thread, so a new sound thread after a restart gets its name too.
        if (!named) {
            pthread_setname_np(pthread_self(), "velmora-audio");
            named = true;
        }
        // Samples are interleaved floats, as the stream was opened without the non-interleaved
        // flag. Returning 0 keeps the stream running.
        self->client_->renderOutput(out, self->channels_, int(frames));
        return 0;
    }

    // RtAudio reports stream errors here instead of throwing on its own thread; the
    // stream stops and the engine's owner notices that it no longer runs.
    static void streamError(RtAudioError::Type, const std::string&) {}

    std::unique_ptr<RtAudio> rt_;
    std::unique_ptr<AudioDevice> jack_; // the output when a JACK server answered
    // Not owned; it must stay valid until close() has ended the stream.
    Client* client_ = nullptr;
    int channels_ = 2;
    Stream stream_;
    QString description_;
};

} // namespace

// Nothing is probed here; the search for an output waits for open().
std::unique_ptr<AudioDevice> AudioDevice::system() { return std::make_unique<RtAudioDevice>(); }
