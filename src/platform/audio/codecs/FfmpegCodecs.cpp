// Decoding and rate conversion with FFmpeg (libavformat, libavcodec, libswresample): the
// module AudioFile loads at its first sound file.
#include "platform/audio/AudioCodecs.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <QFile>
#include <algorithm>

namespace {

QString avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

template <typename T>
std::unique_ptr<T> fail(QString* error, const QString& message)
{
    if (error)
        *error = message;
    return nullptr;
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

class FfmpegDecoder final : public AudioCodecs::Decoder {
public:
    int read(std::vector<std::vector<float>>& out, QString* error) override;

    QString path;
    std::unique_ptr<AVFormatContext, FormatCloser> format;
    std::unique_ptr<AVCodecContext, CodecFreer> decoder;
    std::unique_ptr<SwrContext, SwrFreer> swr;
    std::unique_ptr<AVPacket, PacketFreer> packet;
    std::unique_ptr<AVFrame, FrameFreer> frame;
    std::vector<uint8_t*> dst;
    int streamIndex = -1;
    bool flushed = false; // the end of the file was sent to the decoder
};

std::unique_ptr<AudioCodecs::Decoder> openDecoder(const QString& path, QString* error)
{
    using D = AudioCodecs::Decoder;
    auto state = std::make_unique<FfmpegDecoder>();
    AVFormatContext* rawFormat = nullptr;
    const QByteArray encoded = QFile::encodeName(path);
    int rc = avformat_open_input(&rawFormat, encoded.constData(), nullptr, nullptr);
    if (rc < 0)
        return fail<D>(error, QStringLiteral("%1: %2").arg(path, avError(rc)));
    state->format.reset(rawFormat);
    if ((rc = avformat_find_stream_info(state->format.get(), nullptr)) < 0)
        return fail<D>(error, QStringLiteral("%1: %2").arg(path, avError(rc)));
    const AVCodec* codec = nullptr;
    state->streamIndex = av_find_best_stream(state->format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (state->streamIndex < 0 || !codec)
        return fail<D>(error, QStringLiteral("%1: no audio in the file").arg(path));
    AVStream* stream = state->format->streams[state->streamIndex];
    state->decoder.reset(avcodec_alloc_context3(codec));
    if (!state->decoder || avcodec_parameters_to_context(state->decoder.get(), stream->codecpar) < 0
        || (rc = avcodec_open2(state->decoder.get(), codec, nullptr)) < 0)
        return fail<D>(error, QStringLiteral("%1: cannot open the decoder").arg(path));
    const int rate = state->decoder->sample_rate;
    const int inChannels = state->decoder->ch_layout.nb_channels;
    if (rate <= 0 || inChannels <= 0)
        return fail<D>(error, QStringLiteral("%1: no usable audio format").arg(path));
    const int outChannels = std::min(inChannels, 2);

    // Only for the sample format and the channel count; the rate stays.
    SwrContext* rawSwr = nullptr;
    AVChannelLayout outLayout = layoutFor(outChannels);
    rc = swr_alloc_set_opts2(&rawSwr, &outLayout, AV_SAMPLE_FMT_FLTP, rate, &state->decoder->ch_layout,
                             state->decoder->sample_fmt, rate, 0, nullptr);
    state->swr.reset(rawSwr);
    if (rc < 0 || swr_init(state->swr.get()) < 0)
        return fail<D>(error, QStringLiteral("%1: cannot convert its samples").arg(path));
    state->packet.reset(av_packet_alloc());
    state->frame.reset(av_frame_alloc());
    if (!state->packet || !state->frame)
        return fail<D>(error, QStringLiteral("%1: out of memory").arg(path));
    state->dst.resize(size_t(outChannels));

    // The encoder's padding at the end: the stream's recorded duration (the edit list's)
    // says where the real audio stops.
    if (stream->duration > 0 && stream->time_base.num > 0)
        state->expectedFrames
            = std::max<int64_t>(0, av_rescale_q(stream->duration, stream->time_base, AVRational{1, rate}));
    state->rate = rate;
    state->channels = outChannels;
    state->path = path;
    return state;
}

int FfmpegDecoder::read(std::vector<std::vector<float>>& out, QString* error)
{
    auto failed = [&](const QString& message) {
        if (error)
            *error = message;
        return -1;
    };
    if (out.size() != size_t(channels))
        out.resize(size_t(channels));
    while (true) {
        const int r = avcodec_receive_frame(decoder.get(), frame.get());
        if (r == 0) {
            // libavcodec has already cut the encoder delay (the skip samples the demuxer
            // read from the edit list or the iTunSMPB tag).
            const int room = swr_get_out_samples(swr.get(), frame->nb_samples);
            const size_t start = out[0].size();
            for (int c = 0; c < channels; ++c) {
                out[size_t(c)].resize(start + size_t(std::max(room, 0)));
                dst[size_t(c)] = reinterpret_cast<uint8_t*>(out[size_t(c)].data() + start);
            }
            const int got = swr_convert(swr.get(), dst.data(), room,
                                        const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
            av_frame_unref(frame.get());
            if (got < 0) {
                for (auto& channel : out)
                    channel.resize(start);
                return failed(QStringLiteral("%1: %2").arg(path, avError(got)));
            }
            for (int c = 0; c < channels; ++c)
                out[size_t(c)].resize(start + size_t(got));
            if (got == 0)
                continue;
            return got;
        }
        if (r == AVERROR_EOF)
            return 0;
        if (r != AVERROR(EAGAIN))
            return failed(QStringLiteral("%1: %2").arg(path, avError(r)));
        if (flushed)
            return 0;
        if (av_read_frame(format.get(), packet.get()) < 0) {
            avcodec_send_packet(decoder.get(), nullptr);
            flushed = true;
            continue;
        }
        if (packet->stream_index == streamIndex) {
            const int rc = avcodec_send_packet(decoder.get(), packet.get());
            if (rc < 0 && rc != AVERROR(EAGAIN) && rc != AVERROR_INVALIDDATA) {
                av_packet_unref(packet.get());
                return failed(QStringLiteral("%1: %2").arg(path, avError(rc)));
            }
        }
        av_packet_unref(packet.get());
    }
}

class FfmpegResampler final : public AudioCodecs::Resampler {
public:
    bool push(const float* const* in, int frames, std::vector<std::vector<float>>& out, QString* error) override;

    std::unique_ptr<SwrContext, SwrFreer> swr;
    int channels = 0;
};

std::unique_ptr<AudioCodecs::Resampler> openResampler(int channels, int inRate, int outRate, QString* error)
{
    SwrContext* raw = nullptr;
    AVChannelLayout layout = layoutFor(channels);
    int rc = swr_alloc_set_opts2(&raw, &layout, AV_SAMPLE_FMT_FLTP, outRate, &layout, AV_SAMPLE_FMT_FLTP, inRate,
                                 0, nullptr);
    auto state = std::make_unique<FfmpegResampler>();
    state->swr.reset(raw);
    if (rc >= 0) {
        av_opt_set_int(state->swr.get(), "filter_size", 64, 0);
        av_opt_set_double(state->swr.get(), "cutoff", 0.97, 0);
    }
    if (rc < 0 || swr_init(state->swr.get()) < 0)
        return fail<AudioCodecs::Resampler>(error, QStringLiteral("cannot set up the rate conversion"));
    state->channels = channels;
    return state;
}

// Runs float planar samples through libswresample; `frames` input frames per channel.
bool FfmpegResampler::push(const float* const* in, int frames, std::vector<std::vector<float>>& out, QString* error)
{
    auto failed = [&](int code) {
        if (error)
            *error = avError(code);
        return false;
    };
    if (out.size() != size_t(channels))
        out.resize(size_t(channels));
    const int room = swr_get_out_samples(swr.get(), frames);
    if (room < 0)
        return failed(room);
    std::vector<uint8_t*> dst(static_cast<size_t>(channels));
    const size_t start = out[0].size();
    for (int c = 0; c < channels; ++c) {
        out[size_t(c)].resize(start + size_t(room));
        dst[size_t(c)] = reinterpret_cast<uint8_t*>(out[size_t(c)].data() + start);
    }
    const int got = swr_convert(swr.get(), dst.data(), room, (const uint8_t**)in, frames);
    if (got < 0)
        return failed(got);
    for (int c = 0; c < channels; ++c)
        out[size_t(c)].resize(start + size_t(got));
    return true;
}

const AudioCodecs::Api api = { AudioCodecs::kApiVersion, openDecoder, openResampler };

} // namespace

extern "C" __attribute__((visibility("default"))) const AudioCodecs::Api* velmoraAudioCodecs()
{
    return &api;
}
