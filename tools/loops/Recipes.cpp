// The ambience loops. Each is built from periodic layers (see LoopDsp.h), so the end
// runs into the start as it runs into any other sample.
#include "Recipes.h"

#include <algorithm>

namespace loops {
namespace {

size_t frames(double seconds) { return size_t(seconds * kRate); }

// Knots for a control curve that changes about every `seconds` over a loop of n frames.
int knots(size_t n, double seconds) { return std::max(4, int(std::lround(double(n) / kRate / seconds))); }

// Raised-cosine attack and release around a sustained middle.
double envelope(double t, double dur, double attack, double release)
{
    if (t < 0 || t > dur)
        return 0;
    if (t < attack)
        return 0.5 - 0.5 * std::cos(std::numbers::pi * t / attack);
    if (t > dur - release)
        return 0.5 - 0.5 * std::cos(std::numbers::pi * (dur - t) / release);
    return 1;
}

// A sine voice with a few harmonics whose frequency and level follow functions of time.
template <class Freq, class Amp>
Signal voice(double dur, Freq freq, Amp amp, double h2 = 0.1, double h3 = 0.03)
{
    Signal s(frames(dur) + 1);
    double phase = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = double(i) / kRate;
        phase += 2 * std::numbers::pi * freq(t) / kRate;
        s[i] = float(amp(t) * (std::sin(phase) + h2 * std::sin(2 * phase) + h3 * std::sin(3 * phase)));
    }
    return s;
}

// A noise burst through a resonator: a drop on glass, a tick, a splash.
Signal resonantBurst(Rng& rng, double freq, double q, double burstMs, double decayMs, double lengthMs)
{
    Signal s(frames(lengthMs / 1000));
    Biquad bp = Biquad::bandpass(freq, q);
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = double(i) / kRate * 1000;
        const double excite = rng.white() * std::exp(-t / burstMs);
        s[i] = float(bp(excite) * std::exp(-t / decayMs) * q * 0.6);
    }
    return s;
}

Signal lowpassed(Signal s, double f)
{
    Biquad lp = Biquad::lowpass(f, 0.707);
    for (auto& v : s)
        v = float(lp(v));
    return s;
}

// A small bubble: a sine whose pitch rises as it decays (the water's resonance).
Signal bubble(double f0, double tauMs, double rise)
{
    const double dur = tauMs * 6 / 1000;
    return voice(
        dur, [&](double t) { return f0 * (1 + rise * t / dur); },
        [&](double t) { return std::min(1.0, t * 4000) * std::exp(-t * 1000 / tauMs); }, 0.0, 0.0);
}

// ---- rain on a window -------------------------------------------------------------

