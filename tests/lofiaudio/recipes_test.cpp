#include "../support/CountingAllocator.h"

#include "SeedHook.h"
#include "lofiaudio/LofiLayers.h"
#include "lofiaudio/Schedulers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

const char* const recipeNames[] = {
    "city",   "cityDry", "wind",     "windCold", "tube",    "neon",   "vending",  "fan",          "radiator",
    "clock",  "washer",  "simmer",   "extractor", "drips",  "fire",   "carriage", "rails",        "farTrain",
    "cicadas", "crossingBell", "owl", "chimes",  "bells",   "sleigh", "musicBox", "vinyl",
};

// What a scheduler asked of its layer, with the absolute frame it asked for.
struct Call {
    enum class What { burst, strike, tone, swell } what;
    long frame;
    float f;
    float amp;
    float dur = 0; // burst seconds
    float q = 0;
    Biquad::Kind kind = Biquad::Kind::bandpass;
    float wet = 0;
    int len = 0; // tone or swell frames
    Tone tone;

    Call(What what, long frame, float f, float amp) : what(what), frame(frame), f(f), amp(amp) {}
};

// A layer that logs what its schedulers play instead of playing it.
template <class Base>
class Recording : public Base {
public:
    template <class... Args>
    explicit Recording(const LofiFlags& flags, Args&&... args) : Base("log", flags, std::forward<Args>(args)...)
    {
    }

    std::vector<Call> calls;
    long blockStart = 0;

    void play(const Voice& v) override
    {
        if (const Tone* t = std::get_if<Tone>(&v)) {
            Call c{Call::What::tone, blockStart + t->delay, t->f0, t->peak};
            c.len = t->len;
            c.wet = t->wet;
            c.tone = *t;
            calls.push_back(c);
        } else if (const Swell* s = std::get_if<Swell>(&v)) {
            Call c{Call::What::swell, blockStart + s->delay, s->f0, s->peak};
            c.len = s->len;
            calls.push_back(c);
        }
    }
    void burst(int k, float dur, float f, float amp, float q, Biquad::Kind kind) override
    {
        Call c{Call::What::burst, blockStart + k, f, amp};
        c.dur = dur;
        c.q = q;
        c.kind = kind;
        calls.push_back(c);
    }
    void strike(int k, float f, std::span<const Partial>, float amp, float wet) override
    {
        Call c{Call::What::strike, blockStart + k, f, amp};
        c.wet = wet;
        calls.push_back(c);
    }
};

using RecordingBed = Recording<Bed>;

// Runs the scheduler of recipe `name` over `seconds` in blocks of n frames against a
// recording layer; `each` runs before every block.
template <class Each>
std::vector<Call> schedule(const char* name, LofiFlags& flags, double seconds, int n, Each each)
{
    auto made = LofiLayers::make(name, "test", flags);
    auto* bed = dynamic_cast<Bed*>(made.get());
    EXPECT_NE(bed, nullptr) << name;
    EXPECT_TRUE(bed && bed->onBlock) << name;
    RecordingBed log(flags, std::vector<Bed::Part>{});
    const long blocks = long(seconds * 48000.0 / n);
    for (long b = 0; b < blocks; ++b) {
        each(b);
        log.blockStart = b * n;
        bed->onBlock(log, n);
    }
    return log.calls;
}
std::vector<Call> schedule(const char* name, LofiFlags& flags, double seconds, int n = 512)
{
    return schedule(name, flags, seconds, n, [](long) {});
}

// ---------------------------------------------------------------- recipes

