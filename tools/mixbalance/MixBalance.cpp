#include "MixBalance.h"

#include "LoopCheck.h"

#include "lofiaudio/LofiAudio.h"
#include "lofiaudio/LofiLayers.h"
#include "platform/audio/LoopLoad.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <complex>
#include <limits>
#include <memory>

namespace mixbalance {
namespace {

constexpr int kRate = LofiAudio::kRate;
constexpr int kWindow = 4096; // 85 ms, 11.7 Hz per bin
constexpr int kHop = kWindow / 2;
constexpr int kStep = 1024; // frames between two steps of the scene's script (47 a second)

// One sound of the scene, rendered a hop at a time.
class Source {
public:
    virtual ~Source() = default;
    virtual void render(float* left, float* right, int n) = 0;
};

// A synthesised layer through a mixer of its own: the shared reverb is linear, so the
// layers rendered apart add up to the mix the engine makes of them together.
class SynthSource : public Source {
public:
    SynthSource(std::unique_ptr<SynthLayer> layer, float target) : layer_(std::move(layer))
    {
        layer_->target.store(target, std::memory_order_relaxed);
    }
    void render(float* left, float* right, int n) override
    {
        SynthLayer* const list[] = {layer_.get()};
        mixer_.mix(list, left, right, n);
    }

private:
    std::unique_ptr<SynthLayer> layer_;
    LofiMixer mixer_;
};

// A recording as its player node plays it: the 16-bit loop, round and round, at a volume.
class LoopSource : public Source {
public:
    LoopSource(std::shared_ptr<const AudioPCMBuffer> loop, float volume) : loop_(std::move(loop)), volume_(volume) {}
    void render(float* left, float* right, int n) override
    {
        const int64_t length = loop_->frameLength();
        const int16_t* l = loop_->channel16(0);
        const int16_t* r = loop_->format().channels > 1 ? loop_->channel16(1) : l;
        const float scale = volume_ / 32767.0f;
        for (int i = 0; i < n; ++i) {
            left[i] = float(l[at_]) * scale;
            right[i] = float(r[at_]) * scale;
            if (++at_ == length)
                at_ = 0;
        }
    }

private:
    std::shared_ptr<const AudioPCMBuffer> loop_;
    float volume_;
    int64_t at_ = 0;
};

// Seeds from a counter while it lives.
class CountedSeeds {
public:
    CountedSeeds() : previous_(XRand::setSeedSource(&draw)) { next() = 1000; }
    ~CountedSeeds() { XRand::setSeedSource(previous_); }
    CountedSeeds(const CountedSeeds&) = delete;
    CountedSeeds& operator=(const CountedSeeds&) = delete;

private:
    static uint64_t& next()
    {
        static uint64_t value = 0;
        return value;
    }
    static uint64_t draw() { return next()++; }
    XRand::SeedSource previous_;
};

struct Band {
    int first, last; // bins, inclusive
};

const std::vector<Band>& bands()
{
    static const std::vector<Band> list = [] {
        std::vector<Band> out;
        for (double centre : bandCentres()) {
            const double lo = centre * std::pow(2.0, -1.0 / 6), hi = centre * std::pow(2.0, 1.0 / 6);
            const int first = std::max(1, int(std::ceil(lo * kWindow / kRate)));
            const int last = std::min(kWindow / 2 - 1, int(std::ceil(hi * kWindow / kRate)) - 1);
            out.push_back({first, std::max(first, last)});
        }
        return out;
    }();
    return list;
}

double dB(double power) { return 10 * std::log10(std::max(power, 1e-300)); }

// The bands a layer may call its own: the third octaves from 63 Hz to 10 kHz.
constexpr size_t kFirstOwn = 3;
constexpr size_t kLastOwn = 25;

} // namespace

const std::vector<double>& bandCentres()
{
    static const std::vector<double> list = [] {
        std::vector<double> out;
        for (int k = -15; k <= 12; ++k)
            out.push_back(1000 * std::pow(2.0, k / 3.0));
        return out;
    }();
    return list;
}

Scene measure(const LofiSpec& spec, const Options& options)
{
    Scene scene;
    scene.id = spec.id;
    CountedSeeds seeds;
    std::vector<std::unique_ptr<Source>> sources;
    // The scene's script raises the flags that some layers follow (a neon sign's flicker,
    // the crossing bell, the stove), as it does on screen with every effect on. Its random
    // stream starts afresh, so that two runs match.
    Rnd::reset();
    std::unique_ptr<LofiScript> script = spec.make ? spec.make() : nullptr;
    LofiFlags still;
    const LofiFlags& flags = script ? *script->flags : still;
    LofiOn on;
    for (const auto& effect : spec.effects)
        on.ids.insert(effect.first);
    Sketch n, a;
    const float W = spec.pixel ? 320.0f : 1280.0f, H = spec.pixel ? 180.0f : 720.0f;
    double t = 0;
    const auto step = [&] {
        if (!script)
            return;
        n.reset();
        a.reset();
        const float dt = float(kStep) / float(kRate);
        script->frame(n, a, W, H, float(std::fmod(t, 3600.0)), dt, on);
        t += dt;
    };
    const auto renderAll = [&](std::vector<float*> left, std::vector<float*> right) {
        for (int done = 0; done < kHop; done += kStep) {
            step();
            for (size_t s = 0; s < left.size(); ++s)
                sources[s]->render(left[s] + done, right[s] + done, kStep);
        }
    };

    for (const LofiSound& sound : spec.sounds) {
        if (!sound.on)
            continue;
        const std::string name = sound.layer.toStdString();
        const float v = sound.level;
        Layer layer{sound.id, sound.layer, v, LofiLayers::isFile(name)};
        if (layer.recording) {
            const QString path = options.soundsDir + QLatin1Char('/')
                                 + QString::fromStdString(LofiLayers::files().at(name)) + QStringLiteral(".m4a");
            // As the engine reads it: converted to its format, held as 16-bit samples.
            const auto load = LoopLoad::start(path, AudioFormat{double(kRate), 2}, AudioPCMBuffer::Storage::int16);
            load->wait();
            auto loop = load->result();
            if (!loop || loop->frameLength() == 0) {
                scene.error = path + QStringLiteral(": ") + load->error();
                return scene;
            }
            sources.push_back(std::make_unique<LoopSource>(std::move(loop), v * v));
        } else {
            auto synth = LofiLayers::make(name, "test", flags);
            if (!synth)
                continue; // a name nothing knows stays silent in the program too
            sources.push_back(std::make_unique<SynthSource>(std::move(synth), LofiLayers::level(name, v)));
        }
        scene.layers.push_back(layer);
    }
    const size_t count = sources.size();

    // Lead-in, dropped.
    std::vector<std::vector<float>> leadL(count, std::vector<float>(kHop)), leadR(count, std::vector<float>(kHop));
    std::vector<float*> pl, pr;
    for (size_t s = 0; s < count; ++s) {
        pl.push_back(leadL[s].data());
        pr.push_back(leadR[s].data());
    }
    for (int64_t done = 0; done < int64_t(options.leadIn * kRate); done += kHop)
        renderAll(pl, pr);

    // Short Hann windows overlapping by half. In each, every layer's power and the rest's
    // by third octave; the rest of a layer is the transform of the whole mix less its own
    // (the transform is linear).
    std::vector<double> window(kWindow);
    for (int i = 0; i < kWindow; ++i)
        window[size_t(i)] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * (i + 0.5) / kWindow);
    const size_t nb = bands().size();
    std::vector<std::vector<float>> histL(count, std::vector<float>(kWindow, 0.0f)),
        histR(count, std::vector<float>(kWindow, 0.0f));
    // [layer][window * nb + band]
    std::vector<std::vector<double>> own(count), rest(count);
    std::vector<double> whole(nb, 0.0);
    std::vector<std::vector<std::complex<double>>> spectra(count * 2, std::vector<std::complex<double>>(kWindow));
    std::vector<double> ownBin(count * (kWindow / 2)), restBin(count * (kWindow / 2)), wholeBin(kWindow / 2);
    const int64_t hops = std::max<int64_t>(2, int64_t(options.seconds * kRate) / kHop);
    for (int64_t h = 0; h < hops; ++h) {
        for (size_t s = 0; s < count; ++s) {
            std::copy(histL[s].begin() + kHop, histL[s].end(), histL[s].begin());
            std::copy(histR[s].begin() + kHop, histR[s].end(), histR[s].begin());
            pl[s] = histL[s].data() + (kWindow - kHop);
            pr[s] = histR[s].data() + (kWindow - kHop);
        }
        renderAll(pl, pr);
        if (h == 0)
            continue; // the first window is half empty
        for (size_t s = 0; s < count; ++s)
            for (int ch = 0; ch < 2; ++ch) {
                auto& a = spectra[s * 2 + size_t(ch)];
                const auto& x = ch ? histR[s] : histL[s];
                for (int i = 0; i < kWindow; ++i)
                    a[size_t(i)] = double(x[size_t(i)]) * window[size_t(i)];
                loops::fft(a);
            }
        std::fill(ownBin.begin(), ownBin.end(), 0.0);
        std::fill(restBin.begin(), restBin.end(), 0.0);
        std::fill(wholeBin.begin(), wholeBin.end(), 0.0);
        for (int ch = 0; ch < 2; ++ch)
            for (size_t k = 1; k < kWindow / 2; ++k) {
                std::complex<double> mix = 0;
                for (size_t s = 0; s < count; ++s)
                    mix += spectra[s * 2 + size_t(ch)][k];
                wholeBin[k] += std::norm(mix);
                for (size_t s = 0; s < count; ++s) {
                    const auto x = spectra[s * 2 + size_t(ch)][k];
                    ownBin[s * (kWindow / 2) + k] += std::norm(x);
                    restBin[s * (kWindow / 2) + k] += std::norm(mix - x);
                }
            }
        for (size_t b = 0; b < nb; ++b) {
            const Band& band = bands()[b];
            for (int k = band.first; k <= band.last; ++k)
                whole[b] += wholeBin[size_t(k)];
            for (size_t s = 0; s < count; ++s) {
                double o = 0, r = 0;
                for (int k = band.first; k <= band.last; ++k) {
                    o += ownBin[s * (kWindow / 2) + size_t(k)];
                    r += restBin[s * (kWindow / 2) + size_t(k)];
                }
                own[s].push_back(o);
                rest[s].push_back(r);
            }
        }
    }
    const size_t windows = count ? own[0].size() / nb : 0;

