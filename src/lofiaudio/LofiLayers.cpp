/*
 * Builds the synthesised layers of the lofi mix from their names and holds the tables that set how
 * loud each one plays. Small helpers assemble the continuous parts of a bed, a noise or an
 * oscillator through filters with optional slow modulation, and the factory joins those parts with
 * a per-block callback from the schedulers for everything that happens in events. The trim table
 * feeds the level calculation, while a separate table names the sounds that come from recordings.
 * Those names and the factory's do not overlap, so a name is either built here or read from a
 * loop.
 */
#include "lofiaudio/LofiLayers.h"

#include "lofiaudio/Schedulers.h"

#include <cmath>

namespace {

using Kind = Biquad::Kind;

Biquad lp(float f, float q = 0.7f) { return Biquad(Kind::lowpass, f, q); }
Biquad hp(float f, float q = 0.7f) { return Biquad(Kind::highpass, f, q); }
// Unlike the two above, q has no default here, so each band states its own width.
Biquad bp(float f, float q) { return Biquad(Kind::bandpass, f, q); }

// Sets the noise source and leaves the oscillator at its default. Modulation is added by wrapping
// the result, as in swept(wobble(noise(...))), since each wrapper takes a part and returns it
// changed.
Bed::Part noise(Noise::Kind kind, std::vector<Biquad> filters, float gain)
{
    Bed::Part p;
    p.noise = Noise(kind);
    p.filters = std::move(filters);
    p.gain = gain;
    return p;
}

Bed::Part osc(Osc::Kind kind, float f, std::vector<Biquad> filters, float gain)
{
    Bed::Part p;
    p.osc = Osc{kind, f, 0.0f};
    p.filters = std::move(filters);
    p.gain = gain;
    return p;
}

// A gain that wanders by depth at rate Hz, per sample.
Bed::Part wobble(Bed::Part p, float depth, float rate)
{
    p.gainLFO = LFO{rate, depth, 0.0f};
    return p;
}

// A first filter (or an oscillator) swept by depth at rate Hz around base, re-set per 32 frames.
Bed::Part swept(Bed::Part p, float depth, float rate, float base, float q)
{
    p.freqLFO = LFO{rate, depth, 0.0f};
    // The sweep keeps its own centre and q beside the filter's, so a caller repeats the values it
    // gave the filter: the cold wind body passes 520 and 0.8 in both places.
    p.baseF = base;
    p.q = q;
    return p;
}

std::unique_ptr<Bed> bed(std::string key, const LofiFlags& flags, std::vector<Bed::Part> parts,
                         int voices = SynthLayer::kDefaultVoices)
{
    return std::make_unique<Bed>(std::move(key), flags, std::move(parts), voices);
}

} // namespace

std::vector<Bed::Part> LofiLayers::wind(bool cold)
{
    // A broad gusting body, and a whistle that wanders in pitch.
    const float bodyF = cold ? 520.0f : 380.0f;
    const float whistleF = cold ? 900.0f : 700.0f;
    // The cold whistle is higher, narrower and twice as loud as the mild one: gain 0.05 against
    // 0.025. In both, the wobble depth stays below the gain (0.045 and 0.02), so the whistle
    // nearly fades out without its gain crossing zero.
    const float whistleQ = cold ? 7.0f : 4.0f;
    return {
        swept(wobble(noise(Noise::Kind::pink, {bp(bodyF, 0.8f)}, 0.5f), 0.35f, 0.11f), cold ? 260.0f : 180.0f, 0.07f,
              bodyF, 0.8f),
        swept(wobble(noise(Noise::Kind::white, {bp(whistleF, whistleQ)}, cold ? 0.05f : 0.025f), cold ? 0.045f : 0.02f,
                     0.09f),
              cold ? 380.0f : 200.0f, 0.05f, whistleF, whistleQ),
    };
}