TEST(LofiLayers, EveryRecipeBuildsAndOtherNamesGiveNone)
{
    LofiFlags flags;
    std::set<const SynthLayer*> made;
    for (const char* name : recipeNames) {
        auto layer = LofiLayers::make(name, "study.x", flags);
        ASSERT_NE(layer, nullptr) << name;
        EXPECT_EQ(layer->key, "study.x");
        EXPECT_EQ(&layer->flags, &flags);
        EXPECT_EQ(layer->gain, 0.0f);
        EXPECT_EQ(layer->tau.load(), 0.35f);
        EXPECT_FALSE(layer->stopping);
        EXPECT_FALSE(layer->finished);
        const std::string n = name;
        if (n == "fire") {
            EXPECT_NE(dynamic_cast<FireLayer*>(layer.get()), nullptr);
        } else if (n == "cicadas") {
            EXPECT_TRUE(dynamic_cast<CicadaBed*>(layer.get()) && dynamic_cast<CicadaBed*>(layer.get())->onBlock);
        } else {
            auto* bed = dynamic_cast<Bed*>(layer.get());
            ASSERT_NE(bed, nullptr) << name;
            const bool none = n == "wind" || n == "windCold" || n == "fan" || n == "extractor" || n == "carriage";
            EXPECT_EQ(bool(bed->onBlock), !none) << name;
        }
    }
    for (const char* name : {"rain", "waves", "lake", "birds", "crickets", "", "City", "snow", "fire "})
        EXPECT_EQ(LofiLayers::make(name, "k", flags), nullptr) << '"' << name << '"';
}

TEST(LofiLayers, TablesAndLevels)
{
    EXPECT_EQ(LofiLayers::files().size(), 5u);
    for (const char* name : {"rain", "waves", "lake", "birds", "crickets"}) {
        EXPECT_TRUE(LofiLayers::isFile(name));
        EXPECT_EQ(LofiLayers::files().at(name), name);
    }
    EXPECT_FALSE(LofiLayers::isFile("fire"));
    EXPECT_EQ(LofiLayers::trim().size(), 26u);
    for (const auto& [name, db] : LofiLayers::trim()) {
        LofiFlags flags;
        EXPECT_NE(LofiLayers::make(name, "k", flags), nullptr) << "trim for an unknown layer " << name;
    }
    struct Case {
        const char* name;
        float v, db;
    } cases[] = {{"tube", 0.5f, -26}, {"cicadas", 0.8f, 5.5f}, {"musicBox", 1.0f, -2},
                 {"rails", 0.3f, 3},  {"clock", 0.7f, -1.5f},  {"nothing", 0.5f, 0}};
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(LofiLayers::trimOf(c.name), c.db) << c.name;
        EXPECT_NEAR(LofiLayers::level(c.name, c.v), double(c.v) * c.v * std::pow(10.0, c.db / 20.0), 1e-6) << c.name;
    }
    EXPECT_EQ(LofiLayers::level("fire", 0.0f), 0.0f);
}

TEST(LofiLayers, CityAndCityDryShareTheirBedButNotTheirNoise)
{
    LofiFlags flags;
    auto city = LofiLayers::make("city", "k", flags);
    auto dry = LofiLayers::make("cityDry", "k", flags);
    auto* a = dynamic_cast<Bed*>(city.get());
    auto* b = dynamic_cast<Bed*>(dry.get());
    ASSERT_EQ(a->parts.size(), 1u);
    ASSERT_EQ(b->parts.size(), 1u);
    EXPECT_EQ(a->parts[0].noise->kind, Noise::Kind::brown);
    EXPECT_EQ(a->parts[0].filters[0].b0, b->parts[0].filters[0].b0);
    EXPECT_EQ(a->parts[0].gain, 0.35f);

    for (const char* name : {"city", "cityDry"}) {
        auto layer = LofiLayers::make(name, "k", flags);
        auto* bed = dynamic_cast<Bed*>(layer.get());
        Bed sink("k", flags, {});
        for (int blk = 0; blk < 2000 && sink.voices.empty(); ++blk)
            bed->onBlock(sink, 512);
        ASSERT_EQ(sink.voices.size(), 1) << name;
        const Swell& s = std::get<Swell>(sink.voices[0]);
        EXPECT_EQ(s.noise.kind, std::string(name) == "city" ? Noise::Kind::white : Noise::Kind::pink);
        EXPECT_GE(s.len, 3.5 * 48000 - 1);
        EXPECT_LE(s.len, 6 * 48000);
        EXPECT_NEAR(s.peakAt, s.len / 2, 2);
        EXPECT_GT(s.f0, s.f1);
        EXPECT_EQ(s.filt.kind, Biquad::Kind::bandpass);
    }
}

