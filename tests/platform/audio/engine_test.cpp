/*
 * Drives the audio engine and its nodes through a null device, where the test itself asks for
 * frames, so it decides when each buffer is rendered. A typical test attaches nodes, connects them
 * towards the main mixer, starts the engine, pulls interleaved samples and compares them with what
 * its sources wrote. Changes to the graph reach the renderer with a later pull, while completions
 * and retired graph plans come back to the test's thread only through poll(). The resampler and
 * the allocation counter are also tested by themselves. The macro has to be defined before the
 * counter's header is read.
 */
#define VELMORA_DEFINE_COUNTING_ALLOCATOR
#include "support/CountingAllocator.h"

#include "platform/audio/AudioEngine.h"
#include "platform/audio/StreamResampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace {

const AudioFormat kFormat{44100, 2};

// An engine on a null device that the test owns a pointer to.
struct Rig {
    explicit Rig(NullAudioDevice::Options options = {}, AudioFormat format = kFormat)
    {
        // The raw pointer is taken before ownership moves into the engine, so the device can still
        // be pulled and queried. It is valid only as long as the engine keeps the device.
        auto d = std::make_unique<NullAudioDevice>(options);
        device = d.get();
        engine = std::make_unique<AudioEngine>(format, std::move(d));
    }
    std::vector<float> pull(int frames) { return device->pull(frames); }
    NullAudioDevice* device = nullptr;
    std::unique_ptr<AudioEngine> engine;
};

// A source that writes a constant.
std::shared_ptr<AudioSourceNode> constant(float value)
{
    // The callback fills planar data, one array for each channel, whereas the pulled output is
    // interleaved: frame i has its left sample at 2 * i and its right one at 2 * i + 1.
    return std::make_shared<AudioSourceNode>([value](int frames, AudioBufferList& list) {
        for (int c = 0; c < list.count; ++c)
            for (int i = 0; i < frames; ++i)
                list.data[c][i] = value;
    });
}

// Each sample tells its own position: frame 7 of a ramp from 0 holds 7.0 on the left and 7.5 on
// the right. A skipped, repeated or swapped sample therefore shows up as a wrong value. The values
// go far beyond full scale, which the float path to the null device leaves unclipped.
std::shared_ptr<AudioPCMBuffer> ramp(int frames, float start, int channels = 2, double rate = 44100)
{
    auto b = std::make_shared<AudioPCMBuffer>(AudioFormat{rate, channels}, frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            b->channel(c)[i] = start + float(i) + (c ? 0.5f : 0.0f);
    return b;
}

} // namespace

TEST(AudioEngine, SourceReachesTheOutputAtItsVolumeAndTheMainMixersVolume)
{
    Rig rig;
    auto source = constant(0.5f);
    rig.engine->attach(source);
    ASSERT_TRUE(rig.engine->connect(source, rig.engine->mainMixer()));
    source->setVolume(0.5f);
    rig.engine->mainMixer()->setVolume(0.8f);
    ASSERT_TRUE(rig.engine->start());
    rig.pull(1024); // volume ramps settle within one chunk
    const auto out = rig.pull(256);
    // The volumes of the source and of the main mixer multiply: 0.5 * 0.5 * 0.8 gives 0.2 on both
    // channels.
    for (float v : out)
        EXPECT_FLOAT_EQ(v, 0.5f * 0.5f * 0.8f);
}

TEST(AudioEngine, VolumeChangesAreRampedNotStepped)
{
    Rig rig;
    auto source = constant(1.0f);
    rig.engine->attach(source);
    rig.engine->connect(source, rig.engine->mainMixer());
    ASSERT_TRUE(rig.engine->start());
    // Lets the level settle at 1 first, so the next pull holds nothing but the fall to 0.
    rig.pull(512);
    source->setVolume(0.0f);
    const auto out = rig.pull(AudioEngine::kChunkFrames);
    // Interleaved stereo: the left channel falls steadily from 1 to 0 across the chunk.
    EXPECT_GT(out[0], 0.99f);
    EXPECT_NEAR(out[2 * (AudioEngine::kChunkFrames / 2)], 0.5f, 0.01f);
    // The ramp has to reach its target on the chunk's last frame, not just come near it.
    EXPECT_FLOAT_EQ(out[2 * (AudioEngine::kChunkFrames - 1)], 0.0f);
}

