#include "platform/audio/AudioFile.h"

#include "platform/audio/AudioCodecs.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

namespace {

bool fail(QString* error, const QString& message)
{
    if (error)
        *error = message;
    return false;
}

} // namespace

namespace AudioFile {

struct Reader::State {
    std::unique_ptr<AudioCodecs::Decoder> decoder;
};

Reader::Reader() = default;
Reader::~Reader() = default;

bool Reader::open(const QString& path, QString* error)
{
    state_.reset();
    rate_ = channels_ = 0;
    expectedFrames_ = 0;
    if (!QFileInfo(path).isFile())
        return fail(error, QStringLiteral("no such file: %1").arg(path));
    const AudioCodecs::Api* codecs = AudioCodecs::api(error);
    if (!codecs)
        return false;
    auto decoder = codecs->openDecoder(path, error);
    if (!decoder)
        return false;
    rate_ = decoder->rate;
    channels_ = decoder->channels;
    expectedFrames_ = decoder->expectedFrames;
    path_ = path;
    state_ = std::make_unique<State>();
    state_->decoder = std::move(decoder);
    return true;
}

int Reader::read(std::vector<std::vector<float>>& out, QString* error)
{
    if (!state_)
        return fail(error, QStringLiteral("%1: not open").arg(path_)) ? 0 : -1;
    const int got = state_->decoder->read(out, error);
    if (got < 0)
        state_.reset(); // closed after an error
    return got;
}

int64_t trimmedLength(int64_t decoded, int64_t expected)
{
    // Only a padding-sized excess is cut.
    if (expected > 0 && expected < decoded && decoded - expected <= kPaddingLimit)
        return expected;
    return decoded;
}

std::shared_ptr<AudioPCMBuffer> decode(const QString& path, QString* error, const std::atomic<bool>* cancel)
{
    Reader reader;
    if (!reader.open(path, error))
        return nullptr;
    const int outChannels = reader.channels();
    std::vector<std::vector<float>> samples(static_cast<size_t>(outChannels));
    while (true) {
        if (cancel && cancel->load(std::memory_order_relaxed)) {
            fail(error, QStringLiteral("%1: cancelled").arg(path));
            return nullptr;
        }
        const int got = reader.read(samples, error);
        if (got < 0)
            return nullptr;
        if (got == 0)
            break;
    }
    const int64_t frames = trimmedLength(int64_t(samples[0].size()), reader.expectedFrames());
    if (frames <= 0) {
        fail(error, QStringLiteral("%1: no audio in the file").arg(path));
        return nullptr;
    }
    auto buffer = std::make_shared<AudioPCMBuffer>(AudioFormat{double(reader.rate()), outChannels}, frames);
    for (int c = 0; c < outChannels; ++c)
        std::copy(samples[size_t(c)].begin(), samples[size_t(c)].begin() + frames, buffer->channel(c));
    return buffer;
}

int64_t convertedLength(int64_t frames, int inRate, int outRate)
{
    if (inRate == outRate)
        return frames;
    return std::max<int64_t>(1, std::llround(double(frames) * outRate / inRate));
}

int64_t loopContext(int inRate, int outRate, int64_t frames)
{
    if (inRate == outRate || inRate <= 0 || outRate <= 0)
        return 0;
    // A multiple of the input frames that map onto a whole number of output frames, so the
    // cut lands exactly on an output frame.
    const int64_t unit = inRate / std::gcd(int64_t(inRate), int64_t(outRate));
    const int64_t pad = ((2048 + unit - 1) / unit) * unit;
    return pad > frames ? 0 : pad; // a loop shorter than its context is converted plainly
}

struct RateConverter::State {
    std::unique_ptr<AudioCodecs::Resampler> resampler;
};

RateConverter::RateConverter() = default;
RateConverter::~RateConverter() = default;

bool RateConverter::open(int channels, int inRate, int outRate, QString* error)
{
    state_.reset();
    const AudioCodecs::Api* codecs = AudioCodecs::api(error);
    if (!codecs)
        return false;
    auto resampler = codecs->openResampler(channels, inRate, outRate, error);
    if (!resampler)
        return false;
    channels_ = channels;
    state_ = std::make_unique<State>();
    state_->resampler = std::move(resampler);
    return true;
}

bool RateConverter::push(const float* const* in, int frames, std::vector<std::vector<float>>& out, QString* error)
{
    if (!state_)
        return fail(error, QStringLiteral("the rate conversion is not set up"));
    return state_->resampler->push(in, frames, out, error);
}

std::shared_ptr<AudioPCMBuffer> convert(const AudioPCMBuffer& input, const AudioFormat& format, bool loop,
                                        QString* error, const std::atomic<bool>* cancel)
{
    if (input.storage() != AudioPCMBuffer::Storage::float32) {
        fail(error, QStringLiteral("only float samples are converted"));
        return nullptr;
    }
    const int inRate = int(std::lround(input.format().sampleRate));
    const int outRate = int(std::lround(format.sampleRate));
    const int inChannels = input.format().channels;
    const int64_t n = input.frameLength();
    if (n <= 0 || inRate <= 0 || outRate <= 0 || format.channels < 1 || format.channels > kMaxAudioChannels) {
        fail(error, QStringLiteral("nothing to convert"));
        return nullptr;
    }
    const int64_t outFrames = convertedLength(n, inRate, outRate);
    auto output = std::make_shared<AudioPCMBuffer>(format, outFrames);

    if (inRate == outRate) {
        for (int c = 0; c < format.channels; ++c) {
            if (c < inChannels)
                std::copy(input.channel(c), input.channel(c) + n, output->channel(c));
            else
                std::copy(input.channel(0), input.channel(0) + n, output->channel(c));
        }
        if (format.channels == 1 && inChannels == 2)
            for (int64_t i = 0; i < n; ++i)
                output->channel(0)[i] = 0.5f * (input.channel(0)[i] + input.channel(1)[i]);
        return output;
    }

    const int64_t pad = loop ? loopContext(inRate, outRate, n) : 0;

    // The same rate conversion for every channel; channel mapping happens afterwards.
    RateConverter rate;
    if (!rate.open(inChannels, inRate, outRate, error))
        return nullptr;

    std::vector<std::vector<float>> converted(static_cast<size_t>(inChannels));
    std::vector<std::vector<float>> padded(static_cast<size_t>(inChannels));
    std::vector<const float*> in(static_cast<size_t>(inChannels));
    for (int c = 0; c < inChannels; ++c) {
        auto& p = padded[size_t(c)];
        const float* src = input.channel(c);
        p.reserve(size_t(n + 2 * pad));
        p.insert(p.end(), src + n - pad, src + n);
        p.insert(p.end(), src, src + n);
        p.insert(p.end(), src, src + pad);
        in[size_t(c)] = p.data();
    }
    const int64_t total = n + 2 * pad;
    // In pieces, so one call never needs a huge output area.
    constexpr int64_t piece = 1 << 16;
    for (int64_t at = 0; at < total; at += piece) {
        if (cancel && cancel->load(std::memory_order_relaxed)) {
            fail(error, QStringLiteral("cancelled"));
            return nullptr;
        }
        const int count = int(std::min(piece, total - at));
        std::vector<const float*> part(static_cast<size_t>(inChannels));
        for (int c = 0; c < inChannels; ++c)
            part[size_t(c)] = in[size_t(c)] + at;
        if (!rate.push(part.data(), count, converted, error))
            return nullptr;
    }
    if (!rate.push(nullptr, 0, converted, error)) // flush
        return nullptr;

    const int64_t skip = pad * outRate / inRate;
    for (int c = 0; c < format.channels; ++c) {
        const auto& src = converted[size_t(std::min(c, inChannels - 1))];
        for (int64_t i = 0; i < outFrames; ++i) {
            const int64_t k = skip + i;
            output->channel(c)[i] = k < int64_t(src.size()) ? src[size_t(k)] : 0.0f;
        }
    }
    if (format.channels == 1 && inChannels == 2) {
        const auto& l = converted[0];
        const auto& r = converted[1];
        for (int64_t i = 0; i < outFrames; ++i) {
            const int64_t k = skip + i;
            output->channel(0)[i] = k < int64_t(l.size()) ? 0.5f * (l[size_t(k)] + r[size_t(k)]) : 0.0f;
        }
    }
    return output;
}

std::shared_ptr<const AudioPCMBuffer> readLoop(const QString& path, const AudioFormat& format, QString* error,
                                               AudioPCMBuffer::Storage storage, const std::atomic<bool>* cancel)
{
    auto decoded = decode(path, error, cancel);
    if (!decoded)
        return nullptr;
    auto converted = convert(*decoded, format, true, error, cancel);
    if (!converted || storage == AudioPCMBuffer::Storage::float32)
        return converted;
    decoded.reset();
    return AudioPCMBuffer::toInt16(*converted);
}

} // namespace AudioFile
