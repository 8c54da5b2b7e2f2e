/*
 * Renders synthesised layers into plain buffers and compares samples, envelopes and internal state
 * with values worked out by hand. A layer sums its continuous part and its voices, scales both by
 * a gain gliding towards its target, and adds the result to a dry mix and a send bus. Tests of
 * exact levels set gain equal to target first, so that no fade colours the result. Others count
 * heap calls during rendering or compare twin layers bit for bit, which needs equal seeds and
 * equal block sizes. The define has to stand before the include, since a header sees just the
 * macros defined ahead of it.
 */
#define VELMORA_DEFINE_COUNTING_ALLOCATOR
#include "../support/CountingAllocator.h"

#include "SeedHook.h"
#include "lofiaudio/Reverb.h"
#include "lofiaudio/SynthLayer.h"
#include "platform/audio/FlushDenormals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace {

// A layer whose continuous part is a constant 1, to watch the gain.
class ConstantLayer : public SynthLayer {
public:
    using SynthLayer::SynthLayer;
    // Adds to the buffer, as a layer's continuous part must, instead of overwriting it. With a
    // constant 1 and no voices, each mix sample equals the gain at that frame.
    void generate(float* out, int n) override
    {
        for (int i = 0; i < n; ++i)
            out[i] += 1.0f;
    }
};

// Renders `frames` frames of the layer in blocks of `block` into fresh buses.
struct Rendered {
    // Both start at zero because render adds to what is already in a bus.
    std::vector<float> mix, send;
};
// The last block is shortened when frames is no multiple of block: 1500 frames in blocks of 1000
// go as 1000 and 500. The layer keeps its state, so a second call carries on where the first
// ended, while the returned buses are new each time.
Rendered renderLayer(SynthLayer& layer, int frames, int block)
{
    Rendered r{std::vector<float>(size_t(frames), 0.0f), std::vector<float>(size_t(frames), 0.0f)};
    for (int o = 0; o < frames; o += block) {
        const int m = std::min(block, frames - o);
        layer.render(r.mix.data() + o, r.send.data() + o, m);
    }
    return r;
}

// Gives -1 when the whole buffer is silent. The comparison is exact, with no threshold, so it
// relies on silence being true zeros.
int firstNonZero(const std::vector<float>& v)
{
    for (size_t i = 0; i < v.size(); ++i)
        if (v[i] != 0.0f)
            return int(i);
    return -1;
}

// Ratio, amplitude and length in seconds. 0.003 s is 144 frames, less than the 192-frame attack,
// so it brings out the minimum length.
const Partial shortPartial[] = {{1.0f, 1.0f, 0.003f}};

// ---------------------------------------------------------------- voices

TEST(Voices, StruckToneLengthAndDecay)
{
    // Layers refer to this object instead of copying it, so it is declared first and outlives
    // them.
    LofiFlags flags;
    SynthLayer layer("test", flags);
    layer.target = 1.0f;
    // Gain already at its target: each step towards it is zero and the voices come out unscaled.
    layer.gain = 1.0f;
    // Shorter than 4 ms still lasts 193 frames: 192 rising, then decaying.
    layer.strike(0, 1000.0f, shortPartial, 0.5f, 0.0f);
    ASSERT_EQ(layer.voices.size(), 1);
    const Tone& tone = std::get<Tone>(layer.voices[0]);
    EXPECT_EQ(tone.len, 193);
    EXPECT_EQ(tone.attack, 192);
    std::vector<float> mix(256, 0.0f), send(256, 0.0f);
    layer.render(mix.data(), send.data(), 192);
    EXPECT_EQ(layer.voices.size(), 1);
    // The attack climbs by peak / 192 a frame from 0, so the 192nd frame stands at 191 steps: 191
    // x 0.5 / 192 = 0.4974. The peak itself falls on frame 193.
    EXPECT_FLOAT_EQ(std::get<Tone>(layer.voices[0]).g, 191.0f * 0.5f / 192.0f);
    layer.render(mix.data() + 192, send.data() + 192, 1);
    EXPECT_EQ(layer.voices.size(), 0) << "a struck tone ends after len frames";
    // Just 193 frames were asked for in the two calls, so this shows that render writes nothing
    // beyond its count.
    for (int i = 193; i < 256; ++i)
        EXPECT_EQ(mix[size_t(i)], 0.0f);

    // A longer one decays from its peak to about 0.0001 at its last frame.
    SynthLayer bell("test", flags);
    const Partial ring[] = {{1.0f, 1.0f, 0.5f}};
    bell.strike(0, 440.0f, ring, 0.8f, 0.0f);
    const int len = std::get<Tone>(bell.voices[0]).len;
    EXPECT_EQ(len, 24000);
    std::vector<float> big(size_t(len), 0.0f), bigSend(size_t(len), 0.0f);
    // Stops one frame short: after the full length the voice would leave the pool and its state
    // could no longer be read. One more multiplication by mul then gives the level of the last
    // frame.
    bell.render(big.data(), bigSend.data(), len - 1);
    const float last = std::get<Tone>(bell.voices[0]).g;
    EXPECT_NEAR(last * std::get<Tone>(bell.voices[0]).mul, 0.0001f, 0.000002f);
}

