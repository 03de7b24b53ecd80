// record_media.h: reading recordings back for the tests: a video file
// through libavformat (streams, frames, durations, decoded pictures as
// 0x00RRGGBB), PNG frames through libpng and WAV files byte by byte.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "file_bytes.h"

// Pass a fresh one to decode_video_file, which increments the counts and appends to the vectors
// without clearing them.
struct decoded_video {
    int streams = 0;
    int video_streams = 0;
    int audio_streams = 0;
    AVCodecID video_codec = AV_CODEC_ID_NONE;
    AVCodecID audio_codec = AV_CODEC_ID_NONE;
    int width = 0;
    int height = 0;
    AVRational frame_rate{0, 1};
    // Has an entry for every decoded video frame, while pictures has only the kept ones: with keep
    // {0, 10}, pictures[1] belongs to frame_times[10].
    std::vector<double> frame_times;             // seconds, in presentation order
    std::vector<std::vector<uint32_t>> pictures; // the frames wanted, 0x00RRGGBB
    int64_t audio_samples = 0;
    int audio_rate = 0;
    double audio_start = 0;  // seconds: the first audio sample a player plays
};

// Decodes every frame of the first video and audio streams; keeps the
// pictures of the frames whose index is in `keep` (all when keep_all).
inline int decode_video_file(const std::string& path, decoded_video* out, const std::vector<int>& keep,
                             bool keep_all = false)
{
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0)
        return 0;
    // From here on a failure only clears ok, so that control still reaches the shared cleanup at
    // the end.
    int ok = avformat_find_stream_info(fmt, nullptr) >= 0;
    int vi = -1, ai = -1;
    AVCodecContext* dec[2] = {nullptr, nullptr};
    out->streams = static_cast<int>(fmt->nb_streams);
    for (unsigned i = 0; ok && i < fmt->nb_streams; ++i) {
        const AVCodecParameters* par = fmt->streams[i]->codecpar;
        const int is_video = par->codec_type == AVMEDIA_TYPE_VIDEO;
        if (is_video)
            out->video_streams++;
        else if (par->codec_type == AVMEDIA_TYPE_AUDIO)
            out->audio_streams++;
        else
            continue;
        // Only the first stream of each kind gets a decoder; later ones are counted and skipped.
        int& index = is_video ? vi : ai;
        if (index >= 0)
            continue;
        index = static_cast<int>(i);
        const AVCodec* codec = avcodec_find_decoder(par->codec_id);
        AVCodecContext* c = codec ? avcodec_alloc_context3(codec) : nullptr;
        // As a player does: the decoder then takes a pre-skip off the times.
        if (c)
            c->pkt_timebase = fmt->streams[i]->time_base;
        // c is not in dec yet, so it has to be freed here on failure; a null c is fine for that
        // call.
        if (!c || avcodec_parameters_to_context(c, par) < 0 || avcodec_open2(c, codec, nullptr) < 0) {
            ok = 0;
            avcodec_free_context(&c);
            break;
        }
        dec[is_video ? 0 : 1] = c;
        if (is_video) {
            out->video_codec = par->codec_id;
            out->width = par->width;
            out->height = par->height;
            out->frame_rate = fmt->streams[i]->avg_frame_rate;
        } else {
            out->audio_codec = par->codec_id;
            out->audio_rate = par->sample_rate;
        }
    }
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* sws = nullptr;
    int video_index = 0;
    // Takes every frame the decoder has ready, until it asks for more input or reports its end.
    // One packet may give no frame or several.
    auto take = [&](int which) {
        AVCodecContext* c = dec[which];
        while (avcodec_receive_frame(c, frame) >= 0) {
            if (which == 1) {
                // A zero count marks the first audio frame. A pts of 960 in a 1/48000 time base
                // gives a start of 0.02 s.
                if (out->audio_samples == 0)
                    out->audio_start = frame->pts * av_q2d(fmt->streams[ai]->time_base);
                // nb_samples is per channel: a stereo frame of 1024 adds 1024, not 2048.
                out->audio_samples += frame->nb_samples;
                continue;
            }
            const AVStream* st = fmt->streams[vi];
            out->frame_times.push_back(frame->best_effort_timestamp * av_q2d(st->time_base));
            bool wanted = keep_all;
            // Pictures come out in frame order whatever the order of keep; a repeated index still
            // gives one picture, and one past the end gives none.
            for (int k : keep)
                wanted = wanted || k == video_index;
            if (wanted) {
                std::vector<uint32_t> rgb(static_cast<size_t>(frame->width) * frame->height);
                // Reuses the context while size and format stay the same. On a little-endian
                // machine the byte order B, G, R, unused reads as 0x00RRGGBB in a uint32_t.
                sws = sws_getCachedContext(sws, frame->width, frame->height,
                                           static_cast<AVPixelFormat>(frame->format), frame->width,
                                           frame->height, AV_PIX_FMT_BGR0, SWS_POINT, nullptr, nullptr,
                                           nullptr);
                const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
                // Limited-range BT.709 in, full-range RGB out, whatever the file declares: luma 16
                // becomes 0 and 235 becomes 255. 1 << 16 is 1.0 in 16.16 fixed point, so contrast
                // and saturation are unchanged.
                sws_setColorspaceDetails(sws, bt709, 0, bt709, 1, 0, 1 << 16, 1 << 16);
                uint8_t* dst[1] = {reinterpret_cast<uint8_t*>(rgb.data())};
                const int stride[1] = {frame->width * 4};
                sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, stride);
                out->pictures.push_back(std::move(rgb));
            }
            ++video_index;
        }
    };
    while (ok && av_read_frame(fmt, pkt) >= 0) {
        const int which = pkt->stream_index == vi ? 0 : pkt->stream_index == ai ? 1 : -1;
        // Draining after each packet leaves the decoder room to accept the next one.
        if (which >= 0 && avcodec_send_packet(dec[which], pkt) >= 0)
            take(which);
        av_packet_unref(pkt);
    }
    // A null packet starts the flush. Decoders hold frames back for reordering or delay, and
    // without this step the last ones would be missing from the times and counts.
    for (int which = 0; ok && which < 2; ++which) {
        if (dec[which]) {
            avcodec_send_packet(dec[which], nullptr);
            take(which);
        }
    }
    sws_freeContext(sws);
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&dec[0]);
    avcodec_free_context(&dec[1]);
    avformat_close_input(&fmt);
    // Also 1 for a file with neither video nor audio, so callers need to look at the stream
    // counts.
    return ok;
}