TEST(AudioEngine, GainStageBypassedPassesThroughAndOtherwiseAppliesItsGain)
{
    Rig rig;
    auto source = constant(0.25f);
    auto mixer = std::make_shared<AudioMixerNode>();
    auto gain = std::make_shared<AudioGainNode>();
    for (const std::shared_ptr<AudioNode>& n : std::vector<std::shared_ptr<AudioNode>>{source, mixer, gain})
        rig.engine->attach(n);
    ASSERT_TRUE(rig.engine->connect(source, mixer));
    ASSERT_TRUE(rig.engine->connect(mixer, gain));
    ASSERT_TRUE(rig.engine->connect(gain, rig.engine->mainMixer()));
    // The gain is in decibels: 6.0206 dB is a factor of 2, so 0.25 becomes 0.5 once the bypass is
    // off.
    gain->setGlobalGain(6.0206f);
    gain->setBypass(true);
    ASSERT_TRUE(rig.engine->start());
    rig.pull(512);
    EXPECT_FLOAT_EQ(rig.pull(16)[0], 0.25f);
    gain->setBypass(false);
    // The change of bypass gets 512 frames to settle before the level is measured.
    rig.pull(512);
    EXPECT_NEAR(rig.pull(16)[0], 0.5f, 1e-4f);
}

TEST(AudioEngine, ConnectRefusesLoopsForeignNodesAndSourcesAsDestinations)
{
    Rig rig;
    auto a = std::make_shared<AudioMixerNode>();
    auto b = std::make_shared<AudioMixerNode>();
    auto source = constant(1);
    auto stranger = std::make_shared<AudioMixerNode>();
    rig.engine->attach(a);
    rig.engine->attach(b);
    rig.engine->attach(source);
    // This accepted connection is what turns the next one, from b back to a, into a loop.
    EXPECT_TRUE(rig.engine->connect(a, b));
    EXPECT_FALSE(rig.engine->connect(b, a));           // loop
    EXPECT_FALSE(rig.engine->connect(a, a));           // itself
    EXPECT_FALSE(rig.engine->connect(a, source));      // not a bus
    EXPECT_FALSE(rig.engine->connect(stranger, b));    // not attached
    // The main mixer is the end of the graph, so it is refused as the origin of a connection.
    EXPECT_FALSE(rig.engine->connect(rig.engine->mainMixer(), a));
}

TEST(AudioEngine, StartWithoutADeviceFailsWithAMessageAndCanBeTriedAgain)
{
    NullAudioDevice::Options options;
    options.fails = true;
    options.failure = QStringLiteral("no sound output device (ALSA: no device)");
    Rig rig(options);
    QString error;
    EXPECT_FALSE(rig.engine->start(&error));
    EXPECT_EQ(error, options.failure);
    EXPECT_FALSE(rig.engine->isRunning());
    EXPECT_FALSE(rig.engine->start(&error));
    // Failed attempts count as well: two opens show that the second start went back to the device
    // instead of repeating a remembered failure.
    EXPECT_EQ(rig.device->openCount(), 2);
}

TEST(AudioEngine, PauseKeepsTheStreamOpenAndStartResumes)
{
    Rig rig;
    ASSERT_TRUE(rig.engine->start());
    rig.engine->pause();
    EXPECT_FALSE(rig.engine->isRunning());
    EXPECT_TRUE(rig.device->isOpen());
    ASSERT_TRUE(rig.engine->start());
    // One open but two starts: resuming reuses the stream that pause left open.
    EXPECT_EQ(rig.device->openCount(), 1);
    EXPECT_EQ(rig.device->startCount(), 2);
}