TEST(LofiLayers, WindHasNoSchedulerAndMovesByItsLFOs)
{
    LofiFlags flags;
    for (const char* name : {"wind", "windCold"}) {
        auto layer = LofiLayers::make(name, "k", flags);
        auto* bed = dynamic_cast<Bed*>(layer.get());
        ASSERT_EQ(bed->parts.size(), 2u);
        const bool cold = std::string(name) == "windCold";
        EXPECT_EQ(bed->parts[0].baseF, cold ? 520.0f : 380.0f);
        EXPECT_EQ(bed->parts[0].freqLFO->depth, cold ? 260.0f : 180.0f);
        EXPECT_EQ(bed->parts[1].baseF, cold ? 900.0f : 700.0f);
        EXPECT_EQ(bed->parts[1].q, cold ? 7.0f : 4.0f);
        EXPECT_EQ(bed->parts[1].gainLFO->depth, cold ? 0.045f : 0.02f);
        EXPECT_FALSE(bed->onBlock);
    }
}

// Every recipe renders without allocating, without NaNs, and without running out of voices.
TEST(LofiLayers, EveryRecipeRendersInPlace)
{
    FixedSeeds seeds(500);
    LofiFlags flags;
    flags.zap = true;
    flags.flick = true;
    flags.crossOn = true;
    flags.fireOn = true;
    std::vector<float> mix(1024), send(1024);
    for (const char* name : recipeNames) {
        auto layer = LofiLayers::make(name, "k", flags);
        layer->target = LofiLayers::level(name, 0.7f);
        long allocations = 0;
        double energy = 0;
        for (int b = 0; b < 200; ++b) {
            std::fill(mix.begin(), mix.end(), 0.0f);
            CountAllocations count;
            layer->render(mix.data(), send.data(), 1024);
            allocations += count.allocations() + count.frees();
            for (float x : mix) {
                ASSERT_TRUE(std::isfinite(x)) << name;
                energy += double(x) * x;
            }
        }
        EXPECT_EQ(allocations, 0) << name;
        EXPECT_EQ(layer->droppedVoices(), 0) << name;
        const std::string n = name;
        const bool eventsOnly = n == "radiator" || n == "clock" || n == "drips" || n == "rails" || n == "farTrain" ||
                                n == "owl" || n == "chimes" || n == "bells" || n == "sleigh" || n == "musicBox";
        if (!eventsOnly) {
            EXPECT_GT(energy, 0.0) << name << " has a continuous part";
        }
    }
}

// A bed's continuous part written out plainly, every part's state worked on in place
// sample by sample: what Bed::generate must give bit for bit.
void plainGenerate(Bed& bed, float* out, int n)
{
    constexpr int sweepFrames = 32;
    for (Bed::Part& p : bed.parts) {
        for (int o = 0; o < n; o += sweepFrames) {
            const int m = std::min(sweepFrames, n - o);
            float offset = 0.0f;
            if (p.freqLFO) {
                const float v = p.freqLFO->block(m);
                if (p.osc)
                    offset = v;
                else if (!p.filters.empty())
                    p.filters[0].set(p.baseF + v, p.q);
            }
            for (int i = o; i < o + m; ++i) {
                float x = 0.0f;
                if (p.noise)
                    x = p.noise->next(bed.rng);
                if (p.osc)
                    x = p.osc->next(offset);
                for (Biquad& f : p.filters)
                    x = f(x);
                const float amplitude = p.gainLFO ? p.gain + p.gainLFO->sample() : p.gain;
                out[i] += x * amplitude;
            }
        }
    }
    if (bed.onBlock)
        bed.onBlock(bed, n);
}