Stereo rain(size_t n)
{
    Rng rng(0x7261696e);
    Stereo out(n);
    // The wash of countless drops: pink noise from 400 Hz, lowered around 3 kHz. The rain
    // plays under other sounds in most of its scenes; it leaves them the bands they live
    // in: hums, the street and the wind below 400 Hz, a clock's ticks around 3 kHz.
    const Signal a = pinkNoise(n, rng), b = pinkNoise(n, rng), c = pinkNoise(n, rng);
    const std::vector<Biquad> chain = {Biquad::highpass(400, 0.7), Biquad::lowpass(7000, 0.7),
                                       Biquad::peaking(3000, 0.8, -9)};
    Signal mixL(n), mixR(n);
    for (size_t i = 0; i < n; ++i) {
        mixL[i] = 0.75f * a[i] + 0.45f * c[i];
        mixR[i] = 0.75f * b[i] + 0.45f * c[i];
    }
    const Signal washL = filtered(mixL, chain), washR = filtered(mixR, chain);
    const Signal swell = periodicCurve(n, knots(n, 5), 0.8, 1.15, rng);
    // Rain further off: a low roar, kept faint for the same reason.
    const Signal roar = filtered(brownNoise(n, rng), {Biquad::lowpass(260, 0.7)});
    for (size_t i = 0; i < n; ++i) {
        out.l[i] = float(washL[i] * 0.55 * swell[i] + roar[i] * 0.1);
        out.r[i] = float(washR[i] * 0.55 * swell[i] + roar[i] * 0.1);
    }

    // Droplets ticking on the pane.
    for (double t = rng.range(0, 0.05); t < double(n) / kRate; t += -std::log(1 - rng.uniform()) / 55) {
        const double f = rng.logRange(1800, 6500);
        const Signal tick = resonantBurst(rng, f, rng.range(3, 9), 0.5, rng.range(2.5, 8), 30);
        addWrapped(out, tick, int64_t(t * kRate), rng.logRange(0.01, 0.16), rng.range(-0.9, 0.9));
    }
    // Heavier drops: a lower plink with a short glide.
    for (double t = rng.range(0, 0.5); t < double(n) / kRate; t += -std::log(1 - rng.uniform()) / 2.2) {
        const double f = rng.logRange(700, 1900);
        const double amp = rng.logRange(0.06, 0.22);
        const double pan = rng.range(-0.8, 0.8);
        addWrapped(out, resonantBurst(rng, f, rng.range(5, 11), 0.8, rng.range(12, 30), 140), int64_t(t * kRate),
                   amp, pan);
        addWrapped(out, bubble(f * 1.3, rng.range(6, 12), 0.25), int64_t(t * kRate), amp * 0.25, pan);
    }
    // Drips from the window frame, always from the same corner.
    for (double t = rng.range(0, 2); t < double(n) / kRate; t += rng.range(2.5, 4.5)) {
        addWrapped(out, bubble(rng.range(520, 820), rng.range(18, 30), 0.7), int64_t(t * kRate),
                   rng.range(0.05, 0.09), 0.6);
    }
    mix(out, reverb(out, 0.6, 0.45, rng), 0.5);
    return out;
}

// ---- winter wind around a house ---------------------------------------------------

Stereo wind(size_t n)
{
    Rng rng(0x77696e64);
    Stereo out(n);
    // Gusts every few seconds, under a slower weather that turns calmer and wilder by turns,
    // so that no lull or gust comes back in the same place.
    Signal gust = periodicCurve(n, knots(n, 2.7), 0.1, 1.0, rng);
    const Signal weather = periodicCurve(n, knots(n, 23), 0.55, 1.0, rng);
    for (size_t i = 0; i < n; ++i)
        gust[i] = float(0.1 + (gust[i] - 0.1) * weather[i]);
    const Signal drift = periodicCurve(n, knots(n, 6), -1, 1, rng);
    const size_t lag = frames(0.4);
    const Signal pl = pinkNoise(n, rng), pr = pinkNoise(n, rng), pc = pinkNoise(n, rng);
    const Signal w1 = whiteNoise(n, rng), w2 = whiteNoise(n, rng), w3 = whiteNoise(n, rng);
    const Signal rumble = filtered(brownNoise(n, rng), {Biquad::lowpass(110, 0.7), Biquad::lowpass(110, 0.7)});

    Svf bodyL, bodyR, howl1, howl2, hissL, hissR;
    auto strength = [&](size_t i, size_t delay) {
        const double g = gust[(i + n - delay) % n];
        return g * g * (3 - 2 * g); // smoothstep: calmer lulls, fuller gusts
    };
    // Stateful filters: each channel runs twice round the loop.
    Signal L = periodic(n, [&](size_t i) {
        const double g = strength(i, 0);
        double lo, bp, hi;
        bodyL.process(0.8 * pl[i] + 0.5 * pc[i], 170 + 700 * g, 0.8, lo, bp, hi);
        double body = bp * (0.25 + 0.75 * g);
        double hlo, hbp, hhi;
        howl1.process(w1[i], 330 + 420 * g + 25 * drift[i], 22, hlo, hbp, hhi);
        const double howl = hbp * std::pow(std::max(g - 0.3, 0.0) / 0.7, 1.5) * 0.9;
        double slo, sbp, shi;
        hissL.process(w3[i], 5200, 0.6, slo, sbp, shi);
        return body + howl + sbp * g * g * 0.06 + rumble[i] * (0.3 + g * g) * 1.2;
    });
    Signal R = periodic(n, [&](size_t i) {
        const double g = strength(i, lag);
        double lo, bp, hi;
        bodyR.process(0.8 * pr[i] + 0.5 * pc[i], 170 + 700 * g, 0.8, lo, bp, hi);
        double body = bp * (0.25 + 0.75 * g);
        double hlo, hbp, hhi;
        howl2.process(w2[i], (330 + 420 * g) * 1.47 + 30 * drift[i], 26, hlo, hbp, hhi);
        const double howl = hbp * std::pow(std::max(g - 0.4, 0.0) / 0.6, 1.5) * 0.45;
        double slo, sbp, shi;
        hissR.process(w3[(i + n / 2) % n], 5200, 0.6, slo, sbp, shi);
        return body + howl + sbp * g * g * 0.06 + rumble[(i + lag) % n] * (0.3 + g * g) * 1.2;
    });
    out.l = std::move(L);
    out.r = std::move(R);
    mix(out, reverb(out, 0.5, 0.5, rng), 0.25);
    return out;
}