// Each partial scales the strike's frequency and level and brings its own length. The second one
// sounds at 2.41 x 742 = 1788.22 Hz with a peak of 0.35 x 0.32 = 0.112 for 0.3 x 48000 = 14400
// frames. Delay and wet are common to the three, and equal f0 and f1 mean that the pitch stays
// put.
TEST(Voices, StrikePlaysOneTonePerPartialInOrder)
{
    LofiFlags flags;
    SynthLayer layer("test", flags);
    const Partial partials[] = {{1.0f, 1.0f, 0.55f}, {2.41f, 0.35f, 0.3f}, {3.93f, 0.18f, 0.18f}};
    layer.strike(100, 742.0f, partials, 0.32f, 1.0f);
    ASSERT_EQ(layer.voices.size(), 3);
    const int lens[] = {26400, 14400, 8640};
    for (int i = 0; i < 3; ++i) {
        const Tone& t = std::get<Tone>(layer.voices[i]);
        EXPECT_EQ(t.delay, 100);
        EXPECT_FLOAT_EQ(t.f0, partials[i].ratio * 742.0f);
        EXPECT_EQ(t.f0, t.f1);
        EXPECT_FLOAT_EQ(t.peak, partials[i].amp * 0.32f);
        EXPECT_EQ(t.len, lens[i]);
        EXPECT_EQ(t.env.kind, Tone::Env::Kind::struck);
        EXPECT_EQ(t.wet, 1.0f);
    }
}

TEST(Voices, HeldToneEnvelope)
{
    // The tones here are rendered directly, without a layer, so the caller supplies the random
    // generator and no layer gain touches the levels.
    XRand rng(5);
    std::vector<float> dry(4000, 0.0f), send(4000, 0.0f);
    // Release 0: the peak holds to the last frame.
    Tone hold({.len = 1000, .attack = 100, .peak = 0.3f, .env = Tone::Env::held(0.0f), .f0 = 500, .f1 = 500});
    // render returns false once the voice has ended, which here happens exactly on the last frame
    // asked for.
    EXPECT_FALSE(hold.render(dry.data(), send.data(), 1000, rng));
    EXPECT_FLOAT_EQ(hold.g, 0.3f);
    // A release of 0.01 s (480 frames) ends at peak / 480, linearly.
    Tone fade({.len = 2000, .attack = 100, .peak = 0.3f, .env = Tone::Env::held(0.01f), .f0 = 500, .f1 = 500});
    // The release takes the last 480 of 2000 frames, so the peak holds for the first 1520. From
    // there the level is the number of frames left, the current one included, times peak / 480.
    fade.render(dry.data(), send.data(), 1520, rng);
    EXPECT_FLOAT_EQ(fade.g, 0.3f);
    fade.render(dry.data(), send.data(), 1, rng);
    EXPECT_FLOAT_EQ(fade.g, 480.0f * 0.3f / 480.0f);
    // Now 1999 frames are done. The last one rendered had two left, itself included, hence 2 x 0.3
    // / 480.
    fade.render(dry.data(), send.data(), 478, rng);
    EXPECT_FLOAT_EQ(fade.g, 2.0f * 0.3f / 480.0f);
    // One frame is left but ten are asked for: the tone stops at its own end, reports it, and
    // leaves g at the final 0.3 / 480 = 0.000625.
    EXPECT_FALSE(fade.render(dry.data(), send.data(), 10, rng));
    EXPECT_FLOAT_EQ(fade.g, 0.3f / 480.0f);
    // Wet 0 sends nothing.
    for (float s : send)
        ASSERT_EQ(s, 0.0f);
}

TEST(Voices, GlideVibratoAndSend)
{
    XRand rng(5);
    // Linear glide from 400 to 800 Hz over 4800 frames: the phase advance per frame shows
    // the frequency, 600 Hz half-way.
    Tone glide({.len = 9600, .attack = 0, .peak = 1, .env = Tone::Env::held(0), .f0 = 400, .f1 = 800,
                .glide = 4800, .expGlide = false, .wet = 0.5f});
    std::vector<float> dry(9600, 0.0f), send(9600, 0.0f);
    // Brings the glide to its middle, so the single frame rendered next advances at the half-way
    // frequency.
    glide.render(dry.data(), send.data(), 2400, rng);
    float before = glide.ph;
    glide.render(dry.data() + 2400, send.data() + 2400, 1, rng);
    float step = glide.ph - before;
    // The phase is counted in turns and wraps at 1, so a wrap within this frame makes the
    // difference negative. At 600 Hz the step should be 600 / 48000 = 0.0125.
    if (step < 0)
        step += 1.0f;
    EXPECT_NEAR(step * 48000.0f, 600.0f, 0.1f);
    // The send gets the same samples as the dry bus, scaled by wet.
    for (int i = 0; i < 2401; ++i)
        ASSERT_FLOAT_EQ(send[size_t(i)], 0.5f * dry[size_t(i)]);
    // Geometric glide 400 to 1600: 800 Hz half-way.
    Tone geo({.len = 9600, .attack = 0, .peak = 1, .env = Tone::Env::held(0), .f0 = 400, .f1 = 1600,
              .glide = 4800, .expGlide = true});
    // Half-way the ratio 1600 / 400 = 4 has acted with exponent 0.5, giving 400 x 2 = 800 Hz,
    // where a linear glide would be at 1000. The buffers still hold the earlier tone, which does
    // no harm because just the phase is read.
    geo.render(dry.data(), send.data(), 2400, rng);
    before = geo.ph;
    geo.render(dry.data(), send.data(), 1, rng);
    step = geo.ph - before;
    if (step < 0)
        step += 1.0f;
    EXPECT_NEAR(step * 48000.0f, 800.0f, 0.1f);
    // Vibrato 7 Hz, 6 Hz deep: a quarter vibrato turn in, the tone is 6 Hz sharp.
    Tone vib({.len = 9600, .attack = 0, .peak = 1, .env = Tone::Env::held(0), .f0 = 390, .f1 = 390,
              .vibRate = 7, .vibDepth = 6});
    // A vibrato turn at 7 Hz lasts 48000 / 7 frames, so a quarter is 1714 after rounding down. The
    // sine is flat around its top, so the lost fraction of a frame hardly changes the 390 + 6 =
    // 396 Hz.
    const int quarter = 48000 / 28;
    vib.render(dry.data(), send.data(), quarter - 1, rng);
    before = vib.ph;
    vib.render(dry.data(), send.data(), 1, rng);
    step = vib.ph - before;
    if (step < 0)
        step += 1.0f;
    EXPECT_NEAR(step * 48000.0f, 396.0f, 0.05f);
}