TEST(LofiLayers, EveryBedGivesThePlainLoopsSamplesBitForBit)
{
    // Twins of every recipe that is a bed, seeded alike: one generates as the program does,
    // the other through the plain loop, in blocks of uneven sizes, with every flag up.
    // Parts with no, one, two and three filters, noise, oscillators and LFOs are all among them.
    FixedSeeds seeds;
    LofiFlags flags;
    flags.zap = true;
    flags.flick = true;
    flags.crossOn = true;
    flags.fireOn = true;
    const int blocks[] = {1024, 31, 4096, 512, 1};
    int beds = 0;
    for (const char* name : recipeNames) {
        seeds.restart(777);
        auto fast = LofiLayers::make(name, "k", flags);
        seeds.restart(777);
        auto plain = LofiLayers::make(name, "k", flags);
        auto* a = dynamic_cast<Bed*>(fast.get());
        auto* b = dynamic_cast<Bed*>(plain.get());
        if (!a)
            continue;
        ASSERT_TRUE(b);
        ++beds;
        std::vector<float> outA(4096), outB(4096);
        for (int done = 0, k = 0; done < 10 * 48000; ++k) {
            const int n = blocks[k % 5];
            for (int i = 0; i < n; ++i)
                outA[size_t(i)] = outB[size_t(i)] = i % 3 == 0 ? -0.0f : 0.25f;
            a->generate(outA.data(), n);
            plainGenerate(*b, outB.data(), n);
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(std::memcmp(&outA[size_t(i)], &outB[size_t(i)], sizeof(float)), 0)
                    << name << " at frame " << done + i << ": " << outA[size_t(i)] << " vs " << outB[size_t(i)];
            done += n;
        }
        EXPECT_EQ(a->rng.s, b->rng.s) << name << ": the generator was left elsewhere";
    }
    EXPECT_GT(beds, 10);
}

// ---------------------------------------------------------------- schedulers

TEST(Schedulers, ClockTicksHighAndTocksLowOnceASecond)
{
    LofiFlags flags;
    const std::vector<Call> calls = schedule("clock", flags, 10.2);
    ASSERT_EQ(calls.size(), 10u);
    for (size_t j = 0; j < calls.size(); ++j) {
        EXPECT_EQ(calls[j].what, Call::What::burst);
        EXPECT_NEAR(double(calls[j].frame), 48000.0 * double(j + 1), 1.0) << j;
        EXPECT_EQ(calls[j].f, j % 2 == 0 ? 3300.0f : 2600.0f) << j;
        EXPECT_EQ(calls[j].dur, 0.018f);
        EXPECT_EQ(calls[j].amp, 0.9f);
        EXPECT_EQ(calls[j].q, 7.0f);
    }
}

TEST(Schedulers, RailsClickInPairsOverAThud)
{
    LofiFlags flags;
    const std::vector<Call> calls = schedule("rails", flags, 12.1);
    ASSERT_EQ(calls.size(), 30u);
    for (size_t j = 0; j < 10; ++j) {
        const Call& first = calls[3 * j];
        const Call& second = calls[3 * j + 1];
        const Call& thud = calls[3 * j + 2];
        EXPECT_NEAR(double(first.frame), 57600.0 * double(j + 1), 1.0) << j;
        EXPECT_EQ(second.frame - first.frame, 6240) << "0.13 s apart";
        EXPECT_EQ(thud.frame, first.frame);
        EXPECT_EQ(first.f, 1300.0f);
        EXPECT_EQ(second.f, 1500.0f);
        EXPECT_EQ(thud.f, 120.0f);
        EXPECT_EQ(first.kind, Biquad::Kind::bandpass);
        EXPECT_EQ(thud.kind, Biquad::Kind::lowpass);
        EXPECT_EQ(thud.dur, 0.12f);
    }
}

