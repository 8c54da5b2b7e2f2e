#include "platform/audio/AudioFile.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

namespace {

QString avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

bool fail(QString* error, const QString& message)
{
    if (error)
        *error = message;
    return false;
}

struct FormatCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecFreer {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFreer {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFreer {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwrFreer {
    void operator()(SwrContext* s) const { swr_free(&s); }
};

AVChannelLayout layoutFor(int channels)
{
    AVChannelLayout layout;
    av_channel_layout_default(&layout, channels);
    return layout;
}

// Runs float planar samples through libswresample; `frames` input frames per channel.
bool resample(SwrContext* swr, const float* const* in, int frames, int outChannels,
              std::vector<std::vector<float>>& out, QString* error)
{
    const int room = swr_get_out_samples(swr, frames);
    if (room < 0)
        return fail(error, avError(room));
    std::vector<uint8_t*> dst(static_cast<size_t>(outChannels));
    const size_t start = out[0].size();
    for (int c = 0; c < outChannels; ++c) {
        out[size_t(c)].resize(start + size_t(room));
        dst[size_t(c)] = reinterpret_cast<uint8_t*>(out[size_t(c)].data() + start);
    }
    const int got = swr_convert(swr, dst.data(), room, (const uint8_t**)in,
                                frames);
    if (got < 0)
        return fail(error, avError(got));
    for (int c = 0; c < outChannels; ++c)
        out[size_t(c)].resize(start + size_t(got));
    return true;
}

} // namespace

namespace AudioFile {

struct Reader::State {
    std::unique_ptr<AVFormatContext, FormatCloser> format;
    std::unique_ptr<AVCodecContext, CodecFreer> decoder;
    std::unique_ptr<SwrContext, SwrFreer> swr;
    std::unique_ptr<AVPacket, PacketFreer> packet;
    std::unique_ptr<AVFrame, FrameFreer> frame;
    std::vector<uint8_t*> dst;
    int streamIndex = -1;
    bool flushed = false; // the end of the file was sent to the decoder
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
    auto state = std::make_unique<State>();
    AVFormatContext* rawFormat = nullptr;
    const QByteArray encoded = QFile::encodeName(path);
    int rc = avformat_open_input(&rawFormat, encoded.constData(), nullptr, nullptr);
    if (rc < 0)
        return fail(error, QStringLiteral("%1: %2").arg(path, avError(rc)));
    state->format.reset(rawFormat);
    if ((rc = avformat_find_stream_info(state->format.get(), nullptr)) < 0)
        return fail(error, QStringLiteral("%1: %2").arg(path, avError(rc)));
    const AVCodec* codec = nullptr;
    state->streamIndex = av_find_best_stream(state->format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (state->streamIndex < 0 || !codec)
        return fail(error, QStringLiteral("%1: no audio in the file").arg(path));
    AVStream* stream = state->format->streams[state->streamIndex];
    state->decoder.reset(avcodec_alloc_context3(codec));
    if (!state->decoder || avcodec_parameters_to_context(state->decoder.get(), stream->codecpar) < 0
        || (rc = avcodec_open2(state->decoder.get(), codec, nullptr)) < 0)
        return fail(error, QStringLiteral("%1: cannot open the decoder").arg(path));
    const int rate = state->decoder->sample_rate;
    const int inChannels = state->decoder->ch_layout.nb_channels;
    if (rate <= 0 || inChannels <= 0)
        return fail(error, QStringLiteral("%1: no usable audio format").arg(path));
    const int outChannels = std::min(inChannels, 2);

    // Only for the sample format and the channel count; the rate stays.
    SwrContext* rawSwr = nullptr;
    AVChannelLayout outLayout = layoutFor(outChannels);
    rc = swr_alloc_set_opts2(&rawSwr, &outLayout, AV_SAMPLE_FMT_FLTP, rate, &state->decoder->ch_layout,
                             state->decoder->sample_fmt, rate, 0, nullptr);
    state->swr.reset(rawSwr);
    if (rc < 0 || swr_init(state->swr.get()) < 0)
        return fail(error, QStringLiteral("%1: cannot convert its samples").arg(path));
    state->packet.reset(av_packet_alloc());
    state->frame.reset(av_frame_alloc());
    if (!state->packet || !state->frame)
        return fail(error, QStringLiteral("%1: out of memory").arg(path));
    state->dst.resize(size_t(outChannels));

    // The encoder's padding at the end: the stream's recorded duration (the edit list's)
    // says where the real audio stops.
    if (stream->duration > 0 && stream->time_base.num > 0)
        expectedFrames_ = std::max<int64_t>(0, av_rescale_q(stream->duration, stream->time_base, AVRational{1, rate}));
    rate_ = rate;
    channels_ = outChannels;
    path_ = path;
    state_ = std::move(state);
    return true;
}

int Reader::read(std::vector<std::vector<float>>& out, QString* error)
{
    if (!state_)
        return fail(error, QStringLiteral("%1: not open").arg(path_)) ? 0 : -1;
    State& s = *state_;
    if (out.size() != size_t(channels_))
        out.resize(size_t(channels_));
    while (true) {
        const int r = avcodec_receive_frame(s.decoder.get(), s.frame.get());
        if (r == 0) {
            // libavcodec has already cut the encoder delay (the skip samples the demuxer
            // read from the edit list or the iTunSMPB tag).
            const int room = swr_get_out_samples(s.swr.get(), s.frame->nb_samples);
            const size_t start = out[0].size();
            for (int c = 0; c < channels_; ++c) {
                out[size_t(c)].resize(start + size_t(std::max(room, 0)));
                s.dst[size_t(c)] = reinterpret_cast<uint8_t*>(out[size_t(c)].data() + start);
            }
            const int got = swr_convert(s.swr.get(), s.dst.data(), room,
                                        const_cast<const uint8_t**>(s.frame->extended_data), s.frame->nb_samples);
            av_frame_unref(s.frame.get());
            if (got < 0) {
                for (auto& channel : out)
                    channel.resize(start);
                fail(error, QStringLiteral("%1: %2").arg(path_, avError(got)));
                state_.reset();
                return -1;
            }
            for (int c = 0; c < channels_; ++c)
                out[size_t(c)].resize(start + size_t(got));
            if (got == 0)
                continue;
            return got;
        }
        if (r == AVERROR_EOF)
            return 0;
        if (r != AVERROR(EAGAIN)) {
            fail(error, QStringLiteral("%1: %2").arg(path_, avError(r)));
            state_.reset();
            return -1;
        }
        if (s.flushed)
            return 0;
        if (av_read_frame(s.format.get(), s.packet.get()) < 0) {
            avcodec_send_packet(s.decoder.get(), nullptr);
            s.flushed = true;
            continue;
        }
        if (s.packet->stream_index == s.streamIndex) {
            const int rc = avcodec_send_packet(s.decoder.get(), s.packet.get());
            if (rc < 0 && rc != AVERROR(EAGAIN) && rc != AVERROR_INVALIDDATA) {
                av_packet_unref(s.packet.get());
                fail(error, QStringLiteral("%1: %2").arg(path_, avError(rc)));
                state_.reset();
                return -1;
            }
        }
        av_packet_unref(s.packet.get());
    }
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
    std::unique_ptr<SwrContext, SwrFreer> swr;
};

RateConverter::RateConverter() = default;
RateConverter::~RateConverter() = default;

bool RateConverter::open(int channels, int inRate, int outRate, QString* error)
{
    state_.reset();
    SwrContext* raw = nullptr;
    AVChannelLayout layout = layoutFor(channels);
    int rc = swr_alloc_set_opts2(&raw, &layout, AV_SAMPLE_FMT_FLTP, outRate, &layout, AV_SAMPLE_FMT_FLTP, inRate,
                                 0, nullptr);
    auto state = std::make_unique<State>();
    state->swr.reset(raw);
    if (rc >= 0) {
        av_opt_set_int(state->swr.get(), "filter_size", 64, 0);
        av_opt_set_double(state->swr.get(), "cutoff", 0.97, 0);
    }
    if (rc < 0 || swr_init(state->swr.get()) < 0)
        return fail(error, QStringLiteral("cannot set up the rate conversion"));
    channels_ = channels;
    state_ = std::move(state);
    return true;
}

bool RateConverter::push(const float* const* in, int frames, std::vector<std::vector<float>>& out, QString* error)
{
    if (!state_)
        return fail(error, QStringLiteral("the rate conversion is not set up"));
    if (out.size() != size_t(channels_))
        out.resize(size_t(channels_));
    return resample(state_->swr.get(), in, frames, channels_, out, error);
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