// A length of zero is raised to one frame, so the burst is still heard instead of vanishing or
// dividing by a zero length in its decay.
TEST(Voices, ZeroLengthBurstLastsOneFrame)
{
    LofiFlags flags;
    SynthLayer layer("test", flags);
    layer.target = 1.0f;
    layer.gain = 1.0f;
    layer.burst(0, 0.0f, 2000.0f, 0.5f, 1.0f, Biquad::Kind::bandpass);
    ASSERT_EQ(std::get<Burst>(layer.voices[0]).left, 1);
    const Rendered r = renderLayer(layer, 512, 512);
    EXPECT_NE(r.mix[0], 0.0f);
    // The filter does not ring on: once its frame count is used up the burst adds nothing more,
    // even within the same block.
    for (size_t i = 1; i < r.mix.size(); ++i)
        ASSERT_EQ(r.mix[i], 0.0f) << i;
    for (float s : r.send)
        ASSERT_EQ(s, 0.0f);
    EXPECT_TRUE(layer.voices.empty());

    // A 10 ms burst lasts 480 frames and decays to about 0.0001 of its start.
    SynthLayer click("test", flags);
    click.burst(0, 0.01f, 2000.0f, 0.5f, 1.0f, Biquad::Kind::bandpass);
    const Burst& b = std::get<Burst>(click.voices[0]);
    EXPECT_EQ(b.left, 480);
    // The decay is a constant factor per frame, fitted to the length: 0.5 x mul^480 = 0.0001 needs
    // a mul of about 0.9824.
    EXPECT_NEAR(0.5f * std::pow(b.mul, 480.0f), 0.0001f, 1e-6f);
}

TEST(Voices, DelayCountsDownAcrossBlocks)
{
    LofiFlags flags;
    SynthLayer layer("test", flags);
    layer.target = 1.0f;
    layer.gain = 1.0f;
    layer.play(Tone({.delay = 1000, .len = 300, .attack = 0, .peak = 1, .f0 = 1000, .f1 = 1000}));
    layer.burst(1700, 0.002f, 3000.0f, 0.5f, 1.0f, Biquad::Kind::bandpass);
    // With blocks of 512 the tone starts at offset 488 of the second block and ends in the third,
    // and the burst starts at offset 164 of the fourth. Both delays have to carry their remainder
    // from one block to the next.
    const Rendered r = renderLayer(layer, 2560, 512);
    // Being exactly 1000 also means that the tone's first frame is already nonzero: with no attack
    // it starts at full level.
    EXPECT_EQ(firstNonZero(r.mix), 1000);
    for (int i = 1300; i < 1700; ++i)
        ASSERT_EQ(r.mix[size_t(i)], 0.0f) << i;
    EXPECT_NE(r.mix[1700], 0.0f);
    EXPECT_TRUE(layer.voices.empty());
}