// ---- daytime birdsong ---------------------------------------------------------------

// A robin-like warble: a phrase of varied short notes, some trilled.
Signal warble(Rng& rng)
{
    Signal phrase(frames(3.0));
    double t = 0;
    const int notes = int(rng.range(5, 12));
    for (int k = 0; k < notes; ++k) {
        const double dur = rng.range(0.04, 0.14);
        const double f0 = rng.logRange(2200, 5200);
        const double f1 = f0 * rng.range(0.7, 1.4);
        const bool trill = rng.uniform() < 0.3;
        const double vib = rng.range(35, 55);
        const Signal note = voice(
            dur,
            [&](double x) {
                const double f = f0 + (f1 - f0) * x / dur;
                return trill ? f * (1 + 0.08 * std::sin(2 * std::numbers::pi * vib * x)) : f;
            },
            [&](double x) { return envelope(x, dur, 0.01, 0.02) * (trill ? 0.8 : 1.0); }, 0.12, 0.03);
        addWrapped(phrase, note, int64_t(t * kRate), rng.range(0.6, 1.0));
        t += dur + rng.range(0.02, 0.07);
        if (t > 2.8)
            break;
    }
    return phrase;
}

// A great-tit-like "tee-cher, tee-cher, tee-cher".
Signal teacher(Rng& rng)
{
    Signal phrase(frames(2.0));
    const double hi = rng.range(5500, 6000), lo = rng.range(3900, 4300);
    const int reps = int(rng.range(3, 6));
    double t = 0;
    for (int k = 0; k < reps; ++k) {
        const Signal a = voice(0.11, [&](double x) { return hi * (1 - 0.05 * x / 0.11); },
                               [&](double x) { return envelope(x, 0.11, 0.012, 0.03); }, 0.08, 0.02);
        const Signal b = voice(0.09, [&](double x) { return lo * (1 + 0.04 * x / 0.09); },
                               [&](double x) { return envelope(x, 0.09, 0.01, 0.03); }, 0.1, 0.02);
        addWrapped(phrase, a, int64_t(t * kRate), 1.0);
        addWrapped(phrase, b, int64_t((t + 0.14) * kRate), 0.85);
        t += 0.36 + rng.range(-0.02, 0.02);
    }
    return phrase;
}

// A chaffinch-like descending, quickening trill that ends in a flourish.
Signal cascade(Rng& rng)
{
    Signal phrase(frames(2.5));
    const int notes = int(rng.range(11, 16));
    double t = 0;
    for (int k = 0; k < notes; ++k) {
        const double x = double(k) / notes;
        const double f = 5200 - 2100 * x + rng.range(-100, 100);
        const Signal note = voice(0.035, [&](double s) { return f * (1 - 0.25 * s / 0.035); },
                                  [&](double s) { return envelope(s, 0.035, 0.005, 0.012); }, 0.1, 0.03);
        addWrapped(phrase, note, int64_t(t * kRate), 0.7 + 0.3 * x);
        t += 0.075 - 0.03 * x;
    }
    const double dur = 0.28;
    const Signal flourish = voice(
        dur,
        [&](double s) {
            const double u = s / dur;
            return (3000 + 1600 * std::sin(std::numbers::pi * u) - 500 * u) * (1 + 0.05 * std::sin(2 * std::numbers::pi * 48 * s));
        },
        [&](double s) { return envelope(s, dur, 0.02, 0.08); }, 0.12, 0.04);
    addWrapped(phrase, flourish, int64_t((t + 0.03) * kRate), 1.0);
    return phrase;
}