// A fundamental, its octave and a saw whose level is buzz. With f = 100 the sines sit at 100 and
// 200 Hz, and the 900 Hz lowpass keeps roughly the saw's first nine harmonics.
std::vector<Bed::Part> LofiLayers::hum(float f, float buzz)
{
    return {
        osc(Osc::Kind::sine, f, {}, 0.5f),
        osc(Osc::Kind::sine, 2.0f * f, {}, 0.18f),
        osc(Osc::Kind::saw, f, {lp(900)}, buzz),
    };
}

// Returns null for a name with no recipe, recordings included, so callers must check. The layer
// reads flags while it plays, so that object has to outlive it. Callbacks are set before the layer
// is returned, hence before it can be published to the render thread.
std::unique_ptr<SynthLayer> LofiLayers::make(std::string_view name, std::string key, const LofiFlags& flags)
{
    using namespace schedulers;
    if (name == "city" || name == "cityDry") {
        auto layer = bed(std::move(key), flags, {noise(Noise::Kind::brown, {lp(140)}, 0.35f)});
        // This compares name after key has been moved from, so name must not view key's storage.
        layer->onBlock = city(name == "city");
        return layer;
    }
    if (name == "wind" || name == "windCold")
        return bed(std::move(key), flags, wind(name == "windCold"));
    if (name == "tube") {
        auto layer = bed(std::move(key), flags, hum(100, 0.22f));
        layer->onBlock = tube();
        return layer;
    }
    if (name == "neon") {
        // The band around 1200 Hz picks out the saw's harmonics near the twelfth and leaves little
        // of the 100 Hz fundamental.
        auto layer = bed(std::move(key), flags, {osc(Osc::Kind::saw, 100, {bp(1200, 1.2f)}, 0.05f)});
        layer->onBlock = neon();
        return layer;
    }
    if (name == "vending") {
        std::vector<Bed::Part> parts = hum(100, 0.06f);
        parts.push_back(wobble(noise(Noise::Kind::brown, {lp(220)}, 0.3f), 0.18f, 0.03f));
        auto layer = bed(std::move(key), flags, std::move(parts));
        layer->onBlock = vending();
        return layer;
    }
    if (name == "fan")
        return bed(std::move(key), flags,
                   {noise(Noise::Kind::pink, {hp(180), lp(1400)}, 0.55f), osc(Osc::Kind::sine, 120, {}, 0.08f)});
    if (name == "radiator") {
        // With no continuous parts, the sound comes from the scheduler's callback alone.
        auto layer = bed(std::move(key), flags, {});
        layer->onBlock = radiator();
        return layer;
    }
    if (name == "clock") {
        auto layer = bed(std::move(key), flags, {});
        // The qualifier keeps this apart from the C library's global clock(), which the
        // using-directive would otherwise make ambiguous.
        layer->onBlock = schedulers::clock();
        return layer;
    }
    if (name == "washer") {
        // Both noises wobble at 0.72 Hz, so the low rumble and the slosh above it surge together.
        auto layer = bed(std::move(key), flags,
                         {wobble(noise(Noise::Kind::brown, {lp(260)}, 0.45f), 0.25f, 0.72f),
                          wobble(noise(Noise::Kind::white, {bp(650, 0.9f)}, 0.05f), 0.045f, 0.72f),
                          swept(osc(Osc::Kind::sine, 172, {}, 0.03f), 6.0f, 0.13f, 0.0f, 0.7f)});
        layer->onBlock = washer();
        return layer;
    }
    if (name == "simmer") {
        auto layer = bed(std::move(key), flags, {noise(Noise::Kind::white, {bp(1300, 0.8f)}, 0.05f)});
        layer->onBlock = simmer();
        return layer;
    }
    if (name == "extractor")
        return bed(std::move(key), flags,
                   {noise(Noise::Kind::pink, {bp(420, 0.5f)}, 0.5f), osc(Osc::Kind::sine, 98, {}, 0.1f)});
    if (name == "drips") {
        auto layer = bed(std::move(key), flags, {});
        layer->onBlock = drips();
        return layer;
    }
    if (name == "fire")
        return std::make_unique<FireLayer>(std::move(key), flags);
    if (name == "carriage")
        return bed(std::move(key), flags, {wobble(noise(Noise::Kind::brown, {lp(170)}, 0.9f), 0.12f, 0.35f)});
    if (name == "rails") {
        auto layer = bed(std::move(key), flags, {});
        layer->onBlock = rails();
        return layer;
    }
    if (name == "farTrain") {
        auto layer = bed(std::move(key), flags, {});
        layer->onBlock = farTrain();
        return layer;
    }
    if (name == "cicadas") {
        auto layer = std::make_unique<CicadaBed>(std::move(key), flags, kCicadaVoices);
        layer->drone = cicadaDrone();
        layer->onBlock = cicadas();
        return layer;
    }
    if (name == "crossingBell") {
        auto layer = bed(std::move(key), flags, {});
        layer->onBlock = crossingBell();
        return layer;
    }
    if (name == "owl") {
        auto layer = bed(std::move(key), flags, {});
        layer->onBlock = owl();
        return layer;
    }
    if (name == "chimes") {
        auto layer = bed(std::move(key), flags, {});
        layer->onBlock = chimes();
        return layer;
    }
    if (name == "bells") {
        auto layer = bed(std::move(key), flags, {}, kBellVoices);
        layer->onBlock = bells();
        return layer;
    }
    if (name == "sleigh") {
        auto layer = bed(std::move(key), flags, {}, kSleighVoices);
        layer->onBlock = sleigh();
        return layer;
    }
    if (name == "musicBox") {
        auto layer = bed(std::move(key), flags, {}, kMusicBoxVoices);
        layer->onBlock = musicBox();
        return layer;
    }
    if (name == "vinyl") {
        auto layer = bed(std::move(key), flags,
                         {noise(Noise::Kind::white, {bp(5500, 0.6f)}, 0.035f), noise(Noise::Kind::brown, {lp(90)}, 0.3f)});
        layer->onBlock = vinyl();
        return layer;
    }
    return nullptr;
}