TEST(Voices, PoolKeepsOrderAndDropsWhenFull)
{
    LofiFlags flags;
    // The third argument is the room for voices, kept small here so that the fifth voice no longer
    // fits.
    SynthLayer layer("test", flags, 4);
    long allocations = 0;
    std::vector<float> mix(100, 0.0f), send(100, 0.0f);
    // Counting starts after the vectors are made, so their own allocations stay out of it.
    CountAllocations count;
    layer.play(Tone({.len = 200, .attack = 10, .peak = 0.1f, .f0 = 100, .f1 = 100}));
    layer.play(Tone({.len = 50, .attack = 10, .peak = 0.1f, .f0 = 200, .f1 = 200}));
    layer.play(Tone({.len = 300, .attack = 10, .peak = 0.1f, .f0 = 300, .f1 = 300}));
    layer.burst(0, 0.5f, 1000, 0.1f, 1, Biquad::Kind::bandpass);
    layer.burst(0, 0.5f, 1000, 0.1f, 1, Biquad::Kind::bandpass); // no room
    layer.strike(0, 500, shortPartial, 0.1f, 0);                  // no room
    layer.render(mix.data(), send.data(), 100);
    allocations += count.allocations() + count.frees();
    // The refused burst counts once and the refused strike once for its single partial. Voices
    // already sounding are kept, and the newcomer is the one that gives way.
    EXPECT_EQ(layer.droppedVoices(), 2);
    // The 50-frame tone is gone; the others keep their order.
    ASSERT_EQ(layer.voices.size(), 3);
    EXPECT_EQ(std::get<Tone>(layer.voices[0]).f0, 100.0f);
    EXPECT_EQ(std::get<Tone>(layer.voices[1]).f0, 300.0f);
    EXPECT_TRUE(std::holds_alternative<Burst>(layer.voices[2]));
    // Room again.
    {
        CountAllocations again;
        layer.burst(0, 0.5f, 1000, 0.1f, 1, Biquad::Kind::bandpass);
        allocations += again.allocations() + again.frees();
    }
    // The place freed by the ended tone is used again, and without a heap call.
    EXPECT_EQ(layer.voices.size(), 4);
    EXPECT_EQ(allocations, 0);
}

// ---------------------------------------------------------------- gain and marks

TEST(SynthLayer, GainReachesSixtyThreePercentAfterTau)
{
    LofiFlags flags;
    for (const float tau : {0.35f, 0.15f, 1.0f}) {
        ConstantLayer layer("test", flags);
        layer.tau = tau;
        layer.target = 0.5f;
        // After tau seconds the remaining distance is e^-1 of the whole, so the gain has reached
        // 0.632 of its target: 0.316 for a target of 0.5.
        const int frames = int(tau * 48000.0f);
        const Rendered r = renderLayer(layer, frames, 1024);
        EXPECT_NEAR(r.mix.back(), 0.5f * (1.0f - std::exp(-1.0f)), 0.0005f) << tau;
        EXPECT_EQ(r.mix.back(), layer.gain);
        // The gain takes its step before it is applied, so even the first sample is one step above
        // zero. The comparison is exact and depends on the layer using this same formula in float.
        EXPECT_EQ(r.mix[0], 0.5f * (1.0f - std::exp(-1.0f / (tau * 48000.0f))));
    }
}

// A layer with a moving continuous part and a tone into the send: both buses carry sound.
class MovingLayer : public SynthLayer {
public:
    using SynthLayer::SynthLayer;
    void generate(float* out, int n) override
    {
        for (int i = 0; i < n; ++i, ++frame)
            out[i] += std::sin(0.01f * float(frame)) * (frame % 7 == 0 ? -0.5f : 0.9f);
    }
    // Counts on from call to call, so the signal does not depend on how a render is cut into
    // blocks. The twins stay alike as long as both get the same frame counts.
    long frame = 0;
};

TEST(SynthLayer, ASettledGainGivesThePlainLoopsSamplesBitForBit)
{
    // Twins: one renders as the program does, the other's gain goes step by step through
    // every sample, as written plainly. The gain settles (a step no longer moves it), is
    // sent elsewhere and settles again; the blocks are of uneven sizes.
    LofiFlags flags;
    MovingLayer fast("test", flags), plain("test", flags);
    for (SynthLayer* layer : {static_cast<SynthLayer*>(&fast), static_cast<SynthLayer*>(&plain)}) {
        // The same seed for both. The tone runs for 200000 frames after its delay, longer than the
        // four seconds compared, so the send carries sound nearly throughout.
        layer->rng = XRand(99);
        layer->tau = 0.01f;
        layer->target = 0.8f;
        layer->play(Tone({.delay = 300, .len = 200000, .attack = 192, .peak = 0.5f, .env = Tone::Env::held(0),
                          .f0 = 440, .f1 = 440, .wet = 0.6f}));
    }
    // Follows the order of a layer's render: clear the two work buffers, add the continuous part,
    // add the voices, then move the gain and apply it per sample. It does not split long requests,
    // so n must fit the layer's buffers of 4096 frames, the largest block used below.
    const auto plainRender = [&](float* mix, float* send, int n) {
        std::fill_n(plain.dry.data(), n, 0.0f);
        std::fill_n(plain.wet.data(), n, 0.0f);
        plain.generate(plain.dry.data(), n);
        plain.voices.render(plain.dry.data(), plain.wet.data(), n, plain.rng);
        const float k = 1.0f - std::exp(-1.0f / (plain.tau.load() * 48000.0f));
        const float to = plain.target.load();
        for (int i = 0; i < n; ++i) {
            plain.gain += (to - plain.gain) * k;
            mix[i] += plain.dry[size_t(i)] * plain.gain;
            send[i] += plain.wet[size_t(i)] * plain.gain;
        }
    };
    const int blocks[] = {512, 31, 4096, 1000, 1};
    std::vector<float> mixA(4096), sendA(4096), mixB(4096), sendB(4096);
    int unmoved = 0, pieces = 0;
    for (int done = 0, b = 0; done < 4 * 48000; ++b) {
        // Sends the gain off again from two seconds on, at a block boundary and for both twins.
        // The check of the old target makes this happen once.
        if (done >= 2 * 48000 && fast.target.load() == 0.8f)
            fast.target = plain.target = 0.3f;
        const int n = blocks[b % 5];
        // The buses start with -0.0 in places, since adding +0.0 turns it into +0.0 while skipping
        // the addition leaves it. A shortcut that leaves out silent samples would show up here. An
        // ordinary comparison treats both zeros as equal, so the bytes are compared below.
        for (int i = 0; i < n; ++i) {
            mixA[size_t(i)] = mixB[size_t(i)] = i % 3 == 0 ? -0.0f : 0.125f;
            sendA[size_t(i)] = sendB[size_t(i)] = i % 5 == 0 ? -0.0f : 0.25f;
        }
        const float before = fast.gain;
        fast.render(mixA.data(), sendA.data(), n);
        plainRender(mixB.data(), sendB.data(), n);
        // Counts blocks that end with the gain they began with. One-frame blocks are left out of
        // both counts, as they say little about a settled gain.
        unmoved += n > 1 && fast.gain == before;
        pieces += n > 1;
        for (int i = 0; i < n; ++i) {
            ASSERT_EQ(std::memcmp(&mixA[size_t(i)], &mixB[size_t(i)], sizeof(float)), 0)
                << "mix at frame " << done + i << ": " << mixA[size_t(i)] << " vs " << mixB[size_t(i)];
            ASSERT_EQ(std::memcmp(&sendA[size_t(i)], &sendB[size_t(i)], sizeof(float)), 0)
                << "send at frame " << done + i << ": " << sendA[size_t(i)] << " vs " << sendB[size_t(i)];
        }
        ASSERT_EQ(fast.gain, plain.gain) << "after frame " << done + n;
        done += n;
    }
    EXPECT_GT(unmoved, pieces / 2) << "the gain seldom settled: the test saw only the moving gain";
    // The gain stops a little short of its target, once a step is less than half the spacing of
    // floats. Near 0.3 that is about 1.5e-8, and with steps of 1/480 of the distance about 7e-6
    // remains, hence the tolerance.
    EXPECT_NEAR(fast.gain, 0.3f, 1e-5f);
}

