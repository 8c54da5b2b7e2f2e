#include "LoopDsp.h"

#include <algorithm>

namespace loops {

Signal whiteNoise(size_t n, Rng& rng)
{
    Signal s(n);
    for (auto& v : s)
        v = float(rng.white());
    return s;
}

Signal pinkNoise(size_t n, Rng& rng)
{
    const Signal w = whiteNoise(n, rng);
    // Paul Kellet's economy pink filter, run twice round the loop.
    double b0 = 0, b1 = 0, b2 = 0;
    Signal out = periodic(n, [&](size_t i) {
        const double x = w[i];
        b0 = 0.99765 * b0 + x * 0.0990460;
        b1 = 0.96300 * b1 + x * 0.2965164;
        b2 = 0.57000 * b2 + x * 1.0526913;
        return (b0 + b1 + b2 + x * 0.1848) * 0.25;
    });
    return out;
}

Signal brownNoise(size_t n, Rng& rng)
{
    const Signal w = whiteNoise(n, rng);
    double y = 0, hp = 0, prev = 0;
    return periodic(n, [&](size_t i) {
        y = 0.995 * y + 0.05 * w[i];
        // A gentle high-pass at ~10 Hz keeps it centred.
        hp = 0.9987 * (hp + y - prev);
        prev = y;
        return hp;
    });
}

Signal periodicCurve(size_t n, int knots, double lo, double hi, Rng& rng)
{
    std::vector<double> k(static_cast<size_t>(knots));
    for (auto& v : k)
        v = rng.range(lo, hi);
    Signal s(n);
    for (size_t i = 0; i < n; ++i) {
        const double pos = double(i) * knots / double(n);
        const int j = int(pos);
        const double t = pos - j;
        auto at = [&](int m) { return k[size_t(((m % knots) + knots) % knots)]; };
        const double p0 = at(j - 1), p1 = at(j), p2 = at(j + 1), p3 = at(j + 2);
        const double v = 0.5 * ((2 * p1) + (-p0 + p2) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t * t
                                + (-p0 + 3 * p1 - 3 * p2 + p3) * t * t * t);
        s[i] = float(std::clamp(v, std::min(lo, hi), std::max(lo, hi)));
    }
    return s;
}

namespace {
Biquad make(double b0, double b1, double b2, double a0, double a1, double a2)
{
    Biquad q;
    q.b0 = b0 / a0;
    q.b1 = b1 / a0;
    q.b2 = b2 / a0;
    q.a1 = a1 / a0;
    q.a2 = a2 / a0;
    return q;
}
} // namespace

Biquad Biquad::lowpass(double f, double q)
{
    const double w = 2 * std::numbers::pi * f / kRate, c = std::cos(w), a = std::sin(w) / (2 * q);
    return make((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + a, -2 * c, 1 - a);
}

Biquad Biquad::highpass(double f, double q)
{
    const double w = 2 * std::numbers::pi * f / kRate, c = std::cos(w), a = std::sin(w) / (2 * q);
    return make((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + a, -2 * c, 1 - a);
}

Biquad Biquad::bandpass(double f, double q)
{
    const double w = 2 * std::numbers::pi * f / kRate, c = std::cos(w), a = std::sin(w) / (2 * q);
    return make(a, 0, -a, 1 + a, -2 * c, 1 - a);
}

Biquad Biquad::peaking(double f, double q, double dB)
{
    const double A = std::pow(10, dB / 40), w = 2 * std::numbers::pi * f / kRate, c = std::cos(w), a = std::sin(w) / (2 * q);
    return make(1 + a * A, -2 * c, 1 - a * A, 1 + a / A, -2 * c, 1 - a / A);
}

Signal periodic(size_t n, const std::function<double(size_t)>& f)
{
    Signal out(n);
    for (size_t i = 0; i < n; ++i)
        f(i);
    for (size_t i = 0; i < n; ++i)
        out[i] = float(f(i));
    return out;
}

Signal filtered(const Signal& in, std::vector<Biquad> chain)
{
    return periodic(in.size(), [&](size_t i) {
        double x = in[i];
        for (auto& b : chain)
            x = b(x);
        return x;
    });
}

void addWrapped(Signal& out, const Signal& event, int64_t at, double gain)
{
    const int64_t n = int64_t(out.size());
    int64_t k = ((at % n) + n) % n;
    for (float v : event) {
        out[size_t(k)] += float(v * gain);
        if (++k == n)
            k = 0;
    }
}

void addWrapped(Stereo& out, const Signal& event, int64_t at, double gain, double pan)
{
    const double angle = (std::clamp(pan, -1.0, 1.0) + 1) * std::numbers::pi / 4;
    addWrapped(out.l, event, at, gain * std::cos(angle));
    addWrapped(out.r, event, at, gain * std::sin(angle));
}

namespace {

struct Comb {
    std::vector<double> buf;
    size_t i = 0;
    double store = 0, feedback = 0.8, damp = 0.2;
    double operator()(double x)
    {
        const double y = buf[i];
        store = y * (1 - damp) + store * damp;
        buf[i] = x + store * feedback;
        if (++i == buf.size())
            i = 0;
        return y;
    }
};

struct Allpass {
    std::vector<double> buf;
    size_t i = 0;
    double operator()(double x)
    {
        const double b = buf[i];
        const double y = -x + b;
        buf[i] = x + b * 0.5;
        if (++i == buf.size())
            i = 0;
        return y;
    }
};

} // namespace

Stereo reverb(const Stereo& dry, double roomSeconds, double damping, Rng& rng)
{
    const size_t n = dry.size();
    Stereo wet(n);
    for (int ch = 0; ch < 2; ++ch) {
        std::vector<Comb> combs;
        const double base[] = {0.0297, 0.0371, 0.0411, 0.0437, 0.0253, 0.0269};
        for (double b : base) {
            Comb c;
            const double len = b * (1 + 0.08 * rng.white()) + (ch ? 0.0011 : 0);
            c.buf.assign(size_t(len * kRate), 0.0);
            // Feedback for a decay of roomSeconds (to -60 dB).
            c.feedback = std::pow(10.0, -3 * len / roomSeconds);
            c.damp = damping;
            combs.push_back(std::move(c));
        }
        std::vector<Allpass> aps;
        for (double len : {0.005, 0.0017, 0.00053}) {
            Allpass a;
            a.buf.assign(size_t(len * kRate * (1 + 0.1 * ch)), 0.0);
            aps.push_back(std::move(a));
        }
        const Signal& in = ch ? dry.r : dry.l;
        const Signal& other = ch ? dry.l : dry.r;
        Signal out = periodic(n, [&](size_t i) {
            const double x = 0.5 * (in[i] + other[i]) * 0.2;
            double y = 0;
            for (auto& c : combs)
                y += c(x);
            for (auto& a : aps)
                y = a(y);
            return y;
        });
        (ch ? wet.r : wet.l) = std::move(out);
    }
    return wet;
}

double rms(const Signal& s)
{
    double sum = 0;
    for (float v : s)
        sum += double(v) * v;
    return std::sqrt(sum / std::max<size_t>(s.size(), 1));
}

double peak(const Stereo& s)
{
    double p = 0;
    for (size_t i = 0; i < s.size(); ++i)
        p = std::max({p, double(std::abs(s.l[i])), double(std::abs(s.r[i]))});
    return p;
}

void scale(Stereo& s, double gain)
{
    for (size_t i = 0; i < s.size(); ++i) {
        s.l[i] = float(s.l[i] * gain);
        s.r[i] = float(s.r[i] * gain);
    }
}

void mix(Stereo& into, const Stereo& from, double gain)
{
    for (size_t i = 0; i < into.size(); ++i) {
        into.l[i] += float(from.l[i] * gain);
        into.r[i] += float(from.r[i] * gain);
    }
}

} // namespace loops