TEST(AudioPlayerNode, PlaysQueuedCopiesBackToBackAndCountsEachEnd)
{
    Rig rig;
    auto player = std::make_shared<AudioPlayerNode>();
    rig.engine->attach(player);
    rig.engine->connect(player, rig.engine->mainMixer());
    const auto buffer = ramp(300, 0);
    int completions = 0;
    ASSERT_TRUE(player->scheduleBuffer(buffer, [&] { ++completions; }));
    ASSERT_TRUE(player->scheduleBuffer(buffer, [&] { ++completions; }));
    player->play();
    ASSERT_TRUE(rig.engine->start());
    // The two copies last 600 frames, so this single pull covers the join at frame 300 and the end
    // of the queue.
    const auto out = rig.pull(700);
    for (int i = 0; i < 600; ++i) {
        // Frame 299 holds 299 and frame 300 must hold 0 again; a gap or a lost sample at the join
        // would shift each value after it.
        ASSERT_FLOAT_EQ(out[size_t(2 * i)], float(i % 300)) << i;
        ASSERT_FLOAT_EQ(out[size_t(2 * i + 1)], float(i % 300) + 0.5f) << i;
    }
    for (int i = 600; i < 700; ++i)
        ASSERT_FLOAT_EQ(out[size_t(2 * i)], 0.0f);
    EXPECT_EQ(player->consumedCopies(), 2u);
    // Completions never run on the render thread: only when the main thread polls.
    EXPECT_EQ(completions, 0);
    rig.engine->poll();
    EXPECT_EQ(completions, 2);
    // With the queue used up and both ends reported, the player no longer counts as playing,
    // though nobody called stop().
    EXPECT_FALSE(player->isPlaying());
}

TEST(AudioPlayerNode, RequeueingFromTheCompletionLoopsWithoutAGap)
{
    Rig rig;
    auto player = std::make_shared<AudioPlayerNode>();
    rig.engine->attach(player);
    rig.engine->connect(player, rig.engine->mainMixer());
    const auto buffer = ramp(1000, 0);
    // The function captures itself by reference and queues another copy each time one ends, so it
    // has to outlive the polls that may call it.
    std::function<void()> again = [&] { player->scheduleBuffer(buffer, again); };
    player->scheduleBuffer(buffer, again);
    // Two copies are queued at the start, so while one ends and waits for the next poll to replace
    // it, the other is already there to play.
    player->scheduleBuffer(buffer, again);
    player->play();
    ASSERT_TRUE(rig.engine->start());
    // Polling every 441 frames (a 10 ms tick) keeps a copy waiting at all times.
    std::vector<float> all;
    // 30 pulls of 441 frames make 13230 frames, which cross 13 joins between copies of 1000.
    for (int k = 0; k < 30; ++k) {
        const auto out = rig.pull(441);
        all.insert(all.end(), out.begin(), out.end());
        rig.engine->poll();
    }
    for (size_t i = 0; i < all.size() / 2; ++i)
        ASSERT_FLOAT_EQ(all[2 * i], float(i % 1000)) << i;
    EXPECT_TRUE(player->isPlaying());
}

TEST(AudioPlayerNode, StopDropsWhatIsQueuedAndItsCompletions)
{
    Rig rig;
    auto player = std::make_shared<AudioPlayerNode>();
    rig.engine->attach(player);
    rig.engine->connect(player, rig.engine->mainMixer());
    int oldDone = 0, newDone = 0;
    player->scheduleBuffer(ramp(1000, 0), [&] { ++oldDone; });
    player->play();
    ASSERT_TRUE(rig.engine->start());
    // Stops the first copy partway, with 900 of its frames unplayed.
    rig.pull(100);
    player->stop();
    EXPECT_FALSE(player->isPlaying());
    // Starting at 5000 keeps the new samples apart from the old ones, which end at 999.
    player->scheduleBuffer(ramp(50, 5000), [&] { ++newDone; });
    player->play();
    const auto out = rig.pull(60);
    EXPECT_FLOAT_EQ(out[0], 5000.0f); // the new copy from its start, nothing of the old one
    EXPECT_FLOAT_EQ(out[2 * 49], 5049.0f);
    EXPECT_FLOAT_EQ(out[2 * 50], 0.0f);
    rig.engine->poll();
    // The dropped copy's completion stays silent even after a poll.
    EXPECT_EQ(oldDone, 0);
    EXPECT_EQ(newDone, 1);
}