    double wholeTotal = 0;
    for (double p : whole)
        wholeTotal += p;
    for (double p : whole)
        scene.spectrumDb.push_back(dB(p) - dB(wholeTotal));

    std::vector<double> totals(count, 0.0);
    double sumOfLayers = 0;
    for (size_t s = 0; s < count; ++s) {
        for (double p : own[s])
            totals[s] += p;
        sumOfLayers += totals[s];
    }
    const auto& centres = bandCentres();
    for (size_t s = 0; s < count; ++s) {
        Layer& layer = scene.layers[s];
        layer.share = sumOfLayers > 0 ? totals[s] / sumOfLayers : 0;
        // Its band: the third octave that holds most of its power.
        size_t best = kFirstOwn;
        double bestPower = -1;
        for (size_t b = kFirstOwn; b <= kLastOwn; ++b) {
            double p = 0;
            for (size_t w = 0; w < windows; ++w)
                p += own[s][w * nb + b];
            if (p > bestPower) {
                bestPower = p;
                best = b;
            }
        }
        if (bestPower <= 0) {
            layer.silent = true;
            layer.marginDb = -std::numeric_limits<double>::infinity();
            continue;
        }
        layer.lowHz = centres[best] * std::pow(2.0, -1.0 / 6);
        layer.highHz = centres[best] * std::pow(2.0, 1.0 / 6);
        // While it sounds: the windows in which its band comes within 10 dB of its usual
        // loud level (the 95th percentile), so that a tick once a second or a bell is
        // judged against what plays with it, not against the silence between.
        std::vector<double> levels;
        for (size_t w = 0; w < windows; ++w)
            levels.push_back(own[s][w * nb + best]);
        if (levels.empty())
            continue;
        std::nth_element(levels.begin(), levels.begin() + long(levels.size() * 95 / 100), levels.end());
        const double gate = levels[levels.size() * 95 / 100] * 0.1;
        double o = 0, r = 0;
        for (size_t w = 0; w < windows; ++w)
            if (own[s][w * nb + best] >= gate) {
                o += own[s][w * nb + best];
                r += rest[s][w * nb + best];
            }
        layer.marginDb = r > 0 ? dB(o) - dB(r) : std::numeric_limits<double>::infinity();
    }
    return scene;
}

double spectrumDistanceDb(const Scene& a, const Scene& b)
{
    double sum = 0;
    int n = 0;
    for (size_t k = kFirstOwn; k <= kLastOwn && k < a.spectrumDb.size() && k < b.spectrumDb.size(); ++k) {
        const double d = a.spectrumDb[k] - b.spectrumDb[k];
        sum += d * d;
        ++n;
    }
    return n ? std::sqrt(sum / n) : 0;
}

} // namespace mixbalance