TEST(SynthLayer, LongRendersGoInPiecesOfTheLayersBuffers)
{
    LofiFlags flags;
    Bed bed("test", flags, {});
    std::vector<int> pieces;
    // The callback runs once per piece with that piece's length, so a scheduler has to count its
    // delays from the start of the piece, not of the whole render.
    bed.onBlock = [&](Bed&, int n) { pieces.push_back(n); };
    std::vector<float> mix(10000, 0.0f), send(10000, 0.0f);
    bed.render(mix.data(), send.data(), 10000);
    EXPECT_EQ(pieces, (std::vector<int>{4096, 4096, 1808}));
}

TEST(SynthLayer, FinishedOnceStoppedAndFadedOut)
{
    LofiFlags flags;
    ConstantLayer layer("test", flags);
    layer.target = 1.0f;
    renderLayer(layer, 96000, 512);
    EXPECT_NEAR(layer.gain, 1.0f, 0.005f);
    EXPECT_FALSE(layer.finished);

    // A tone played as it stops keeps sounding while the layer fades.
    layer.play(Tone({.delay = 100, .len = 4800, .attack = 0, .peak = 1, .env = Tone::Env::held(0), .f0 = 300,
                     .f1 = 300}));
    layer.stopping = true;
    layer.target = 0.0f;
    layer.tau = 0.15f;
    std::vector<float> mix(512), send(512);
    int blocks = 0;
    bool toneHeard = false;
    while (!layer.finished && blocks < 1000) {
        std::fill(mix.begin(), mix.end(), 0.0f);
        const float before = layer.gain;
        layer.render(mix.data(), send.data(), 512);
        ++blocks;
        toneHeard = toneHeard || (blocks == 1 && std::abs(mix[200] - layer.gain) > 0.01f);
        // Marked on the first render that ends below 0.0001, not before.
        EXPECT_EQ(layer.finished.load(), layer.gain < 0.0001f) << blocks;
        EXPECT_LT(layer.gain, before);
    }
    EXPECT_TRUE(toneHeard);
    // 0.15 s from 1 to 0.0001 is about ln(10^4) x 0.15 s = 1.38 s, 130 blocks of 512.
    EXPECT_NEAR(blocks, 130, 2);

    // Without stopping, a silent layer is never finished.
    ConstantLayer quiet("test", flags);
    // Left as made, this layer has a gain of 0, which is below the finishing threshold. That alone
    // must not finish it, or a layer waiting to fade in would be dropped.
    renderLayer(quiet, 48000, 512);
    EXPECT_EQ(quiet.gain, 0.0f);
    EXPECT_FALSE(quiet.finished);
}

// ---------------------------------------------------------------- Bed