TEST(AudioPlayerNode, RefusesBuffersAtAnotherRateAndWhenTheQueueIsFull)
{
    Rig rig;
    auto player = std::make_shared<AudioPlayerNode>();
    rig.engine->attach(player);
    // The engine runs at 44100 and the player does not convert, so a buffer at 48000 is turned
    // away when it is queued.
    EXPECT_FALSE(player->scheduleBuffer(ramp(10, 0, 2, 48000)));
    EXPECT_FALSE(player->scheduleBuffer(nullptr));
    int accepted = 0;
    for (int i = 0; i < AudioPlayerNode::kQueueCapacity + 5; ++i)
        accepted += player->scheduleBuffer(ramp(10, 0)) ? 1 : 0;
    // Nothing is rendered in between, so no place is freed; the queue takes one copy fewer than
    // its capacity.
    EXPECT_EQ(accepted, AudioPlayerNode::kQueueCapacity - 1);
}

TEST(AudioPlayerNode, MonoBufferPlaysOnBothChannels)
{
    Rig rig;
    auto player = std::make_shared<AudioPlayerNode>();
    rig.engine->attach(player);
    rig.engine->connect(player, rig.engine->mainMixer());
    player->scheduleBuffer(ramp(10, 1, 1));
    player->play();
    rig.engine->start();
    const auto out = rig.pull(4);
    // Samples 2 and 3 are the left and right of frame 1, where the ramp from 1 holds 2.
    EXPECT_FLOAT_EQ(out[2], 2.0f);
    EXPECT_FLOAT_EQ(out[3], 2.0f);
}

TEST(AudioPlayerNode, SixteenBitBuffersPlayAsTheFloatsTheyWereMadeFrom)
{
    // A float buffer and its 16-bit copy, stereo and mono, queued back to back: the
    // samples come out within one step of 16 bits, clamped at full scale, and the copy
    // holds half the bytes.
    auto floats = std::make_shared<AudioPCMBuffer>(AudioFormat{44100, 2}, 6);
    // The last value on each side lies beyond full scale, to exercise the clamp.
    const float left[6] = {0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 1.7f};
    const float right[6] = {0.25f, -0.25f, 0.001f, -0.001f, 0.999f, -3.0f};
    std::copy(left, left + 6, floats->channel(0));
    std::copy(right, right + 6, floats->channel(1));
    auto compact = AudioPCMBuffer::toInt16(*floats);
    ASSERT_EQ(compact->storage(), AudioPCMBuffer::Storage::int16);
    EXPECT_EQ(compact->channel(0), nullptr);
    // -3.0 is clamped to -1 and scaled by 32767, so the lowest result is -32767 and not -32768.
    EXPECT_EQ(compact->channel16(1)[5], -32767);
    auto mono = std::make_shared<AudioPCMBuffer>(AudioFormat{44100, 1}, 2);
    mono->channel(0)[0] = 0.75f;
    mono->channel(0)[1] = -0.75f;

    Rig rig;
    auto player = std::make_shared<AudioPlayerNode>();
    rig.engine->attach(player);
    rig.engine->connect(player, rig.engine->mainMixer());
    ASSERT_TRUE(player->scheduleBuffer(compact));
    ASSERT_TRUE(player->scheduleBuffer(AudioPCMBuffer::toInt16(*mono)));
    player->play();
    rig.engine->start();
    const auto out = rig.pull(8);
    // Rounding to the nearest step is off by at most half a step; the small extra allowance below
    // covers float arithmetic.
    constexpr float step = 1.0f / 32767.0f;
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(out[size_t(2 * i)], std::clamp(left[i], -1.0f, 1.0f), step / 2 + 1e-7f) << i;
        EXPECT_NEAR(out[size_t(2 * i + 1)], std::clamp(right[i], -1.0f, 1.0f), step / 2 + 1e-7f) << i;
    }
    // The stereo copy fills samples 0 to 11, so the mono one begins at sample 12 with frame 6.
    EXPECT_NEAR(out[12], 0.75f, step);
    EXPECT_NEAR(out[13], 0.75f, step) << "mono on both channels";
    EXPECT_NEAR(out[14], -0.75f, step);
    EXPECT_EQ(player->consumedCopies(), 2u);
}

