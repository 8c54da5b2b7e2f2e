// velmora-loops: makes the ambience loops in assets/sounds, and measures them.
//
//   velmora-loops <sounds-folder> [name...]   writes <name>.m4a for every recipe (or those named)
//   velmora-loops --sine <file> <seconds> <hertz>  a whole-cycle sine loop (a test fixture)
//   velmora-loops --analyse <file...>        levels, spectrum by octave, steadiness and seam
//   velmora-loops --report <file...>         per loop: length, the seam's step against the
//                                            steps inside, how soon the level envelope repeats,
//                                            encoder bursts in the high band, and the part of
//                                            its power below 20 and 40 Hz
//   velmora-loops --trials <name> <folder>   one recipe under several encoder settings, each
//                                            checked for bursts (to choose the settings)
//
// The output is deterministic: the same build writes the same bytes.
#include "LoopCheck.h"
#include "LoopDsp.h"
#include "M4aWriter.h"
#include "Recipes.h"

#include "platform/audio/AudioFile.h"

#include <algorithm>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace loops;

namespace {

double dB(double v) { return 20 * std::log10(std::max(v, 1e-12)); }

int analyse(int argc, char** argv)
{
    for (int f = 0; f < argc; ++f) {
        QString error;
        auto buffer = AudioFile::decode(QString::fromLocal8Bit(argv[f]), &error);
        if (!buffer) {
            std::printf("%s: %s\n", argv[f], qPrintable(error));
            continue;
        }
        const int64_t n = buffer->frameLength();
        const double rate = buffer->format().sampleRate;
        const float* l = buffer->channel(0);
        const float* r = buffer->format().channels > 1 ? buffer->channel(1) : l;
        double sl = 0, sr = 0, slr = 0, pk = 0;
        for (int64_t i = 0; i < n; ++i) {
            sl += double(l[i]) * l[i];
            sr += double(r[i]) * r[i];
            slr += double(l[i]) * r[i];
            pk = std::max({pk, double(std::abs(l[i])), double(std::abs(r[i]))});
        }
        const double rmsL = std::sqrt(sl / n), rmsR = std::sqrt(sr / n);
        std::printf("%s: %.3f s, %lld frames at %.0f Hz, %d ch\n", argv[f], n / rate, (long long)n, rate,
                    buffer->format().channels);
        std::printf("  rms L %.1f dBFS, R %.1f dBFS; peak %.1f dBFS; crest %.1f dB; L/R correlation %.2f\n",
                    dB(rmsL), dB(rmsR), dB(pk), dB(pk) - dB(0.5 * (rmsL + rmsR)), slr / std::sqrt(sl * sr));
        // Steadiness: loudness of each second.
        double lo = 1e9, hi = -1e9;
        const int64_t sec = int64_t(rate);
        for (int64_t s = 0; s + sec <= n; s += sec) {
            double e = 0;
            for (int64_t i = s; i < s + sec; ++i)
                e += 0.5 * (double(l[i]) * l[i] + double(r[i]) * r[i]);
            const double level = dB(std::sqrt(e / sec));
            lo = std::min(lo, level);
            hi = std::max(hi, level);
        }
        std::printf("  loudness per second: %.1f ... %.1f dBFS\n", lo, hi);
        // Spectrum: Welch average of Hann-windowed 4096-point blocks, summed by octave.
        const size_t size = 4096;
        std::vector<double> power(size / 2, 0);
        int blocks = 0;
        for (int64_t s = 0; s + int64_t(size) <= n; s += int64_t(size / 2), ++blocks) {
            std::vector<std::complex<double>> a(size);
            for (size_t i = 0; i < size; ++i) {
                const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / double(size));
                a[i] = 0.5 * (l[s + int64_t(i)] + r[s + int64_t(i)]) * w;
            }
            fft(a);
            for (size_t k = 0; k < size / 2; ++k)
                power[k] += std::norm(a[k]);
        }
        double total = 0, centroid = 0;
        for (size_t k = 1; k < size / 2; ++k) {
            total += power[k];
            centroid += power[k] * double(k) * rate / double(size);
        }
        std::printf("  spectral centroid %.0f Hz; octave bands (dB rel. total):", centroid / total);
        for (double centre = 62.5; centre < 20000; centre *= 2) {
            double e = 0;
            for (size_t k = 1; k < size / 2; ++k) {
                const double hz = double(k) * rate / double(size);
                if (hz >= centre / std::sqrt(2.0) && hz < centre * std::sqrt(2.0))
                    e += power[k];
            }
            std::printf(" %g:%.0f", centre < 1000 ? centre : centre / 1000, 10 * std::log10(std::max(e / total, 1e-12)));
        }
        std::printf("  (k = kHz)\n");
        // The seam: the step from the last frame to the first against the steps inside.
        std::vector<double> steps;
        steps.reserve(size_t(n));
        for (int64_t i = 1; i < n; ++i)
            steps.push_back(std::abs(double(l[i]) - l[i - 1]));
        std::sort(steps.begin(), steps.end());
        const double seam = std::max(std::abs(double(l[0]) - l[n - 1]), std::abs(double(r[0]) - r[n - 1]));
        std::printf("  seam step %.4f; steps inside: median %.4f, 99th percentile %.4f, max %.4f\n", seam,
                    steps[steps.size() / 2], steps[steps.size() * 99 / 100], steps.back());
    }
    return 0;
}

