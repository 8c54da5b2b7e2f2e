#include "lofiaudio/LofiAudio.h"

#include "lofiaudio/LofiLayers.h"

#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

LofiMixer::LofiMixer() : mixBuf_(size_t(kBusFrames), 0.0f), sendBuf_(size_t(kBusFrames), 0.0f) {}

void LofiMixer::mix(std::span<SynthLayer* const> layers, float* left, float* right, int n)
{
    for (int u = 0; u < n;) {
        const int c = std::min(kChunkFrames, n - u);
        std::fill_n(mixBuf_.data(), c, 0.0f);
        std::fill_n(sendBuf_.data(), c, 0.0f);
        for (SynthLayer* layer : layers)
            if (!layer->finished.load(std::memory_order_relaxed))
                layer->render(mixBuf_.data(), sendBuf_.data(), c);
        std::copy_n(mixBuf_.data(), c, left + u);
        if (right != left)
            std::copy_n(mixBuf_.data(), c, right + u);
        reverb_.run(sendBuf_.data(), left + u, right + u, c);
        u += c;
    }
}

namespace {

constexpr int64_t kMeasureFrom = 72000; // the first 1.5 s are the fade-in

// Renders `blocks` blocks of 512 frames of one layer through a fresh mixer and hands each
// block to consume(blockStart, left, right).
template <typename Consume>
void renderBlocks(SynthLayer& layer, int64_t blocks, Consume&& consume)
{
    constexpr int n = LofiAudio::kOfflineBlock;
    LofiMixer mixer;
    std::array<float, n> left{};
    std::array<float, n> right{};
    SynthLayer* const list[] = {&layer};
    for (int64_t b = 0; b < blocks; ++b) {
        mixer.mix(list, left.data(), right.data(), n);
        consume(b * n, left.data(), right.data());
    }
}

void putU32(uint8_t* at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(v >> (8 * i));
}

void putU16(uint8_t* at, uint16_t v)
{
    at[0] = uint8_t(v);
    at[1] = uint8_t(v >> 8);
}

} // namespace

std::optional<int64_t> LofiAudio::offlineBlocks(float seconds, QString* why)
{
    // A data chunk of D bytes needs 36 + D to fit in 32 bits; every block is 2048 bytes.
    constexpr int64_t bytesPerBlock = 4 * int64_t(kOfflineBlock);
    constexpr int64_t maxBlocks = (int64_t(std::numeric_limits<uint32_t>::max()) - 36) / bytesPerBlock;
    if (!std::isfinite(seconds) || seconds < 0) {
        if (why)
            *why = QStringLiteral("the seconds must be a finite number, not negative");
        return std::nullopt;
    }
    const float frames = seconds * float(kRate);
    if (!(frames <= float(maxBlocks * kOfflineBlock))) {
        if (why)
            *why = QStringLiteral("%1 seconds do not fit in a WAV file (at most %2)")
                       .arg(double(seconds))
                       .arg(double(maxBlocks * kOfflineBlock / kRate));
        return std::nullopt;
    }
    const auto total = int64_t(frames);
    return (total + kOfflineBlock - 1) / kOfflineBlock;
}

int16_t LofiAudio::sample16(float x)
{
    if (std::isnan(x))
        return 0;
    if (x >= 1.0f)
        return 32767;
    return int16_t(std::max(x, -1.0f) * 32767.0f);
}

std::array<uint8_t, 44> LofiAudio::wavHeader(uint32_t dataBytes)
{
    std::array<uint8_t, 44> h{};
    std::copy_n("RIFF", 4, h.begin());
    putU32(&h[4], 36 + dataBytes);
    std::copy_n("WAVEfmt ", 8, h.begin() + 8);
    putU32(&h[16], 16);     // format chunk size
    putU16(&h[20], 1);      // integer PCM
    putU16(&h[22], 2);      // channels
    putU32(&h[24], kRate);  // frames per second
    putU32(&h[28], kRate * 4);
    putU16(&h[32], 4);      // bytes per frame
    putU16(&h[34], 16);     // bits per sample
    std::copy_n("data", 4, h.begin() + 36);
    putU32(&h[40], dataBytes);
    return h;
}

LofiAudio::WavResult LofiAudio::wav(std::string_view name, float seconds, const LofiFlags& flags, const QString& path)
{
    auto layer = LofiLayers::make(name, "test", flags);
    if (!layer) {
        std::printf("no such layer\n");
        std::fflush(stdout);
        return WavResult::noSuchLayer;
    }
    QString why;
    const auto blocks = offlineBlocks(seconds, &why);
    if (!blocks) {
        std::printf("%s\n", why.toUtf8().constData());
        std::fflush(stdout);
        return WavResult::refusedSeconds;
    }
    layer->target.store(LofiLayers::level(name, 1.0f), std::memory_order_relaxed);

    // The samples go straight to a temporary file beside the destination, which replaces
    // it only once complete: a long render needs no memory for the whole file, and a
    // failed one leaves nothing half written.
    QSaveFile file(path);
    bool ok = file.open(QIODevice::WriteOnly);
    const auto dataBytes = uint32_t(*blocks * 4 * kOfflineBlock);
    const auto header = wavHeader(dataBytes);
    ok = ok && file.write(reinterpret_cast<const char*>(header.data()), qint64(header.size())) == qint64(header.size());

    constexpr int blocksPerWrite = 64;
    std::vector<uint8_t> out;
    out.reserve(size_t(blocksPerWrite * kOfflineBlock * 4));
    const auto flush = [&] {
        ok = ok && file.write(reinterpret_cast<const char*>(out.data()), qint64(out.size())) == qint64(out.size());
        out.clear();
    };
    if (ok) {
        renderBlocks(*layer, *blocks, [&](int64_t, const float* left, const float* right) {
            for (int i = 0; i < kOfflineBlock; ++i)
                for (const int16_t s : {sample16(left[i]), sample16(right[i])}) {
                    out.push_back(uint8_t(uint16_t(s)));
                    out.push_back(uint8_t(uint16_t(s) >> 8));
                }
            if (out.size() >= out.capacity())
                flush();
        });
        flush();
    }
    if (!ok || !file.commit()) {
        std::printf("could not write %s: %s\n", path.toUtf8().constData(), file.errorString().toUtf8().constData());
        std::fflush(stdout);
        return WavResult::writeFailed;
    }
    return WavResult::written;
}

LofiAudio::Levels LofiAudio::measure(std::string_view name, float seconds, const LofiFlags& flags)
{
    auto layer = LofiLayers::make(name, "test", flags);
    if (!layer)
        return {-120.0f, -120.0f};
    layer->target.store(1.0f, std::memory_order_relaxed);

    double sum = 0;
    float peak = 0;
    int64_t count = 0;
    // A duration no render can cover measures nothing.
    renderBlocks(*layer, offlineBlocks(seconds).value_or(0), [&](int64_t b, const float* left, const float*) {
        if (b < kMeasureFrom)
            return;
        for (int i = 0; i < kOfflineBlock; ++i) {
            const float x = left[i];
            sum += double(x * x);
            peak = std::max(peak, std::fabs(x));
        }
        count += kOfflineBlock;
    });
    const double rms = std::sqrt(sum / double(std::max<int64_t>(count, 1)));
    const float rmsLevel = rms <= 1e-9 ? -180.0f : float(20.0 * std::log10(rms));
    const float peakLevel = 20.0f * std::log10(std::max(peak, 1e-9f));
    return {rmsLevel, peakLevel};
}