TEST(AudioEngine, PlayersComeAndGoWhileRunningAndAreFreedOnTheMainThread)
{
    Rig rig;
    ASSERT_TRUE(rig.engine->start());
    auto player = std::make_shared<AudioPlayerNode>();
    // Watches the node's lifetime without prolonging it.
    std::weak_ptr<AudioPlayerNode> watch = player;
    rig.engine->attach(player);
    rig.engine->connect(player, rig.engine->mainMixer());
    player->scheduleBuffer(ramp(10000, 1));
    player->play();
    EXPECT_FLOAT_EQ(rig.pull(8)[0], 1.0f);

    rig.engine->detach(player);
    player.reset();
    // The render thread still holds the old plan until its next buffer.
    EXPECT_FALSE(watch.expired());
    // This pull takes up the plan without the player, so its first sample is already silent, and
    // it lets go of the old plan. The node is still not freed here, since that would mean freeing
    // memory while rendering.
    EXPECT_FLOAT_EQ(rig.pull(8)[0], 0.0f);
    rig.engine->poll(); // hands the old plan back; the node goes here, on this thread
    EXPECT_TRUE(watch.expired());
}

TEST(AudioEngine, ManyGraphChangesBetweenTwoBuffersKeepOnlyTheLatest)
{
    Rig rig;
    ASSERT_TRUE(rig.engine->start());
    std::vector<std::weak_ptr<AudioNode>> gone;
    for (int i = 0; i < 50; ++i) {
        auto source = constant(float(i));
        gone.push_back(source);
        rig.engine->attach(source);
        rig.engine->connect(source, rig.engine->mainMixer());
        // No pull happens inside the loop, so the renderer meets none of these 50 sources.
        rig.engine->detach(source);
    }
    auto last = constant(7);
    rig.engine->attach(last);
    rig.engine->connect(last, rig.engine->mainMixer());
    // Moves to the latest plan and gives the volume time to settle before the level is read.
    rig.pull(512);
    EXPECT_FLOAT_EQ(rig.pull(4)[0], 7.0f);
    rig.engine->poll();
    // A single poll is enough to free all the replaced plans, and with them the sources they held.
    for (const auto& g : gone)
        EXPECT_TRUE(g.expired());
}

