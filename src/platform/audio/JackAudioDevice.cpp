/*
 * Plays the engine's output through a JACK client whose ports are served on the server's own
 * thread. open() registers the ports, sizes the scratch block and takes the physical outputs as
 * first routes; start() activates the client and makes those connections; stop() notes the current
 * connections before it leaves the graph. In between, the process callback pulls interleaved
 * samples from the Client and spreads them over the ports. It reads the port list and the scratch
 * block without a lock, so both change only while the client is inactive. A server shutdown merely
 * raises gone_, and close() lowers it again.
 */
#include "platform/audio/JackAudioDevice.h"

#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <pthread.h>
#include <string>
#include <vector>

namespace {

constexpr int kMaxPorts = 8;

class JackAudioDevice final : public AudioDevice {
public:
    ~JackAudioDevice() override { close(); }

    bool open(const AudioFormat& wanted, int, Client* client, Stream* opened, QString* error) override
    {
        close();
        jack_status_t status{};
        // JackNoStartServer makes this fail when no server is running, instead of launching one.
        jack_ = jack_client_open("Velmora", JackNoStartServer, &status);
        if (!jack_)
            return fail(error, QStringLiteral("no server"));
        std::vector<std::string> speakers = physicalOutputs();
        if (speakers.empty()) {
            close();
            return fail(error, QStringLiteral("no output"));
        }
        // The upper bound is at least 1, as std::clamp needs, because an empty speaker list has
        // already returned. With 6 channels wanted and 2 physical outputs the stream gets 2.
        const int channels = std::clamp(wanted.channels, 1, std::min(int(speakers.size()), kMaxPorts));
        for (int c = 0; c < channels; ++c) {
            const std::string name = "outport " + std::to_string(c);
            jack_port_t* port = jack_port_register(jack_, name.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
            if (!port) {
                close();
                return fail(error, QStringLiteral("cannot register a port"));
            }
            ports_.push_back(port);
        }
        // The first start connects to the speakers; later starts put back what was there.
        routes_.assign(size_t(channels), {});
        for (int c = 0; c < channels; ++c)
            routes_[size_t(c)].push_back(speakers[size_t(c)]);

        const jack_nframes_t buffer = jack_get_buffer_size(jack_);
        // Rendered in pieces of this size, so that a server that grows its buffer later
        // never makes the process callback allocate.
        capacity_ = int(std::max<jack_nframes_t>(buffer, 4096));
        scratch_.assign(size_t(capacity_) * size_t(channels), 0.0f);
        client_ = client;
        // Callbacks have to be set before jack_activate, and process() reads ports_, scratch_ and
        // client_, so those are filled first.
        jack_set_process_callback(jack_, &JackAudioDevice::process, this);
        jack_on_shutdown(jack_, &JackAudioDevice::serverGone, this);

        stream_.sampleRate = double(jack_get_sample_rate(jack_));
        stream_.channels = channels;
        stream_.bufferFrames = int(buffer);
        if (opened)
            *opened = stream_;
        const std::string& first = speakers.front();
        // JACK port names read client:port, so "system:playback_1" gives "JACK: system". Without a
        // colon the whole name is used.
        description_ = QStringLiteral("JACK: ") + QString::fromStdString(first.substr(0, first.find(':')));
        return true;
    }

    bool start(QString* error) override
    {
        if (!jack_ || gone_.load())
            return fail(error, QStringLiteral("the stream is not open"));
        if (active_)
            return true;
        if (jack_activate(jack_) != 0)
            return fail(error, QStringLiteral("the JACK server refused to start the stream"));
        active_ = true;
        // The connections follow the activation because JACK refuses them on the ports of an
        // inactive client.
        for (size_t c = 0; c < ports_.size(); ++c) {
            const char* from = jack_port_name(ports_[c]);
            // A destination that went away meanwhile is left out.
            for (const std::string& to : routes_[c])
                jack_connect(jack_, from, to.c_str());
        }
        return true;
    }

    void stop() override
    {
        if (!jack_ || !active_)
            return;
        // With the server gone there is nothing to ask or to leave, and routes_ keeps what it last
        // held.
        if (!gone_.load()) {
            // Leaving the graph drops every connection of our ports: note them first.
            for (size_t c = 0; c < ports_.size(); ++c) {
                routes_[c].clear();
                if (const char** to = jack_port_get_all_connections(jack_, ports_[c])) {
                    for (const char** p = to; *p; ++p)
                        routes_[c].emplace_back(*p);
                    // The list was allocated by the JACK library, which wants it back through
                    // jack_free.
                    jack_free(to);
                }
            }
            // Returns once the process callback has ended and will not be called again.
            jack_deactivate(jack_);
        }
        active_ = false;
    }

    void close() override
    {
        if (!jack_)
            return;
        // stop() comes first: it returns after the process callback has ended, so clearing ports_
        // and client_ below cannot pull them from under it.
        stop();
        jack_client_close(jack_);
        jack_ = nullptr;
        ports_.clear();
        routes_.clear();
        client_ = nullptr;
        gone_.store(false);
    }

    bool isOpen() const override { return jack_ != nullptr && !gone_.load(); }
    bool isRunning() const override { return jack_ != nullptr && active_ && !gone_.load(); }
    QString description() const override { return description_; }

private:
    static bool fail(QString* error, const QString& why)
    {
        if (error)
            *error = why;
        return false;
    }

    std::vector<std::string> physicalOutputs() const
    {
        std::vector<std::string> names;
        // Seen from the server a speaker is a port that takes input, hence JackPortIsInput. A null
        // result leaves the list empty, which open() reports as no output.
        if (const char** ports = jack_get_ports(jack_, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsInput)) {
            for (const char** p = ports; *p; ++p)
                names.emplace_back(*p);
            jack_free(ports);
        }
        return names;
    }

    static int process(jack_nframes_t frames, void* arg)
    {
        auto* self = static_cast<JackAudioDevice*>(arg);
        // The server's thread, named once so that profiles and per-thread CPU figures tell
        // it from the program's others.
        static thread_local bool named = false;
        if (!named) {
            pthread_setname_np(pthread_self(), "velmora-audio");
            named = true;
        }
        const size_t channels = self->ports_.size();
        // open() limits the ports to kMaxPorts, so the fixed array is large enough and nothing is
        // allocated here.
        float* out[kMaxPorts] = {};
        for (size_t c = 0; c < channels; ++c)
            out[c] = static_cast<float*>(jack_port_get_buffer(self->ports_[c], frames));
        float* scratch = self->scratch_.data();
        for (jack_nframes_t done = 0; done < frames;) {
            // With a capacity_ of 4096, a cycle of 10000 frames is rendered as 4096, 4096 and
            // 1808.
            const int n = int(std::min<jack_nframes_t>(frames - done, jack_nframes_t(self->capacity_)));
            self->client_->renderOutput(scratch, int(channels), n);
            // The scratch block is interleaved: in stereo, frame 3 of channel 1 sits at 3 * 2 + 1
            // = 7.
            for (size_t c = 0; c < channels; ++c)
                for (int i = 0; i < n; ++i)
                    out[c][done + jack_nframes_t(i)] = scratch[size_t(i) * channels + c];
            done += jack_nframes_t(n);
        }
        return 0;
    }

    // The server quit or threw us out: the engine's owner sees a stream that no longer
    // runs and opens a new one.
    static void serverGone(void* arg) { static_cast<JackAudioDevice*>(arg)->gone_.store(true); }

    jack_client_t* jack_ = nullptr;
    std::vector<jack_port_t*> ports_;
    std::vector<std::vector<std::string>> routes_; // per port, where it goes when started
    std::vector<float> scratch_;
    int capacity_ = 0;
    bool active_ = false;
    // Atomic because the shutdown callback sets it outside the thread that calls start() and
    // stop().
    std::atomic<bool> gone_{false};
    Client* client_ = nullptr;
    Stream stream_;
    QString description_;
};

} // namespace

std::unique_ptr<AudioDevice> makeJackAudioDevice() { return std::make_unique<JackAudioDevice>(); }