// A wood-pigeon-like soft cooing far off.
Signal cooing(Rng& rng)
{
    Signal phrase(frames(3.5));
    const double base = rng.range(430, 500);
    const double durs[] = {0.32, 0.5, 0.3, 0.28, 0.26};
    const double levels[] = {0.7, 1.0, 0.75, 0.7, 0.6};
    double t = 0;
    for (int k = 0; k < 5; ++k) {
        const double d = durs[k];
        const Signal coo = voice(
            d, [&](double s) { return base * (1 + 0.08 * std::sin(std::numbers::pi * s / d)); },
            [&](double s) { return envelope(s, d, 0.08, 0.12); }, 0.35, 0.12);
        addWrapped(phrase, coo, int64_t(t * kRate), levels[k]);
        t += d + (k == 1 ? 0.22 : 0.12);
    }
    return lowpassed(phrase, 1400);
}

// A sparrow-like cluster of short chirps.
Signal chirps(Rng& rng)
{
    Signal phrase(frames(1.2));
    const int count = int(rng.range(2, 5));
    double t = 0;
    for (int k = 0; k < count; ++k) {
        const double d = rng.range(0.03, 0.06);
        const bool up = rng.uniform() < 0.5;
        const double f0 = up ? rng.range(2900, 3400) : rng.range(4300, 4800);
        const double f1 = up ? rng.range(4400, 5000) : rng.range(3300, 3700);
        const Signal c = voice(
            d, [&](double s) { return f0 + (f1 - f0) * s / d; }, [&](double s) { return envelope(s, d, 0.006, 0.015); },
            0.15, 0.05);
        addWrapped(phrase, c, int64_t(t * kRate), rng.range(0.7, 1.0));
        t += d + rng.range(0.07, 0.16);
    }
    return phrase;
}

Stereo birds(size_t n)
{
    Rng rng(0x62697264);
    const double length = double(n) / kRate;
    Stereo dry(n);
    struct Singer {
        Signal (*phrase)(Rng&);
        double gapLo, gapHi, level, pan, lowpass;
    };
    const Singer singers[] = {
        {warble, 3.5, 7.0, 0.30, -0.35, 12000},
        {warble, 6.0, 11.0, 0.12, 0.7, 5000},   // another one further off
        {teacher, 6.0, 10.0, 0.18, 0.55, 9000},
        {cascade, 8.0, 12.0, 0.13, -0.75, 6500},
        {cooing, 10.0, 15.0, 0.10, 0.3, 1500},
        {chirps, 2.0, 5.0, 0.12, 0.0, 8000},
    };
    for (const Singer& s : singers) {
        for (double t = rng.range(0, s.gapLo); t < length; t += rng.range(s.gapLo, s.gapHi)) {
            Signal phrase = lowpassed(s.phrase(rng), s.lowpass);
            const double pan = s.phrase == chirps ? rng.range(-0.9, 0.9) : s.pan + rng.range(-0.08, 0.08);
            addWrapped(dry, phrase, int64_t(t * kRate), s.level * rng.range(0.8, 1.1), pan);
        }
    }
    // Leaves in a light breeze, and the faint low air of a summer day.
    Stereo out = dry;
    const Signal breeze = periodicCurve(n, knots(n, 4.3), 0.3, 1.0, rng);
    const Signal leavesL = filtered(pinkNoise(n, rng), {Biquad::highpass(1200, 0.7), Biquad::lowpass(7000, 0.7)});
    const Signal leavesR = filtered(pinkNoise(n, rng), {Biquad::highpass(1200, 0.7), Biquad::lowpass(7000, 0.7)});
    const Signal air = filtered(brownNoise(n, rng), {Biquad::lowpass(220, 0.7)});
    for (size_t i = 0; i < n; ++i) {
        out.l[i] += float(leavesL[i] * 0.05 * breeze[i] + air[i] * 0.08);
        out.r[i] += float(leavesR[i] * 0.05 * breeze[(i + n / 3) % n] + air[i] * 0.08);
    }
    // Open air: a light, short reverberation of the song off trees and walls.
    mix(out, reverb(dry, 1.1, 0.35, rng), 0.9);
    return out;
}

