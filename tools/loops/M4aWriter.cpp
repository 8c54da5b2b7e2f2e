#include "M4aWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
}

namespace loops {
namespace {

constexpr int64_t kPreroll = 8192;

std::string avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

} // namespace

bool writeM4a(const std::string& path, const Stereo& audio, const AacSettings& settings, std::string* error)
{
    auto fail = [&](const std::string& what, int code) {
        if (error)
            *error = what + ": " + avError(code);
        return false;
    };
    AVFormatContext* out = nullptr;
    int rc = avformat_alloc_output_context2(&out, nullptr, "ipod", path.c_str());
    if (rc < 0 || !out)
        return fail("output", rc);
    out->flags |= AVFMT_FLAG_BITEXACT;
    const AVCodec* codec = avcodec_find_encoder_by_name("aac");
    AVCodecContext* enc = codec ? avcodec_alloc_context3(codec) : nullptr;
    AVStream* stream = avformat_new_stream(out, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    bool ok = false;
    do {
        if (!enc || !stream || !packet || !frame) {
            fail("setup", AVERROR(ENOMEM));
            break;
        }
        enc->sample_rate = int(kRate);
        enc->sample_fmt = AV_SAMPLE_FMT_FLTP;
        av_channel_layout_default(&enc->ch_layout, 2);
        enc->bit_rate = settings.bitRate;
        enc->cutoff = settings.cutoffHz;
        enc->time_base = AVRational{1, int(kRate)};
        enc->flags |= AV_CODEC_FLAG_BITEXACT | AV_CODEC_FLAG_GLOBAL_HEADER;
        // Rain and wind are noise: code their waveform rather than substituting noise,
        // so the drops keep their edges and both ends of the loop decode alike.
        AVDictionary* options = nullptr;
        av_dict_set(&options, "aac_pns", "0", 0);
        if (settings.coder)
            av_dict_set(&options, "aac_coder", settings.coder, 0);
        av_dict_set(&options, "aac_is", settings.intensityStereo ? "1" : "0", 0);
        av_dict_set(&options, "aac_tns", settings.tns ? "1" : "0", 0);
        rc = avcodec_open2(enc, codec, &options);
        av_dict_free(&options);
        if (rc < 0) {
            fail("encoder", rc);
            break;
        }
        avcodec_parameters_from_context(stream->codecpar, enc);
        // The encoder starts from silence, and its first frames carry that jump as noise.
        // Feed it the end of the loop first, at negative times: the muxer's edit list
        // then starts at time 0, so decoders skip these frames like the priming itself.
        const int64_t preroll = std::min<int64_t>(kPreroll, int64_t(audio.size()));
        stream->time_base = enc->time_base;
        if ((rc = avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE)) < 0) {
            fail("open " + path, rc);
            break;
        }
        if ((rc = avformat_write_header(out, nullptr)) < 0) {
            fail("header", rc);
            break;
        }
        auto drain = [&]() -> bool {
            while (true) {
                const int r = avcodec_receive_packet(enc, packet);
                if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                    return true;
                if (r < 0)
                    return fail("encode", r);
                av_packet_rescale_ts(packet, enc->time_base, stream->time_base);
                packet->stream_index = stream->index;
                if (av_interleaved_write_frame(out, packet) < 0)
                    return fail("write", AVERROR(EIO));
            }
        };
        const int64_t length = int64_t(audio.size());
        const int64_t n = length + preroll;
        // Frame k of the stream fed to the encoder: the preroll, then the loop.
        auto source = [&](const Signal& ch, int64_t k) { return ch[size_t(k < preroll ? length - preroll + k : k - preroll)]; };
        const int size = enc->frame_size;
        bool good = true;
        for (int64_t at = 0; at < n && good; at += size) {
            const int count = int(std::min<int64_t>(size, n - at));
            av_frame_unref(frame);
            frame->nb_samples = count;
            frame->format = enc->sample_fmt;
            av_channel_layout_copy(&frame->ch_layout, &enc->ch_layout);
            frame->sample_rate = enc->sample_rate;
            if (av_frame_get_buffer(frame, 0) < 0) {
                good = fail("frame", AVERROR(ENOMEM));
                break;
            }
            auto* left = reinterpret_cast<float*>(frame->data[0]);
            auto* right = reinterpret_cast<float*>(frame->data[1]);
            for (int i = 0; i < count; ++i) {
                left[i] = source(audio.l, at + i);
                right[i] = source(audio.r, at + i);
            }
            frame->pts = at - preroll;
            if ((rc = avcodec_send_frame(enc, frame)) < 0)
                good = fail("encode", rc);
            else
                good = drain();
        }
        if (!good)
            break;
        avcodec_send_frame(enc, nullptr);
        if (!drain())
            break;
        if ((rc = av_write_trailer(out)) < 0) {
            fail("trailer", rc);
            break;
        }
        ok = true;
    } while (false);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&enc);
    if (out->pb)
        avio_closep(&out->pb);
    avformat_free_context(out);
    return ok;
}

} // namespace loops