TEST(Schedulers, CrossingBellFollowsItsFlag)
{
    // Blocks of 512 frames (the engine mixes in chunks of 1024; the arithmetic is per block).
    LofiFlags flags;
    std::vector<long> dingBlocks;
    const std::vector<Call> calls = schedule("crossingBell", flags, 400 * 512 / 48000.0, 512, [&](long b) {
        flags.crossOn = (b >= 50 && b < 200) || b >= 210;
    });
    for (const Call& c : calls) {
        EXPECT_EQ(c.what, Call::What::strike);
        EXPECT_EQ(c.f, 742.0f);
        EXPECT_EQ(c.amp, 0.32f);
        EXPECT_EQ(c.wet, 1.0f);
        EXPECT_EQ(c.frame % 512, 0) << "at the start of its block";
        dingBlocks.push_back(c.frame / 512);
    }
    // Silent for the first 50 blocks; at once when it starts; then every 41 blocks. After a
    // pause of 10 blocks (under 0.43 s) it waits out the rest of the 41.
    const std::vector<long> want = {50, 91, 132, 173, 214, 255, 296, 337, 378};
    EXPECT_EQ(dingBlocks, want);
}

TEST(Schedulers, FlickerLayersAreDownToTheirBedsWhileTheirFlagIsOff)
{
    struct Case {
        const char* name;
        LofiFlag LofiFlags::*flag;
        double every;
    } cases[] = {{"neon", &LofiFlags::zap, 0.05}, {"vending", &LofiFlags::zap, 0.06}, {"tube", &LofiFlags::flick, 0.045}};
    for (const Case& c : cases) {
        LofiFlags flags;
        // Off for 5 s, on for 5 s, off again: bursts only while on, on the timer's beat.
        const std::vector<Call> calls = schedule(c.name, flags, 15.0, 512, [&](long b) {
            const double t = double(b) * 512.0 / 48000.0;
            (flags.*c.flag) = t >= 5.0 && t < 10.0;
        });
        ASSERT_FALSE(calls.empty()) << c.name;
        EXPECT_NEAR(double(calls.size()), 5.0 / c.every, 2.0) << c.name;
        for (size_t j = 0; j < calls.size(); ++j) {
            EXPECT_EQ(calls[j].what, Call::What::burst);
            EXPECT_GE(calls[j].frame, 5 * 48000 - 512) << c.name;
            EXPECT_LT(calls[j].frame, 10 * 48000 + 512) << c.name;
            if (j > 0) {
                EXPECT_NEAR(double(calls[j].frame - calls[j - 1].frame), c.every * 48000.0, 1.0) << c.name;
            }
        }
        // The flag the other layers follow does nothing here.
        LofiFlags other;
        other.zap = c.flag != &LofiFlags::zap;
        other.flick = c.flag != &LofiFlags::flick;
        other.crossOn = true;
        other.fireOn = true;
        EXPECT_TRUE(schedule(c.name, other, 3.0).empty()) << c.name;
    }
    // Their beds sound with the flags down.
    LofiFlags off;
    std::vector<float> mix(1024), send(1024);
    for (const char* name : {"neon", "vending", "tube"}) {
        auto layer = LofiLayers::make(name, "k", off);
        layer->target = 1.0f;
        for (int b = 0; b < 100; ++b)
            layer->render(mix.data(), send.data(), 1024);
        EXPECT_TRUE(layer->voices.empty()) << name;
        EXPECT_GT(std::abs(mix[100]) + std::abs(mix[600]), 0.0f) << name;
    }
}

