#include "LoopCheck.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <complex>

namespace loops {
namespace {

constexpr int kBlock = 1024;

double dB(double power) { return 10 * std::log10(std::max(power, 1e-30)); }

} // namespace

void fft(std::vector<std::complex<double>>& a)
{
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> w = std::polar(1.0, -2 * std::numbers::pi / double(len));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> z = 1;
            for (size_t k = 0; k < len / 2; ++k, z *= w) {
                const auto u = a[i + k], v = a[i + k + len / 2] * z;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
}

std::vector<HighBandJump> highBandJumps(const float* l, const float* r, int64_t n, double rate,
                                        const HighBandOptions& options)
{
    const int64_t blocks = n / kBlock;
    // Third-octave bands across the high band.
    std::vector<std::pair<int, int>> bands;
    for (double lo = options.lowHz; lo < options.highHz * 0.99; lo *= std::cbrt(2.0)) {
        const double hi = std::min(lo * std::cbrt(2.0), options.highHz);
        const int k0 = std::max(1, int(std::ceil(lo * kBlock / rate)));
        const int k1 = std::min(kBlock / 2 - 1, int(std::ceil(hi * kBlock / rate)) - 1);
        if (k1 >= k0)
            bands.emplace_back(k0, k1);
    }
    const size_t nb = bands.size();
    std::vector<double> level(size_t(blocks) * nb, -300), whole(size_t(blocks), -300);
    std::vector<double> window(kBlock);
    double windowPower = 0;
    for (int i = 0; i < kBlock; ++i) {
        window[size_t(i)] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * (i + 0.5) / kBlock);
        windowPower += window[size_t(i)] * window[size_t(i)];
    }
    std::vector<std::complex<double>> a(kBlock);
    std::vector<double> power(nb);
    for (int64_t b = 0; b < blocks; ++b) {
        std::fill(power.begin(), power.end(), 0.0);
        for (const float* ch : {l, r}) {
            for (int i = 0; i < kBlock; ++i)
                a[size_t(i)] = double(ch[b * kBlock + i]) * window[size_t(i)];
            fft(a);
            for (size_t k = 0; k < nb; ++k)
                for (int j = bands[k].first; j <= bands[k].second; ++j)
                    power[k] += std::norm(a[size_t(j)]);
        }
        // Mean square of each band's part of the signal, both channels together.
        double sum = 0;
        for (size_t k = 0; k < nb; ++k) {
            // Below the floor nothing is heard: a band rising out of digital silence into it
            // is no burst.
            level[size_t(b) * nb + k] = std::max(dB(2 * power[k] / (windowPower * kBlock * 2)), options.floorDb);
            sum += power[k];
        }
        whole[size_t(b)] = dB(2 * sum / (windowPower * kBlock * 2));
    }
    // A sound's own onset lifts the bands its partials fall in; a coding burst lifts them
    // all at once, for one frame.
    std::vector<HighBandJump> jumps;
    for (int64_t b = 0; b < blocks; ++b) {
        const size_t before = size_t((b + blocks - 1) % blocks), after = size_t((b + 1) % blocks);
        if (whole[size_t(b)] <= options.floorDb)
            continue;
        size_t lifted = 0;
        for (size_t k = 0; k < nb; ++k) {
            const double here = level[size_t(b) * nb + k];
            // The band's usual level around: the median of the blocks on either side.
            std::vector<double> around;
            for (int d = 1; d <= options.neighbours; ++d) {
                around.push_back(level[size_t((b + blocks - d) % blocks) * nb + k]);
                around.push_back(level[size_t((b + d) % blocks) * nb + k]);
            }
            std::nth_element(around.begin(), around.begin() + long(around.size() / 2), around.end());
            const double usual = options.neighbours == 1 ? std::max(around[0], around[1]) : around[around.size() / 2];
            if (here > usual + options.jumpDb)
                ++lifted;
        }
        if (nb > 0 && double(lifted) >= options.broadness * double(nb))
            jumps.push_back({b, double(b * kBlock) / rate, whole[size_t(b)], std::max(whole[before], whole[after])});
    }
    return jumps;
}

SeamSteps seamSteps(const float* l, const float* r, int64_t n)
{
    SeamSteps s;
    if (n < 2)
        return s;
    std::vector<double> steps;
    steps.reserve(size_t(n));
    for (int64_t i = 1; i < n; ++i)
        steps.push_back(std::abs(double(l[i]) - l[i - 1]));
    std::sort(steps.begin(), steps.end());
    s.seam = std::max(std::abs(double(l[0]) - l[n - 1]), std::abs(double(r[0]) - r[n - 1]));
    s.median = steps[steps.size() / 2];
    s.p99 = steps[steps.size() * 99 / 100];
    s.p999 = steps[steps.size() * 999 / 1000];
    s.max = steps.back();
    return s;
}

double powerBelow(const float* l, const float* r, int64_t n, double rate, double hz)
{
    constexpr int64_t size = 16384;
    std::vector<double> window(static_cast<size_t>(size));
    for (int64_t i = 0; i < size; ++i)
        window[size_t(i)] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * (double(i) + 0.5) / double(size));
    std::vector<std::complex<double>> a(static_cast<size_t>(size));
    double below = 0, total = 0;
    for (int64_t s = 0; s + size <= n; s += size / 2)
        for (const float* ch : {l, r}) {
            for (int64_t i = 0; i < size; ++i)
                a[size_t(i)] = double(ch[s + i]) * window[size_t(i)];
            fft(a);
            for (int64_t k = 1; k < size / 2; ++k) {
                const double p = std::norm(a[size_t(k)]);
                total += p;
                if (double(k) * rate / double(size) < hz)
                    below += p;
            }
        }
    return total > 0 ? below / total : 0;
}