// ---- summer night crickets ----------------------------------------------------------

Signal cricketChirp(Rng& rng, double carrier, int pulses)
{
    const double pulse = 0.017, spacing = 0.034;
    Signal chirp(frames(spacing * pulses + 0.02));
    for (int p = 0; p < pulses; ++p) {
        const double f = carrier * (1 + rng.range(-0.004, 0.004));
        const Signal s = voice(
            pulse, [&](double t) { return f * (1 - 0.015 * t / pulse); },
            [&](double t) { return envelope(t, pulse, 0.004, 0.006); }, 0.06, 0.02);
        addWrapped(chirp, s, int64_t(p * spacing * kRate), p == 0 ? 0.8 : 1.0);
    }
    return chirp;
}

// About 30 dB under the chirps.
constexpr double kNightHiss = 0.0012;

Stereo crickets(size_t n)
{
    Rng rng(0x63726b74);
    const double length = double(n) / kRate;
    Stereo dry(n);
    struct Cricket {
        double carrier, period, level, pan, lowpass;
    };
    std::vector<Cricket> field = {
        {4480, 0.58, 0.22, -0.55, 12000}, {4650, 0.66, 0.15, 0.45, 10000},
        {4800, 0.51, 0.09, -0.1, 7000},   {4920, 0.72, 0.06, 0.8, 6000},
    };
    // A faint chorus further off.
    for (int k = 0; k < 10; ++k)
        field.push_back({rng.range(4200, 5200), rng.range(0.45, 0.8), rng.range(0.012, 0.025), rng.range(-1, 1), 4000});
    for (const Cricket& c : field) {
        const int pulses = rng.uniform() < 0.5 ? 3 : 4;
        for (double t = rng.range(0, c.period); t < length;) {
            Signal chirp = lowpassed(cricketChirp(rng, c.carrier, pulses), c.lowpass);
            addWrapped(dry, chirp, int64_t(t * kRate), c.level * rng.range(0.85, 1.0), c.pan);
            t += c.period * rng.range(0.96, 1.04);
            if (rng.uniform() < 0.03)
                t += rng.range(1.5, 4.0); // a pause now and then
        }
    }
    // A tree cricket's steady trill, swelling slowly.
    const Signal swell = periodicCurve(n, knots(n, 7.5), 0.4, 1.0, rng);
    Signal trill(n);
    const double rate = 1.0 / 38;
    for (double t = 0; t < length - rate / 2; t += rate) {
        const Signal p = voice(0.012, [](double) { return 2900.0; },
                               [](double s) { return envelope(s, 0.012, 0.003, 0.005); }, 0.05, 0.0);
        addWrapped(trill, p, int64_t(t * kRate), swell[size_t(t * kRate) % n]);
    }
    trill = lowpassed(trill, 5000);
    for (size_t i = 0; i < n; ++i) {
        dry.l[i] += float(trill[i] * 0.035 * 0.9);
        dry.r[i] += float(trill[i] * 0.035 * 0.45);
    }
    Stereo out = dry;
    const Signal airL = filtered(pinkNoise(n, rng), {Biquad::lowpass(700, 0.7)});
    const Signal airR = filtered(pinkNoise(n, rng), {Biquad::lowpass(700, 0.7)});
    // The night's faint hiss (grass, distant leaves) fills the spectrum between the chirps'
    // lines, as it does outdoors; without it the encoder's own noise stands out there.
    const std::vector<Biquad> hissBand = {Biquad::highpass(2500, 0.7), Biquad::lowpass(15000, 0.7)};
    const Signal hissL = filtered(whiteNoise(n, rng), hissBand), hissR = filtered(whiteNoise(n, rng), hissBand);
    for (size_t i = 0; i < n; ++i) {
        out.l[i] += float(airL[i] * 0.012 + hissL[i] * kNightHiss);
        out.r[i] += float(airR[i] * 0.012 + hissR[i] * kNightHiss);
    }
    mix(out, reverb(dry, 0.9, 0.4, rng), 0.6);
    return out;
}