TEST(AudioEngine, RenderingAllocatesNothingEvenWhileTheGraphChanges)
{
    // The device is fixed at 48000 while the engine runs at 44100, which puts the resampler in the
    // measured path.
    Rig rig({.fixedRate = 48000}); // with output conversion too
    auto source = constant(0.1f);
    auto mixer = std::make_shared<AudioMixerNode>();
    auto gain = std::make_shared<AudioGainNode>();
    rig.engine->attach(source);
    rig.engine->attach(mixer);
    rig.engine->attach(gain);
    rig.engine->connect(source, rig.engine->mainMixer());
    rig.engine->connect(mixer, gain);
    rig.engine->connect(gain, rig.engine->mainMixer());
    const auto buffer = ramp(3000, 0);
    ASSERT_TRUE(rig.engine->start());
    // The output is allocated before counting starts, so the pull writes into memory that already
    // exists.
    std::vector<float> out(2 * 1024);
    long allocations = 0, frees = 0;
    for (int k = 0; k < 40; ++k) {
        // Main thread: players come and go, volumes move, copies are queued.
        auto player = std::make_shared<AudioPlayerNode>();
        rig.engine->attach(player);
        rig.engine->connect(player, mixer);
        player->scheduleBuffer(buffer, [] {});
        player->play();
        player->setVolume(float(k % 3) / 2);
        gain->setBypass(k % 2 == 0);
        gain->setGlobalGain(3);
        {
            // The counter lives only around the pull. The allocations made above for players and
            // plans are allowed and stay out of the totals, but the very first render is counted,
            // so whatever it needs must be ready beforehand.
            CountAllocations count;
            rig.device->pull(out.data(), 1024);
            allocations += count.allocations();
            frees += count.frees();
        }
        // One player in four is detached, so 10 of the 40 go and 30 stay connected. The mixer's
        // inputs keep growing while plans are being replaced.
        if (k % 4 == 3)
            rig.engine->detach(player);
        // Polling on each round hands back retired plans here, outside the counted block.
        rig.engine->poll();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(frees, 0);
}

TEST(AudioEngine, CallbackFlushesDenormalsAndRestoresTheCallersMode)
{
#if defined(__x86_64__) || defined(__i386__)
    Rig rig;
    unsigned seen = 0;
    auto probe = std::make_shared<AudioSourceNode>([&](int frames, AudioBufferList& list) {
        // Reads the SSE control register from inside the render callback, where the mode set by
        // the engine is in force.
        seen = _mm_getcsr();
        for (int c = 0; c < list.count; ++c)
            std::fill(list.data[c], list.data[c] + frames, 0.0f);
    });
    rig.engine->attach(probe);
    rig.engine->connect(probe, rig.engine->mainMixer());
    rig.engine->start();
    const unsigned before = _mm_getcsr();
    rig.pull(64);
    // 0x8000 is flush-to-zero and 0x0040 is denormals-are-zero; both have to be on.
    EXPECT_EQ(seen & 0x8040u, 0x8040u);
    // The pull runs on the test's own thread, so a mode left behind would change the caller's
    // floating-point results.
    EXPECT_EQ(_mm_getcsr(), before);
#else
    GTEST_SKIP() << "x86 only";
#endif
}

namespace {

// Frequency of a sine from its zero crossings (rising), over the given samples.
double risingCrossingsFrequency(const std::vector<float>& x, int stride, int offset, double rate)
{
    int first = -1, last = -1, count = 0;
    // Starts one frame in, because each step looks back at the frame before.
    for (size_t i = size_t(offset + stride); i < x.size(); i += size_t(stride)) {
        if (x[i - size_t(stride)] < 0 && x[i] >= 0) {
            const int frame = int(i / size_t(stride));
            if (first < 0)
                first = frame;
            last = frame;
            ++count;
        }
    }
    return count > 1 ? (count - 1) * rate / double(last - first) : 0;
}

} // namespace

TEST(AudioEngine, ConvertsAtTheOutputWhenTheDeviceRunsAtAnotherRate)
{
    struct Case { double engineRate, deviceRate; };
    for (const Case c : {Case{44100, 48000}, Case{48000, 44100}}) {
        SCOPED_TRACE(c.engineRate);
        Rig rig({.fixedRate = c.deviceRate}, AudioFormat{c.engineRate, 2});
        // The phase lives outside the callback, so the sine continues smoothly from one chunk to
        // the next.
        double phase = 0;
        const double hz = 1000;
        auto sine = std::make_shared<AudioSourceNode>([&](int frames, AudioBufferList& list) {
            for (int i = 0; i < frames; ++i) {
                const float v = float(0.5 * std::sin(phase));
                phase += 2 * M_PI * hz / c.engineRate;
                for (int ch = 0; ch < list.count; ++ch)
                    list.data[ch][i] = v;
            }
        });
        rig.engine->attach(sine);
        rig.engine->connect(sine, rig.engine->mainMixer());
        ASSERT_TRUE(rig.engine->start());
        EXPECT_EQ(rig.engine->outputSampleRate(), c.deviceRate);
        // Discards the start, where the volume ramp and the resampler are still settling.
        rig.pull(4096);
        const int frames = int(c.deviceRate); // one second
        const auto out = rig.pull(frames);
        EXPECT_NEAR(risingCrossingsFrequency(out, 2, 0, c.deviceRate), hz, 0.5);
        float peak = 0;
        for (float v : out)
            peak = std::max(peak, std::abs(v));
        EXPECT_NEAR(peak, 0.5f, 0.01f);
        // As many engine frames as the device's second needs.
        EXPECT_NEAR(double(rig.engine->renderedFrames()) / double(rig.engine->outputFrames()),
                    c.engineRate / c.deviceRate, 0.02);
    }
}

TEST(StreamResampler, KeepsTheLevelOfTonesInThePassbandAndRemovesImages)
{
    // 44.1 kHz to 48 kHz: a 15 kHz tone keeps its level; nothing appears near its image.
    StreamResampler r(44100, 48000, 1, 512);
    double phase = 0;
    // The resampler calls this whenever it needs more input, in pieces of a size it chooses, so
    // the phase has to carry over between calls.
    auto pull = [&](float* const* dst, int n) {
        for (int i = 0; i < n; ++i) {
            dst[0][i] = float(std::sin(phase));
            phase += 2 * M_PI * 15000 / 44100;
        }
    };
    std::vector<float> out(48000);
    float* dst[1] = {out.data()};
    r.process(dst, 48000, pull);
    // The first 4800 samples, a tenth of a second, are left out so that the start-up of the filter
    // does not count.
    double energy = 0;
    for (size_t i = 4800; i < out.size(); ++i)
        energy += double(out[i]) * out[i];
    // A sine of amplitude 1 has an RMS level of the square root of 0.5, about 0.707.
    EXPECT_NEAR(std::sqrt(energy / double(out.size() - 4800)), std::sqrt(0.5), 0.02);
    EXPECT_NEAR(risingCrossingsFrequency(out, 1, 4800, 48000), 15000, 1.0);
    // The image of 15 kHz about the input rate (29.1 kHz) would fold to 18.9 kHz.
    auto level = [&](double hz) {
        // Correlates the output with a cosine and a sine at the given frequency; combining both
        // makes the result independent of phase, and the scaling gives 1 for a tone of amplitude
        // 1. Over the 43200 samples used, 15000 Hz and 18900 Hz both complete whole cycles, so the
        // strong tone does not leak into the reading of its image.
        double re = 0, im = 0;
        for (size_t i = 4800; i < out.size(); ++i) {
            re += out[i] * std::cos(2 * M_PI * hz * double(i) / 48000);
            im += out[i] * std::sin(2 * M_PI * hz * double(i) / 48000);
        }
        return 2 * std::hypot(re, im) / double(out.size() - 4800);
    };
    EXPECT_NEAR(level(15000), 1.0, 0.03);
    EXPECT_LT(level(18900), 0.003); // below -50 dB
}

TEST(CountingAllocator, SeesAllocationsOnThisThread)
{
    long allocations = 0, frees = 0;
    {
        CountAllocations count;
        std::vector<int> v(100);
        v.push_back(1); // grows: a second allocation, and the first one freed
        // The counts are read while the vector is still alive, so the release of its final storage
        // at the end of the block is not among them.
        allocations = count.allocations();
        frees = count.frees();
    }
    EXPECT_EQ(allocations, 2);
    EXPECT_EQ(frees, 1);
}