TEST(Schedulers, MusicBoxPlaysTheWholeTune)
{
    FixedSeeds seeds(77);
    LofiFlags flags;
    // The first performance starts within 110 s; the next no sooner than 50 s after it.
    const std::vector<Call> calls = schedule("musicBox", flags, 160.0, 1024);
    ASSERT_FALSE(calls.empty());
    // The performance starts with its first bass note (the melody's notes come up to 12 ms late).
    long start = -1;
    for (const Call& c : calls)
        if (start < 0 && c.amp == 0.11f)
            start = c.frame;
    ASSERT_GE(start, 0);
    std::vector<Call> melodyCalls, roots, fifths;
    for (const Call& c : calls) {
        if (c.frame > start + 40 * 48000)
            continue; // a later performance
        EXPECT_EQ(c.what, Call::What::strike);
        EXPECT_EQ(c.wet, 0.5f);
        (c.amp == 0.2f ? melodyCalls : c.amp == 0.11f ? roots : fifths).push_back(c);
    }
    EXPECT_EQ(melodyCalls.size(), 46u);
    EXPECT_EQ(roots.size(), 24u);
    EXPECT_EQ(fifths.size(), 24u);
    for (const Call& c : fifths)
        EXPECT_EQ(c.amp, 0.08f);
    // An octave above the table, in order, each within 12 ms after its eighth.
    int eighth = 0;
    for (size_t i = 0; i < melodyCalls.size(); ++i) {
        EXPECT_EQ(melodyCalls[i].f, 2.0f * schedulers::melody()[i].f) << i;
        const long at = start + synth::frames(schedulers::musicBoxTime(eighth));
        EXPECT_GE(melodyCalls[i].frame, at - 1) << i;
        EXPECT_LE(melodyCalls[i].frame, at + 576 + 1) << i;
        eighth += schedulers::melody()[i].eighths;
    }
    EXPECT_EQ(eighth, 144);
    EXPECT_EQ(roots.front().f, 2.0f * 130.81f);
    EXPECT_EQ(roots[4].f, 2.0f * 98.0f);
    EXPECT_EQ(fifths[8].f, 2.0f * 130.81f);
    // The whole performance: 36.61 s, the last bar slowing down.
    EXPECT_NEAR(schedulers::musicBoxTime(144), 36.615f, 0.001f);
    EXPECT_NEAR(double(melodyCalls.back().frame - start) / 48000.0, 33.0, 0.02);
    const long last = std::max(roots.back().frame, fifths.back().frame);
    EXPECT_NEAR(double(last - start) / 48000.0, double(schedulers::musicBoxTime(141)), 0.001);
}

TEST(Schedulers, BusiestRecipesFitTheirVoicePools)
{
    // A sleigh event queues up to 34 steps of 17 voices, a music-box performance 282
    // tones; rendered through many events, nothing is dropped.
    FixedSeeds seeds(12);
    LofiFlags flags;
    std::vector<float> mix(1024), send(1024);
    for (const char* name : {"sleigh", "musicBox", "cicadas", "bells"}) {
        auto layer = LofiLayers::make(name, "k", flags);
        layer->target = 1.0f;
        int most = 0;
        for (int b = 0; b < 300 * 48000 / 1024; ++b) {
            layer->render(mix.data(), send.data(), 1024);
            most = std::max(most, layer->voices.size());
        }
        EXPECT_EQ(layer->droppedVoices(), 0) << name;
        EXPECT_GT(most, 0) << name;
        RecordProperty(std::string(name) + "_most_voices", most);
        std::printf("%s: at most %d voices of %d\n", name, most, layer->voices.capacity());
    }
}