// A PNG read back as 0x00RRGGBB.
inline int read_png(const std::string& path, int* width, int* height, std::vector<uint32_t>* pixels)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return 0;
    image.format = PNG_FORMAT_BGRA;
    pixels->assign(static_cast<size_t>(image.width) * image.height, 0);
    // A row stride of 0 means tightly packed rows, matching the vector. On failure pixels is
    // already resized, but width and height are untouched.
    if (!png_image_finish_read(&image, nullptr, pixels->data(), 0, nullptr))
        return 0;
    *width = static_cast<int>(image.width);
    *height = static_cast<int>(image.height);
    // Drops alpha without blending: 0x80FF0000 becomes 0x00FF0000.
    for (uint32_t& p : *pixels)
        p &= 0x00FFFFFF;
    return 1;
}

// The samples of a 44-byte-header PCM WAV; empty when the header is not ours.
inline std::vector<int16_t> read_wav_samples(const std::string& path)
{
    const std::vector<uint8_t> b = file_bytes(path);
    std::vector<int16_t> samples;
    // The size test comes first so that the header reads stay in bounds. "data" sits at offset 36
    // only when a 16-byte fmt chunk directly follows the 12-byte RIFF header.
    if (b.size() < 44 || std::string(b.begin(), b.begin() + 4) != "RIFF" ||
        std::string(b.begin() + 36, b.begin() + 40) != "data")
        return samples;
    // Little-endian size. The top byte is cast before its shift because a promoted int could
    // overflow into the sign bit.
    const uint32_t bytes = b[40] | b[41] << 8 | b[42] << 16 | static_cast<uint32_t>(b[43]) << 24;
    // The size must match exactly, so a truncated file or one with trailing chunks gives an empty
    // result.
    if (bytes != b.size() - 44)
        return samples;
    // Channels stay interleaved as stored. Bytes FF FF make 65535, which the cast turns into -1;
    // an odd last byte is ignored.
    for (size_t i = 44; i + 1 < b.size(); i += 2)
        samples.push_back(static_cast<int16_t>(b[i] | b[i + 1] << 8));
    return samples;
}

// Largest per-channel difference of two 0x00RRGGBB pixels.
inline int channel_difference(uint32_t a, uint32_t b)
{
    int worst = 0;
    // Stops before the top byte, so that one never counts. For 0x00102030 and 0x00122C30 the
    // differences are 0, 12 and 2, and the result is 12.
    for (int shift = 0; shift < 24; shift += 8) {
        const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        worst = d < 0 ? (-d > worst ? -d : worst) : (d > worst ? d : worst);
    }
    return worst;
}