std::vector<double> levelEnvelope(const float* l, const float* r, int64_t n, double rate, double hopSeconds)
{
    const int64_t window = int64_t(std::lround(rate));
    const int64_t hop = std::max<int64_t>(1, int64_t(std::lround(hopSeconds * rate)));
    // Running sum of the power round the loop.
    std::vector<double> power(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i)
        power[size_t(i)] = 0.5 * (double(l[i]) * l[i] + double(r[i]) * r[i]);
    std::vector<double> prefix(size_t(n) + 1, 0);
    for (int64_t i = 0; i < n; ++i)
        prefix[size_t(i) + 1] = prefix[size_t(i)] + power[size_t(i)];
    auto sum = [&](int64_t from, int64_t count) {
        double s = 0;
        while (count > 0) {
            const int64_t start = from % n;
            const int64_t take = std::min(count, n - start);
            s += prefix[size_t(start + take)] - prefix[size_t(start)];
            count -= take;
            from = start + take;
        }
        return s;
    };
    std::vector<double> envelope;
    for (int64_t at = 0; at < n; at += hop)
        envelope.push_back(dB(sum(at, window) / double(window)));
    return envelope;
}

double envelopeRepeatSeconds(const std::vector<double>& envelope, double hopSeconds, double threshold,
                             double releaseBelow)
{
    const size_t m = envelope.size();
    if (m < 4)
        return double(m) * hopSeconds;
    double mean = 0;
    for (double v : envelope)
        mean += v;
    mean /= double(m);
    std::vector<double> x(m);
    double variance = 0;
    for (size_t i = 0; i < m; ++i) {
        x[i] = envelope[i] - mean;
        variance += x[i] * x[i];
    }
    if (variance <= 0)
        return hopSeconds; // a flat level repeats at once
    bool released = false;
    for (size_t lag = 1; lag < m; ++lag) {
        double c = 0;
        for (size_t i = 0; i < m; ++i)
            c += x[i] * x[(i + lag) % m];
        c /= variance;
        if (!released) {
            released = c < releaseBelow;
        } else if (c > threshold) {
            return double(lag) * hopSeconds;
        }
    }
    return double(m) * hopSeconds;
}

} // namespace loops