// ---- water lapping at a lake shore --------------------------------------------------

Stereo lake(size_t n)
{
    Rng rng(0x6c616b65);
    const double length = double(n) / kRate;
    Stereo dry(n);
    for (double t = rng.range(0, 1); t < length; t += rng.range(2.2, 4.2)) {
        const double pan = rng.range(-0.5, 0.5);
        const double amp = rng.range(0.25, 0.45);
        // The wave's slap and the backwash after it.
        for (int part = 0; part < 2; ++part) {
            const double attack = part ? 0.1 : rng.range(0.12, 0.25);
            const double tau = part ? rng.range(0.2, 0.3) : rng.range(0.35, 0.6);
            const double fc = rng.logRange(350, 750) * (part ? 1.5 : 1.0);
            Biquad bp = Biquad::bandpass(fc, 0.9), lp = Biquad::lowpass(2200, 0.7);
            Signal slap(frames(attack + tau * 5));
            for (size_t i = 0; i < slap.size(); ++i) {
                const double s = double(i) / kRate;
                const double env = s < attack ? std::pow(std::sin(0.5 * std::numbers::pi * s / attack), 2)
                                              : std::exp(-(s - attack) / tau);
                slap[i] = float(lp(bp(rng.white())) * env * 2.2);
            }
            const double at = t + (part ? rng.range(0.5, 0.8) : 0);
            addWrapped(dry, slap, int64_t(at * kRate), amp * (part ? 0.4 : 1.0), pan + (part ? 0.1 : 0));
        }
        // Gurgles as the water runs among the stones.
        const int bubbles = int(rng.range(4, 12));
        for (int k = 0; k < bubbles; ++k) {
            const double at = t + rng.range(0.05, 0.95);
            addWrapped(dry, bubble(rng.logRange(350, 1400), rng.range(6, 20), rng.range(0.3, 0.9)),
                       int64_t(at * kRate), rng.range(0.02, 0.07), pan + rng.range(-0.3, 0.3));
        }
    }
    // Tiny drops and trickles.
    for (double t = rng.range(0, 0.5); t < length; t += rng.range(0.3, 1.5)) {
        addWrapped(dry, bubble(rng.logRange(1500, 3000), rng.range(3, 5), 0.4), int64_t(t * kRate),
                   rng.range(0.01, 0.03), rng.range(-0.8, 0.8));
    }
    Stereo out = dry;
    const Signal swell = periodicCurve(n, knots(n, 3), 0.5, 1.0, rng);
    const Signal waterL = filtered(pinkNoise(n, rng), {Biquad::highpass(80, 0.7), Biquad::lowpass(900, 0.7)});
    const Signal waterR = filtered(pinkNoise(n, rng), {Biquad::highpass(80, 0.7), Biquad::lowpass(900, 0.7)});
    for (size_t i = 0; i < n; ++i) {
        out.l[i] += float(waterL[i] * 0.06 * swell[i]);
        out.r[i] += float(waterR[i] * 0.06 * swell[(i + n / 4) % n]);
    }
    mix(out, reverb(dry, 0.5, 0.5, rng), 0.35);
    return out;
}

// ---- waves on a beach ----------------------------------------------------------------