int sine(const char* path, double seconds, double hertz)
{
    const size_t n = size_t(seconds * kRate);
    Stereo s(n);
    for (size_t i = 0; i < n; ++i) {
        const double v = 0.5 * std::sin(2 * std::numbers::pi * hertz * double(i) / kRate);
        s.l[i] = float(v);
        s.r[i] = float(v);
    }
    std::string error;
    if (!writeM4a(path, s, kLoopEncoding, &error)) {
        std::fprintf(stderr, "%s: %s\n", path, error.c_str());
        return 1;
    }
    return 0;
}


int report(int argc, char** argv)
{
    std::printf("%-14s %8s  %-44s %9s %7s %13s\n", "loop", "length", "seam step / steps inside (median, 99.9%, max)",
                "repeats", "bursts", "<20/<40 Hz");
    int worst = 0;
    for (int f = 0; f < argc; ++f) {
        QString error;
        auto buffer = AudioFile::decode(QString::fromLocal8Bit(argv[f]), &error);
        if (!buffer) {
            std::printf("%s: %s\n", argv[f], qPrintable(error));
            worst = 1;
            continue;
        }
        const int64_t n = buffer->frameLength();
        const double rate = buffer->format().sampleRate;
        const float* l = buffer->channel(0);
        const float* r = buffer->format().channels > 1 ? buffer->channel(1) : l;
        const SeamSteps steps = seamSteps(l, r, n);
        const double hop = 0.1;
        const double repeat = envelopeRepeatSeconds(levelEnvelope(l, r, n, rate, hop), hop);
        const auto bursts = highBandJumps(l, r, n, rate);
        std::string name = argv[f];
        name = name.substr(name.find_last_of('/') + 1);
        char seam[128];
        std::snprintf(seam, sizeof seam, "%.4f / %.4f, %.4f, %.4f", steps.seam, steps.median, steps.p999, steps.max);
        std::printf("%-14s %7.1fs  %-44s %8.1fs %7zu %5.2f%%/%5.2f%%\n", name.c_str(), double(n) / rate, seam, repeat,
                    bursts.size(), 100 * powerBelow(l, r, n, rate, 20), 100 * powerBelow(l, r, n, rate, 40));
    }
    return worst;
}

int trials(const char* name, const std::string& folder)
{
    const auto& all = recipes();
    const auto recipe = std::find_if(all.begin(), all.end(), [&](const Recipe& r) { return r.name == name; });
    if (recipe == all.end()) {
        std::fprintf(stderr, "no recipe %s\n", name);
        return 2;
    }
    Stereo s = recipe->make(size_t(recipe->seconds * kRate));
    finish(s, recipe->targetRmsDb);
    const auto source = highBandJumps(s.l.data(), s.r.data(), int64_t(s.size()), kRate);
    struct Trial {
        const char* label;
        AacSettings settings;
    };
    const Trial list[] = {
        {"160k", {160000, 0, nullptr, true, true}},
        {"160k-noIS-noTNS", {160000, 0, nullptr, false, false}},
        {"128k-16k-noIS", {128000, 16000, nullptr, false, true}},
        {"192k", {192000, 0, nullptr, true, true}},
        {"192k-noIS-noTNS", kLoopEncoding},
    };
    for (const Trial& t : list) {
        const std::string path = folder + "/" + name + "-" + t.label + ".m4a";
        std::string error;
        if (!writeM4a(path, s, t.settings, &error)) {
            std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
            return 1;
        }
        QString why;
        auto decoded = AudioFile::decode(QString::fromStdString(path), &why);
        if (!decoded)
            return 1;
        const auto bursts = highBandJumps(decoded->channel(0), decoded->channel(1), decoded->frameLength(), kRate);
        FILE* file = std::fopen(path.c_str(), "rb");
        std::fseek(file, 0, SEEK_END);
        const long bytes = std::ftell(file);
        std::fclose(file);
        std::printf("  %-18s %6.2f MB  %zu bursts", t.label, bytes / 1e6, bursts.size());
        for (size_t k = 0; k < std::min<size_t>(bursts.size(), 3); ++k)
            std::printf("  [%.2f s %.1f dB vs %.1f]", bursts[k].seconds, bursts[k].levelDb, bursts[k].neighboursDb);
        std::printf("\n");
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "--analyse") == 0)
        return analyse(argc - 2, argv + 2);
    if (argc >= 2 && std::strcmp(argv[1], "--report") == 0)
        return report(argc - 2, argv + 2);
    if (argc == 4 && std::strcmp(argv[1], "--trials") == 0)
        return trials(argv[2], argv[3]);
    if (argc == 5 && std::strcmp(argv[1], "--sine") == 0)
        return sine(argv[2], std::atof(argv[3]), std::atof(argv[4]));
    if (argc < 2) {
        std::fprintf(stderr, "usage: velmora-loops <sounds-folder> [name...] | --sine <file> <s> <Hz> | --analyse <file...>\n");
        return 2;
    }
    const std::string folder = argv[1];
    for (const Recipe& recipe : recipes()) {
        if (argc > 2 && std::find_if(argv + 2, argv + argc, [&](const char* a) { return recipe.name == a; }) == argv + argc)
            continue;
        Stereo s = recipe.make(size_t(recipe.seconds * kRate));
        finish(s, recipe.targetRmsDb);
        const std::string path = folder + "/" + recipe.name + ".m4a";
        std::string error;
        if (!writeM4a(path, s, kLoopEncoding, &error)) {
            std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
            return 1;
        }
        std::printf("%s\n", path.c_str());
    }
    return 0;
}