// Trims in decibels, one for each name the factory builds. A new recipe needs its own entry, or it
// plays untrimmed.
const std::unordered_map<std::string, float>& LofiLayers::trim()
{
    static const std::unordered_map<std::string, float> table = {
        {"city", -3.0f},      {"cityDry", -3.0f},     {"wind", -2.5f},   {"windCold", -2.5f}, {"tube", -26.0f},
        {"vending", -25.0f},  {"neon", -7.5f},        {"fan", -10.5f},   {"radiator", 3.5f},  {"washer", -6.0f},
        {"simmer", 3.5f},     {"extractor", -9.5f},   {"drips", -1.0f},  {"fire", -5.5f},     {"carriage", -8.0f},
        {"rails", 3.0f},      {"farTrain", -7.5f},    {"clock", -1.5f},  {"cicadas", 5.5f},   {"crossingBell", -5.5f},
        {"owl", -7.5f},       {"chimes", -1.5f},      {"vinyl", -8.5f},  {"bells", -3.0f},    {"sleigh", 3.0f},
        {"musicBox", -2.0f},
    };
    return table;
}

float LofiLayers::trimOf(std::string_view name)
{
    const auto& table = trim();
    const auto it = table.find(std::string(name));
    // A missing name gives 0 dB, a factor of 1, so recordings are left at their plain volume.
    return it == table.end() ? 0.0f : it->second;
}

const std::unordered_map<std::string, std::string>& LofiLayers::files()
{
    static const std::unordered_map<std::string, std::string> table = {
        {"rain", "rain"}, {"waves", "waves"}, {"lake", "lake"}, {"birds", "birds"}, {"crickets", "crickets"},
    };
    return table;
}

bool LofiLayers::isFile(std::string_view name) { return files().count(std::string(name)) > 0; }

// Squares the volume, then turns the trim into an amplitude factor. For "tube" at volume 0.5 that
// is 0.25 × 10^(-26/20), about 0.0125. Positive trims can lift the result above 1: "cicadas" at
// full volume gives about 1.88.
float LofiLayers::level(std::string_view name, float volume)
{
    return volume * volume * std::pow(10.0f, trimOf(name) / 20.0f);
}