// One wave: the water gathers in a rising low wash, breaks in a bright crash that darkens
// as it spends itself, and runs up the sand as a fizzing sheet of foam that drains away.
void wave(Stereo& out, Rng& rng, double at)
{
    const double size = rng.range(0.5, 1.0);
    const double pan = rng.range(-0.45, 0.45);
    const double rise = rng.range(1.6, 3.2);
    const double crash = rng.range(0.9, 2.0);
    const double foam = rng.range(2.2, 4.5);
    const double bright = rng.logRange(2200, 4800);
    const size_t length = frames(rise + 7 * foam);
    Signal body(length), fizz(length);
    Svf svf;
    Biquad fizzHigh = Biquad::highpass(2500, 0.7), fizzLow = Biquad::lowpass(9000, 0.7);
    Biquad grain = Biquad::lowpass(30, 0.7);
    for (size_t i = 0; i < length; ++i) {
        const double s = double(i) / kRate;
        double amp, cutoff, foamAmp = 0;
        if (s < rise) {
            const double x = s / rise;
            amp = 0.3 * x * x;
            cutoff = 220 + 700 * x * x;
        } else {
            const double u = s - rise;
            const double onset = 1 - std::exp(-u / 0.12);
            amp = 0.3 * std::exp(-u / 0.5) + onset * std::exp(-u / crash);
            cutoff = 380 + bright * std::exp(-u / (0.8 * crash));
            foamAmp = (1 - std::exp(-u / 0.35)) * std::exp(-u / foam);
        }
        double lo, bp, hi;
        svf.process(rng.white(), cutoff, 0.6, lo, bp, hi);
        body[i] = float(lo * amp);
        // Bubbles bursting in the foam: white noise whose level flickers.
        const double flicker = 0.55 + 4 * std::abs(grain(rng.white()));
        fizz[i] = float(fizzLow(fizzHigh(rng.white())) * foamAmp * flicker * 0.22);
    }
    const int64_t start = int64_t(at * kRate);
    addWrapped(out, body, start, 0.9 * size, pan);
    // The foam spreads along the beach wider than the break.
    addWrapped(out, fizz, start, size, std::clamp(pan * 1.8, -0.9, 0.9));
}

Stereo waves(size_t n)
{
    Rng rng(0x77617665);
    const double length = double(n) / kRate;
    Stereo dry(n);
    for (double t = rng.range(0, 3); t < length; t += rng.range(6.5, 12.5))
        wave(dry, rng, t);
    // The sea further out: a low roar that breathes with the swell.
    Stereo out = dry;
    const Signal swell = periodicCurve(n, knots(n, 9), 0.55, 1.0, rng);
    const Signal farL = filtered(pinkNoise(n, rng), {Biquad::highpass(50, 0.7), Biquad::lowpass(480, 0.7)});
    const Signal farR = filtered(pinkNoise(n, rng), {Biquad::highpass(50, 0.7), Biquad::lowpass(480, 0.7)});
    for (size_t i = 0; i < n; ++i) {
        out.l[i] += float(farL[i] * 0.09 * swell[i]);
        out.r[i] += float(farR[i] * 0.09 * swell[(i + n / 5) % n]);
    }
    mix(out, reverb(dry, 0.8, 0.55, rng), 0.3);
    return out;
}

} // namespace

const std::vector<Recipe>& recipes()
{
    // Over three minutes each, of lengths that share no common beat, so that nothing a
    // listener could learn comes back soon. The loudness is set against the other sounds
    // of the scenes at their default settings (tools/mixbalance): the rain, on in half of
    // them, sits well under the rest.
    static const std::vector<Recipe> all = {
        {"rain", 191, -34, rain},         {"wind", 197, -24, wind}, {"birds", 187, -28, birds},
        {"crickets", 183, -30, crickets}, {"lake", 193, -26, lake}, {"waves", 199, -28, waves},
    };
    return all;
}

void finish(Stereo& s, double targetRmsDb)
{
    // Nothing below hearing: what lies under 30 Hz only moves the speaker's cone and
    // takes headroom (fourth-order Butterworth, -24 dB an octave).
    for (Signal* ch : {&s.l, &s.r})
        *ch = filtered(*ch, {Biquad::highpass(kLowCutHz, 0.5412), Biquad::highpass(kLowCutHz, 1.3066)});
    // Remove any DC the layers left.
    for (Signal* ch : {&s.l, &s.r}) {
        double mean = 0;
        for (float v : *ch)
            mean += v;
        mean /= double(ch->size());
        for (auto& v : *ch)
            v = float(v - mean);
    }
    const double level = 0.5 * (rms(s.l) + rms(s.r));
    double gain = std::pow(10.0, targetRmsDb / 20) / std::max(level, 1e-9);
    const double limit = std::pow(10.0, -3.0 / 20);
    if (peak(s) * gain > limit)
        gain = limit / peak(s);
    scale(s, gain);
}

} // namespace loops