TEST(Schedulers, NatureAndBells)
{
    FixedSeeds seeds(3);
    LofiFlags flags;
    // Radiator: one or two knocks, each a burst and a tone at the same frame.
    {
        const std::vector<Call> calls = schedule("radiator", flags, 1200.0, 1024);
        std::map<long, int> knocksPerEvent;
        long eventStart = -1000000;
        int events = 0, doubles = 0;
        for (size_t i = 0; i + 1 < calls.size(); i += 2) {
            EXPECT_EQ(calls[i].what, Call::What::burst);
            EXPECT_EQ(calls[i + 1].what, Call::What::tone);
            EXPECT_EQ(calls[i].frame, calls[i + 1].frame);
            EXPECT_EQ(calls[i + 1].len, 5760);
            if (calls[i].frame - eventStart > 2 * 48000) {
                eventStart = calls[i].frame;
                ++events;
            } else {
                ++doubles;
                EXPECT_GE(calls[i].frame - eventStart, int(0.12f * 48000) - 1);
                EXPECT_LE(calls[i].frame - eventStart, int(0.3f * 48000));
            }
        }
        EXPECT_GT(events, 100);
        EXPECT_NEAR(double(doubles) / events, 0.35, 0.1);
    }
    // Chimes: one to three notes from the table, the last note reachable.
    {
        const std::vector<Call> calls = schedule("chimes", flags, 1200.0, 1024);
        std::set<float> notes(schedulers::chimeNotes().begin(), schedulers::chimeNotes().end());
        std::set<float> heard;
        for (const Call& c : calls) {
            EXPECT_TRUE(notes.count(c.f)) << c.f;
            EXPECT_GE(c.amp, 0.06f);
            EXPECT_LE(c.amp, 0.13f);
            heard.insert(c.f);
        }
        EXPECT_EQ(heard, notes);
    }
    // Owl: a long hoot, then 70 % of the time three more at 1.9, 2.15 and 2.45 s.
    {
        const std::vector<Call> calls = schedule("owl", flags, 600.0, 1024);
        ASSERT_FALSE(calls.empty());
        const Tone& first = calls[0].tone;
        EXPECT_EQ(first.len, 36000);
        EXPECT_EQ(first.glide, 36000);
        EXPECT_FALSE(first.expGlide);
        EXPECT_EQ(first.env.kind, Tone::Env::Kind::held);
        EXPECT_EQ(first.env.release, 0.12f);
        EXPECT_EQ(first.vibDepth, 6.0f);
        EXPECT_EQ(first.f1, 358.8f);
        for (size_t i = 0; i + 3 < calls.size(); ++i) {
            if (calls[i].f != 390.0f || calls[i + 1].f == 390.0f)
                continue;
            EXPECT_EQ(calls[i + 1].frame - calls[i].frame, 91200);
            EXPECT_EQ(calls[i + 2].frame - calls[i].frame, 103200);
            EXPECT_EQ(calls[i + 3].frame - calls[i].frame, 117600);
            EXPECT_EQ(calls[i + 3].len, 48000);
        }
    }
    // Cicadas: 22 to 39 chirps 0.13 s apart, each a tone and its fifth above.
    {
        auto made = LofiLayers::make("cicadas", "k", flags);
        auto* bed = dynamic_cast<CicadaBed*>(made.get());
        Recording<CicadaBed> log(flags);
        for (long b = 0; b < 40 * 48000 / 1024 && log.calls.empty(); ++b) {
            log.blockStart = b * 1024;
            bed->onBlock(log, 1024);
        }
        ASSERT_FALSE(log.calls.empty());
        const size_t chirps = log.calls.size() / 2;
        EXPECT_GE(chirps, 22u);
        EXPECT_LE(chirps, 39u);
        for (size_t i = 0; i < chirps; ++i) {
            EXPECT_EQ(log.calls[2 * i].frame - log.calls[0].frame, int(float(i) * 0.13f * 48000.0f));
            EXPECT_FLOAT_EQ(log.calls[2 * i + 1].f, 1.5f * log.calls[2 * i].f);
            EXPECT_EQ(log.calls[2 * i].len, 4320);
        }
        // The song's loudest chirp is near the middle of its first 71 %.
        EXPECT_LT(log.calls.back().amp, 0.001f);
        // The drone pulses between 0.02 and 0.12 with a slow swell of 0.02.
        float lo = 1, hi = 0;
        for (int i = 0; i < 48000; ++i) {
            const float d = bed->drone();
            lo = std::min(lo, d), hi = std::max(hi, d);
        }
        // Over this first second the swell adds at most 0.0075.
        EXPECT_GE(lo, 0.0199f);
        EXPECT_LE(lo, 0.022f);
        EXPECT_GE(hi, 0.1199f);
        EXPECT_LE(hi, 0.128f);
    }
    // Bells: tolling or a peal, always from the bell partials' notes.
    {
        const std::vector<Call> calls = schedule("bells", flags, 1800.0, 1024);
        ASSERT_FALSE(calls.empty());
        int peal = 0, toll = 0;
        for (const Call& c : calls)
            (c.amp == 0.17f ? peal : toll) += 1;
        EXPECT_GT(peal, 0);
        EXPECT_GT(toll, 0);
    }
}

TEST(Schedulers, TwoLayersOfOneRecipeRunTheirOwnTimers)
{
    LofiFlags flags;
    const std::vector<Call> a = schedule("drips", flags, 30.0);
    const std::vector<Call> b = schedule("drips", flags, 30.0);
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    EXPECT_NE(a.front().frame, b.front().frame);
}

} // namespace