TEST(Bed, OscillatorPartWithGainLFO)
{
    LofiFlags flags;
    Bed::Part tone;
    tone.osc = Osc{Osc::Kind::sine, 480.0f, 0.0f};
    tone.gain = 0.25f;
    // Rate, depth and starting phase. The LFO is added to the part's gain: over these 0.05 s it
    // makes a tenth of a turn, taking the gain from 0.25 to 0.25 + 0.1 x sin(36°) = 0.309.
    tone.gainLFO = LFO{2.0f, 0.1f, 0.0f};
    Bed bed("test", flags, {tone});
    bed.target = 1.0f;
    bed.gain = 1.0f;
    const Rendered r = renderLayer(bed, 2400, 512);
    for (int i = 0; i < 2400; ++i) {
        // The phase moves before the sample is taken, so frame 0 already lies one frame into the
        // wave.
        const double t = double(i + 1) / 48000.0;
        const double want = std::sin(2 * std::numbers::pi * 480 * t) * (0.25 + 0.1 * std::sin(2 * std::numbers::pi * 2 * t));
        ASSERT_NEAR(r.mix[size_t(i)], want, 1e-4) << i;
    }
}

TEST(Bed, FrequencyLFOWithNothingToMoveChangesNothing)
{
    LofiFlags flags;
    FixedSeeds seeds;
    Bed::Part plain;
    plain.noise = Noise(Noise::Kind::pink);
    plain.gain = 0.4f;
    // Copied after the noise was made, so both parts start from the same noise state. With neither
    // filter nor oscillator, the sweep has no frequency to act on.
    Bed::Part swept = plain;
    swept.freqLFO = LFO{0.5f, 300.0f, 0.0f};
    swept.baseF = 800;
    seeds.restart(77);
    Bed a("test", flags, {plain});
    // Restarted before each bed is made, so that both get the same seeds. Without it the mixes
    // could not be compared exactly.
    seeds.restart(77);
    Bed b("test", flags, {swept});
    a.target = b.target = 1.0f;
    const Rendered ra = renderLayer(a, 5000, 700);
    const Rendered rb = renderLayer(b, 5000, 700);
    EXPECT_EQ(ra.mix, rb.mix);
}

TEST(Bed, FrequencyLFOSweepsTheFirstFilterOrTheOscillator)
{
    LofiFlags flags;
    // The sweep re-sets the first filter every 32 frames around baseF.
    Bed::Part wind;
    wind.noise = Noise(Noise::Kind::white);
    wind.filters = {Biquad(Biquad::Kind::bandpass, 380, 0.8f), Biquad(Biquad::Kind::lowpass, 2000, 0.7f)};
    wind.gain = 0.5f;
    wind.freqLFO = LFO{1.0f, 180.0f, 0.0f};
    wind.baseF = 380;
    wind.q = 0.8f;
    Bed bed("test", flags, {wind});
    std::vector<float> mix(12000, 0.0f), send(12000, 0.0f);
    // At 1 Hz, 12000 frames are a quarter turn, where the sweep stands at its top: 380 + 180 = 560
    // Hz. They also make 375 whole sub-blocks of 32, so no short one is left at the end.
    bed.render(mix.data(), send.data(), 12000);
    Biquad expected(Biquad::Kind::bandpass, 380.0f + 180.0f * synth::sinTurns(0.25f), 0.8f);
    EXPECT_NEAR(bed.parts[0].filters[0].b0, expected.b0, 1e-5f * std::abs(expected.b0));
    EXPECT_NEAR(bed.parts[0].filters[0].a1, expected.a1, 1e-5f * std::abs(expected.a1));
    EXPECT_FLOAT_EQ(bed.parts[0].filters[1].b0, Biquad(Biquad::Kind::lowpass, 2000, 0.7f).b0);

    // On an oscillator part it shifts the frequency for the whole 32-frame sub-block.
    Bed::Part hum;
    hum.osc = Osc{Osc::Kind::sine, 172.0f, 0.0f};
    hum.gain = 0.03f;
    hum.freqLFO = LFO{0.13f, 6.0f, 0.0f};
    Bed washer("test", flags, {hum});
    // Two sub-blocks of 32. The target is left alone, yet the oscillator's phase advances whatever
    // the gain is, and the phase is all that is read here.
    washer.render(mix.data(), send.data(), 64);
    float ph = 0;
    LFO lfo{0.13f, 6.0f, 0.0f};
    for (int sub = 0; sub < 2; ++sub) {
        // One offset holds for 32 frames. The phase is compared exactly, so the additions and the
        // wrap have to be done in the same order as in the oscillator.
        const float offset = lfo.block(32);
        for (int i = 0; i < 32; ++i) {
            ph += (172.0f + offset) / 48000.0f;
            if (ph >= 1.0f)
                ph -= 1.0f;
        }
    }
    EXPECT_EQ(washer.parts[0].osc->ph, ph);
}

TEST(Bed, VoicesPlayedByTheSchedulerSoundInTheSamePiece)
{
    LofiFlags flags;
    Bed bed("test", flags, {});
    bed.target = 1.0f;
    bed.gain = 1.0f;
    int calls = 0;
    // The scheduler runs before the voices of the same piece are rendered. A tone it plays with
    // delay 10 therefore sounds at frame 10 of this piece, not of the next.
    bed.onBlock = [&](Bed& layer, int n) {
        EXPECT_EQ(&layer, &bed);
        if (calls++ == 0)
            layer.play(Tone({.delay = 10, .len = n, .attack = 0, .peak = 1, .f0 = 1000, .f1 = 1000}));
    };
    std::vector<float> mix(256, 0.0f), send(256, 0.0f);
    bed.render(mix.data(), send.data(), 256);
    EXPECT_EQ(firstNonZero(mix), 10);
    EXPECT_EQ(calls, 1);
}

// ---------------------------------------------------------------- FireLayer and CicadaBed

TEST(FireLayer, CrackleOnlyWhileTheFireBurnsAndTheRoarFades)
{
    // Fixed seeds make the crackles, and so the count checked below, the same on each run.
    FixedSeeds seeds(31);
    LofiFlags flags;
    FireLayer fire("test", flags);
    fire.target = 1.0f;
    // Out: no crackles, no roar, but the timer keeps its 0.07 s beat.
    std::vector<float> mix(512), send(512);
    // 300 blocks are 3.2 s, some 45 beats of the timer, long enough for a crackle to slip out if
    // the flag were ignored.
    for (int b = 0; b < 300; ++b) {
        fire.render(mix.data(), send.data(), 512);
        ASSERT_TRUE(fire.voices.empty());
    }
    EXPECT_EQ(fire.g, 0.0f);
    const float expectedLeft = fire.tick.left;
    EXPECT_GT(expectedLeft, 0.0f);
    EXPECT_LE(expectedLeft, 0.07f);

    // Lit: the roar rises with a 0.3 s time constant.
    flags.fireOn = true;
    // 14336 frames are 28 whole blocks, just under the 14400 frames of 0.3 s. The flag is read
    // while rendering, so changing it after the layer was made takes effect.
    renderLayer(fire, 14336, 512);
    EXPECT_NEAR(fire.g, 0.45f * (1.0f - std::exp(-14336.0f / 14400.0f)), 0.002f);
    // Crackles come on about 40 % of the 0.07 s ticks (a few with a pop). Rendered a frame
    // at a time so that every new voice is seen before it can end.
    int started = 0;
    for (int i = 0; i < 30 * 48000; ++i) {
        const int before = fire.voices.size();
        fire.render(mix.data(), send.data(), 1);
        started += std::max(0, fire.voices.size() - before);
    }
    // About 429 ticks in 30 s. At 40 % some 171 crackles are expected, and the bounds of about 129
    // and 236 leave room for chance and for the pops.
    const double ticks = 30.0 / 0.07;
    EXPECT_GT(started, 0.3 * ticks);
    EXPECT_LT(started, 0.55 * ticks);
    renderLayer(fire, 96000, 512);
    EXPECT_NEAR(fire.g, 0.45f, 0.001f);

    // Out again: the roar fades, e^-1 after 0.3 s, not at once.
    flags.fireOn = false;
    renderLayer(fire, 14400, 480);
    EXPECT_NEAR(fire.g, 0.45f * std::exp(-1.0f), 0.002f);
}

TEST(FireLayer, RoarFlushesToExactSilence)
{
    // Left to itself the fading roar would become denormal after about 26 s.
    LofiFlags flags;
    flags.fireOn = true;
    FireLayer fire("test", flags);
    fire.target = 1.0f;
    renderLayer(fire, 96000, 1024);
    flags.fireOn = false;
    std::vector<float> mix(1024), send(1024);
    // 1600 blocks are 34 s, past the 26 s after which a plain decay would turn denormal. A step is
    // about g / 14400, so it becomes denormal when g is near 1.7e-34. There the fade halts, well
    // below the limit of 1e-30.
    for (int b = 0; b < 1600; ++b) {
        std::fill(mix.begin(), mix.end(), 0.0f);
        fire.render(mix.data(), send.data(), 1024);
        for (float x : mix)
            ASSERT_NE(std::fpclassify(x), FP_SUBNORMAL) << b;
    }
    // The fade stops far below hearing (once each step would be denormal), never in a
    // denormal itself.
    EXPECT_LT(fire.g, 1e-30f);
    EXPECT_NE(std::fpclassify(fire.g), FP_SUBNORMAL);
}

TEST(CicadaBed, DroneOncePerFrameThenScheduler)
{
    LofiFlags flags;
    CicadaBed bed("test", flags);
    bed.target = 1.0f;
    bed.gain = 1.0f;
    int drones = 0;
    std::vector<int> blocks;
    // Called once for each frame and returning that frame's sample, unlike onBlock, which is
    // called once per piece with its length.
    bed.drone = [&] {
        ++drones;
        return 0.0f;
    };
    bed.onBlock = [&](CicadaBed&, int n) { blocks.push_back(n); };
    const Rendered silent = renderLayer(bed, 1500, 1000);
    EXPECT_EQ(drones, 1500);
    EXPECT_EQ(blocks, (std::vector<int>{1000, 500}));
    for (float x : silent.mix)
        ASSERT_EQ(x, 0.0f);

    // The default drone: 0.07 times band-passed white noise around 5.2 kHz.
    CicadaBed plain("test", flags);
    plain.target = 1.0f;
    plain.gain = 1.0f;
    const Rendered r = renderLayer(plain, 48000, 1024);
    double sum = 0;
    for (float x : r.mix)
        sum += double(x) * x;
    // The noise is random, so its loudness is checked within wide bounds instead of its samples.
    const double rms = std::sqrt(sum / 48000.0);
    EXPECT_GT(rms, 0.005);
    EXPECT_LT(rms, 0.03);
}

// ---------------------------------------------------------------- the render thread's rules

TEST(SynthLayer, BlockProcessingNeverAllocates)
{
    FixedSeeds seeds(8);
    LofiFlags flags;
    flags.fireOn = true;
    // Static, so that the scheduler's lambda can use it without capturing it.
    static const Partial bell[] = {{0.5f, 0.45f, 6}, {1, 0.55f, 4}, {1.19f, 0.4f, 3}, {2, 0.45f, 2.4f}, {2.52f, 0.16f, 1.2f}};

    Bed::Part body;
    body.noise = Noise(Noise::Kind::pink);
    body.filters = {Biquad(Biquad::Kind::bandpass, 380, 0.8f)};
    body.gain = 0.5f;
    body.gainLFO = LFO{0.11f, 0.35f, 0};
    body.freqLFO = LFO{0.07f, 180, 0};
    body.baseF = 380;
    Bed::Part hum;
    hum.osc = Osc{Osc::Kind::saw, 100, 0};
    hum.filters = {Biquad(Biquad::Kind::lowpass, 900, 0.7f)};
    hum.gain = 0.2f;
    // Room for 512 voices. Even twenty strikes a second would keep about 20 x (6 + 4 + 3 + 2.4 +
    // 1.2) = 332 bell tones sounding, so none should be dropped.
    Bed bed("test", flags, {body, hum}, 512);
    Every timer(0.05f, 0.2f);
    // The timer is captured by value and the lambda is mutable, so its countdown lives in the
    // callback and carries on from block to block. Each k is a frame within the piece and serves
    // as the voices' delay.
    bed.onBlock = [timer](Bed& layer, int n) mutable {
        timer.step(n, [&](int k) {
            layer.burst(k, 0.02f, 2000, 0.5f, 1.5f, Biquad::Kind::bandpass);
            layer.strike(k, 392, bell, 0.3f, 1.0f);
            layer.play(Swell({.delay = k, .len = 9600, .peakAt = 4800, .peak = 0.1f, .f0 = 1200, .f1 = 600, .q = 0.6f,
                              .noise = Noise(Noise::Kind::pink), .filt = Biquad(Biquad::Kind::bandpass, 1200, 0.6f)}));
        });
    };
    FireLayer fire("test", flags);
    CicadaBed cicadas("test", flags);
    LFO pulse{38, 0.05f, 0};
    cicadas.drone = [pulse]() mutable { return 0.07f + pulse.sample(); };
    Reverb reverb;
    std::vector<SynthLayer*> layers{&bed, &fire, &cicadas};
    for (SynthLayer* l : layers)
        l->target = 1.0f;
    std::vector<float> mix(1024), send(1024), left(1024), right(1024);

    long allocations = 0, frees = 0;
    for (int b = 0; b < 500; ++b) {
        // From here on the count also covers a stopped layer fading out beside running ones.
        if (b == 400)
            bed.stopping = true, bed.target = 0.0f;
        // Made anew for each block and read before the block ends, so the setup above and the
        // checks below are not counted.
        CountAllocations count;
        std::fill(mix.begin(), mix.end(), 0.0f);
        std::fill(send.begin(), send.end(), 0.0f);
        for (SynthLayer* l : layers)
            if (!l->finished)
                l->render(mix.data(), send.data(), 1024);
        std::copy(mix.begin(), mix.end(), left.begin());
        std::copy(mix.begin(), mix.end(), right.begin());
        reverb.run(send.data(), left.data(), right.data(), 1024);
        allocations += count.allocations();
        frees += count.frees();
    }
    // Makes sure that voices were played at all: a silent scheduler would pass the other checks
    // without testing anything.
    EXPECT_GT(bed.voices.size() + int(bed.droppedVoices()), 0);
    EXPECT_EQ(bed.droppedVoices(), 0);
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(frees, 0);
}

TEST(SynthLayer, SameSamplesWhetherTheCallerFlushesDenormalsOrNot)
{
    // The live callback already flushes denormals; an offline render does not. A layer
    // gives the same samples either way.
    LofiFlags flags;
    flags.fireOn = true;
    FixedSeeds seeds;
    // Restarting the seeds before each layer gives twins with the same random sequence. Both
    // follow the same flags, so these may change only between blocks, when both have rendered
    // equally far.
    auto make = [&] {
        seeds.restart(4242);
        return std::make_unique<FireLayer>("test", flags);
    };
    auto offline = make();
    auto live = make();
    offline->target = live->target = 1.0f;
    std::vector<float> a(512), b(512), sa(512), sb(512);
    // 6000 blocks are 64 s, about 63 of them with the fire out, so the comparison runs well past
    // the point where the roar gets close to denormals.
    for (int blk = 0; blk < 6000; ++blk) {
        if (blk == 100)
            flags.fireOn = false; // the roar fades towards denormals
        std::fill(a.begin(), a.end(), 0.0f);
        std::fill(b.begin(), b.end(), 0.0f);
        offline->render(a.data(), sa.data(), 512);
        {
            // Lives just for this scope, so the next offline render again runs in the thread's
            // ordinary float mode.
            FlushDenormals callback;
            live->render(b.data(), sb.data(), 512);
        }
        ASSERT_EQ(a, b) << "block " << blk;
    }
    EXPECT_LT(offline->g, 1e-30f);
    EXPECT_NE(std::fpclassify(offline->g), FP_SUBNORMAL);
}

} // namespace
