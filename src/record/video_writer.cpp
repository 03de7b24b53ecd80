// video_writer.cpp: encodes the upscaled frames and the music with FFmpeg's
// libraries into a file written under a temporary name.
#include "video_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "job_pool.h"
#include "temp_output.h"
#include "yuv_upscale.h"

namespace {

struct codec_context_free {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
// FFmpeg's I/O over the descriptor the temporary file was created with:
// nothing opens the file by its name, which another user who can write to
// the folder could point elsewhere. Each context keeps its own position
// (pread and pwrite), so the muxer may read the file back through a second
// one while writing, as MP4's index move does.
struct descriptor_io {
    int fd;
    int64_t position;
};

#if LIBAVFORMAT_VERSION_MAJOR >= 61
using io_bytes = const uint8_t*;
#else
using io_bytes = uint8_t*;
#endif

int io_read(void* opaque, uint8_t* buffer, int size)
{
    descriptor_io* io = static_cast<descriptor_io*>(opaque);
    const ssize_t n = pread(io->fd, buffer, static_cast<size_t>(size), io->position);
    if (n < 0)
        return AVERROR(errno);
    if (n == 0)
        return AVERROR_EOF;
    io->position += n;
    return static_cast<int>(n);
}

int io_write(void* opaque, io_bytes buffer, int size)
{
    descriptor_io* io = static_cast<descriptor_io*>(opaque);
    for (int done = 0; done < size;) {
        const ssize_t n = pwrite(io->fd, buffer + done, static_cast<size_t>(size - done), io->position);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return AVERROR(errno);
        }
        done += static_cast<int>(n);
        io->position += n;
    }
    return size;
}

int64_t io_seek(void* opaque, int64_t offset, int whence)
{
    descriptor_io* io = static_cast<descriptor_io*>(opaque);
    struct stat st;
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
        return fstat(io->fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : AVERROR(errno);
    case SEEK_SET:
        break;
    case SEEK_CUR:
        offset += io->position;
        break;
    case SEEK_END:
        if (fstat(io->fd, &st) != 0)
            return AVERROR(errno);
        offset += st.st_size;
        break;
    default:
        return AVERROR(EINVAL);
    }
    if (offset < 0)
        return AVERROR(EINVAL);
    return io->position = offset;
}

constexpr int IO_BUFFER_SIZE = 1 << 16;

// A context over `io`, which must outlive it; null when out of memory.
AVIOContext* descriptor_context(descriptor_io* io, int writing)
{
    unsigned char* buffer = static_cast<unsigned char*>(av_malloc(IO_BUFFER_SIZE));
    if (!buffer)
        return nullptr;
    AVIOContext* pb = avio_alloc_context(buffer, IO_BUFFER_SIZE, writing, io, io_read, writing ? io_write : nullptr,
                                         io_seek);
    if (!pb)
        av_free(buffer);
    return pb;
}

void descriptor_context_free(AVIOContext** pb)
{
    if (!*pb)
        return;
    av_freep(&(*pb)->buffer);
    avio_context_free(pb);
}

// The muxer asks for its own file again (to read it back): a reading
// context over the same descriptor. Any other name is refused.
int io_open_again(AVFormatContext* s, AVIOContext** pb, const char* url, int flags, AVDictionary**)
{
    const descriptor_io* own = static_cast<const descriptor_io*>(s->opaque);
    if (!own || std::strcmp(url, s->url) != 0 || (flags & AVIO_FLAG_WRITE))
        return AVERROR(EPERM);
    descriptor_io* io = new descriptor_io{own->fd, 0};
    *pb = descriptor_context(io, 0);
    if (!*pb) {
        delete io;
        return AVERROR(ENOMEM);
    }
    return 0;
}

int io_close_again(AVFormatContext*, AVIOContext* pb)
{
    if (!pb)
        return 0;
    delete static_cast<descriptor_io*>(pb->opaque);
    descriptor_context_free(&pb);
    return 0;
}

struct format_context_free {
    void operator()(AVFormatContext* f) const
    {
        descriptor_context_free(&f->pb);  // ours (AVFMT_FLAG_CUSTOM_IO)
        avformat_free_context(f);
    }
};
struct frame_free {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct packet_free {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct swr_free_context {
    void operator()(SwrContext* s) const { swr_free(&s); }
};
struct fifo_free {
    void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};
struct dictionary_free {
    void operator()(AVDictionary* d) const { av_dict_free(&d); }
};

using codec_context_ptr = std::unique_ptr<AVCodecContext, codec_context_free>;

std::string av_reason(const char* what, int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(code, text, sizeof text);
    return std::string(what) + ": " + text;
}

// The codecs of each container, the first encoder Debian's build has wins.
struct container_choice {
    const char* muxer;
    const char* video[3];
    const char* audio;
};

const container_choice* choice_for(record_kind kind)
{
    static const container_choice mkv = {"matroska", {"libx264", nullptr, nullptr}, "flac"};
    static const container_choice mp4 = {"mp4", {"libx264", nullptr, nullptr}, "aac"};
    static const container_choice webm = {"webm", {"libvpx-vp9", "libsvtav1", "libaom-av1"}, "libopus"};
    switch (kind) {
    case RECORD_MKV:
        return &mkv;
    case RECORD_MP4:
        return &mp4;
    case RECORD_WEBM:
        return &webm;
    default:
        return nullptr;
    }
}

// Encoder settings chosen by measurement (bench/README.md): x264's
// superfast runs at one and a half times veryfast's speed here for a third
// more bytes, and CRF 16 keeps the edges of the upscaled pixels. x264's
// B-frame decision and adaptive quantiser run on the caller's thread:
// without them a recording runs a fifth faster, the file is smaller and the
// frames come out no further from the source. VP9 at its realtime settings
// is still the slowest of the three; the AV1 encoders are only the fallback,
// as SVT-AV1 prints its own banner on standard error.
struct encoder_setting {
    const char* encoder;
    const char* key;
    const char* value;
};

const encoder_setting encoder_settings[] = {
    {"libx264", "preset", "superfast"},
    {"libx264", "crf", "16"},
    {"libx264", "x264-params", "b-adapt=0:aq-mode=0"},
    {"libvpx-vp9", "crf", "24"},
    {"libvpx-vp9", "b", "0"},
    {"libvpx-vp9", "deadline", "realtime"},
    {"libvpx-vp9", "cpu-used", "8"},
    {"libvpx-vp9", "row-mt", "1"},
    {"libvpx-vp9", "tile-columns", "2"},
    // Realtime encodes without looking ahead: the queue only held frames
    // (360 MB at 3840x2160), and the file is the same without it.
    {"libvpx-vp9", "lag-in-frames", "0"},
    {"libsvtav1", "preset", "12"},
    {"libsvtav1", "crf", "24"},
    {"libaom-av1", "usage", "realtime"},
    {"libaom-av1", "cpu-used", "8"},
    {"libaom-av1", "crf", "24"},
};

// x264's threads by the picture's size alone: its output depends on their
// number, so the same options give the same file on any machine. Each frame
// thread holds about ten bytes a pixel (its pictures, their half-pel planes,
// the look-ahead's copies: 2.5 GB with the automatic 22 at 3840x2160). Where
// the budget allows fewer than four, the threads share out slices of one
// frame instead: at 3840x2160 about the speed of three or four frame threads
// in 300 MB less.
constexpr int64_t FRAME_THREAD_BUDGET = int64_t(256) << 20;
constexpr int64_t FRAME_THREAD_BYTES_PER_PIXEL = 10;
constexpr int64_t FEWEST_FRAME_THREADS = 4;
constexpr int64_t MOST_FRAME_THREADS = 16;
constexpr int SLICE_THREADS = 8;
// libvpx's output is the same for every count of two or more, but not for
// one, which its automatic count gives a machine of one core.
constexpr int VP9_THREADS = 8;

struct encoder_threads {
    int count;
    int sliced;
};

encoder_threads x264_threads(int width, int height)
{
    const int64_t threads = FRAME_THREAD_BUDGET / (int64_t(width) * height * FRAME_THREAD_BYTES_PER_PIXEL);
    if (threads < FEWEST_FRAME_THREADS)
        return {SLICE_THREADS, 1};
    return {static_cast<int>(threads < MOST_FRAME_THREADS ? threads : MOST_FRAME_THREADS), 0};
}

// Composed frames waiting for the picture worker: a few smooth out the
// encoder's uneven pace; at 3840x2160 one copy of 33 MB is all.
constexpr size_t PICTURE_QUEUE_BYTES = size_t(64) << 20;
constexpr int PICTURE_QUEUE_MOST = 4;

// 0 when the dictionary cannot take them.
int video_options(const AVCodec* codec, AVDictionary** options)
{
    for (const encoder_setting& e : encoder_settings)
        if (std::strcmp(e.encoder, codec->name) == 0 && av_dict_set(options, e.key, e.value, 0) < 0)
            return 0;
    return 1;
}

int supports_rate(const AVCodec* codec, int rate)
{
    if (!codec->supported_samplerates)
        return 1;
    for (const int* r = codec->supported_samplerates; *r; ++r)
        if (*r == rate)
            return 1;
    return 0;
}

// The encoder's own sample format, S16 when it takes it.
AVSampleFormat sample_format_for(const AVCodec* codec)
{
    if (!codec->sample_fmts)
        return AV_SAMPLE_FMT_S16;
    for (const AVSampleFormat* f = codec->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f)
        if (*f == AV_SAMPLE_FMT_S16)
            return *f;
    return codec->sample_fmts[0];
}

class video_writer : public record_writer {
public:
    ~video_writer() override;
    int open(const char* path, record_kind kind, const record_settings& settings);
    int add_frame(const uint32_t* pixels, int pitch) override;
    int add_audio(const int16_t* samples, uint32_t frames) override;
    int finish() override;

private:
    int open_video(const container_choice& choice);
    int open_audio(const container_choice& choice);
    int encode(AVCodecContext* encoder, AVStream* stream, AVPacket* packet, const AVFrame* frame);
    int convert_picture(const uint32_t* pixels, int pitch);
    int encode_picture(AVFrame* yuv);
    int encode_audio(const int16_t* samples, uint32_t frames);
    int drain_audio(int final);

    record_settings settings;
    temp_output temp;
    descriptor_io file_io{-1, 0};
    std::unique_ptr<AVFormatContext, format_context_free> format;
    codec_context_ptr video;
    codec_context_ptr audio;
    AVStream* video_stream = nullptr;
    AVStream* audio_stream = nullptr;
    // What the video encoder takes, in turn: one being converted, one waiting
    // and one being encoded.
    std::unique_ptr<AVFrame, frame_free> pictures[3];
    uint64_t pictures_converted = 0;
    std::unique_ptr<AVFrame, frame_free> sound;   // what the audio encoder takes
    std::unique_ptr<AVPacket, packet_free> video_packet;
    std::unique_ptr<AVPacket, packet_free> audio_packet;
    std::unique_ptr<yuv_upscaler> to_yuv;
    std::unique_ptr<SwrContext, swr_free_context> resampler;
    std::unique_ptr<AVAudioFifo, fifo_free> fifo;
    uint8_t** converted = nullptr;  // the resampler's output, grown as needed
    int converted_capacity = 0;
    int repeat = 1;                 // output frames per composed frame
    int64_t video_pts = 0;
    int64_t audio_pts = 0;
    bool finished = false;
    // The picture's conversion runs on one worker, its encoding on a second
    // and the sound's on a third, each in order, while the caller composes
    // the next frame; the muxer takes their packets one at a time. Each has its own stock: a
    // buffer keeps its size, and a frame's must not sit in the sound's queue.
    buffer_stock picture_buffers;
    buffer_stock sound_buffers;
    std::mutex mux_lock;
    std::unique_ptr<job_pool> picture_worker;
    std::unique_ptr<job_pool> encoder_worker;
    std::unique_ptr<job_pool> sound_worker;
};

video_writer::~video_writer()
{
    picture_worker.reset();  // before anything their jobs use, and first:
    encoder_worker.reset();  // its jobs hand the encoder's theirs
    sound_worker.reset();
    if (converted)
        av_freep(&converted[0]);
    av_freep(&converted);
    // The temporary file goes with `temp` unless finish() renamed it.
}

int video_writer::open(const char* path, record_kind kind, const record_settings& s)
{
    settings = s;
    repeat = s.fps / 20;
    const container_choice* choice = choice_for(kind);
    if (!choice)
        return fail(std::string("not a video file name: ") + path);
    av_log_set_level(AV_LOG_QUIET);

    std::string why;
    if (!temp.create(path, s.replace, &why))
        return fail(why);
    file_io.fd = temp.fd();

    AVFormatContext* f = nullptr;
    int r = avformat_alloc_output_context2(&f, nullptr, choice->muxer, temp.path().c_str());
    if (r < 0 || !f)
        return fail(av_reason("cannot set up the container", r < 0 ? r : AVERROR(ENOMEM)));
    format.reset(f);
    // The same bytes for the same recording: no random identifiers, no
    // times or library versions in the file.
    format->flags |= AVFMT_FLAG_BITEXACT | AVFMT_FLAG_CUSTOM_IO;
    format->opaque = &file_io;
    format->io_open = io_open_again;
    format->io_close2 = io_close_again;

    if (!open_video(*choice) || !open_audio(*choice))
        return 0;

    video_packet.reset(av_packet_alloc());
    audio_packet.reset(av_packet_alloc());
    if (!video_packet || !audio_packet)
        return fail("cannot allocate a packet");
    format->pb = descriptor_context(&file_io, 1);
    if (!format->pb)
        return fail(std::string("cannot allocate the output of ") + path);
    AVDictionary* mux_options = nullptr;
    // MP4's index goes first, so that a player can start before the end.
    if (kind == RECORD_MP4 && av_dict_set(&mux_options, "movflags", "+faststart", 0) < 0)
        return fail("cannot allocate the container's settings");
    r = avformat_write_header(format.get(), &mux_options);
    std::unique_ptr<AVDictionary, dictionary_free> left(mux_options);
    if (r < 0)
        return fail(av_reason("cannot write the file header", r));
    const size_t frame_bytes = static_cast<size_t>(settings.width) * settings.height * 4;
    picture_worker.reset(new job_pool(1, job_pool::depth_for(frame_bytes, PICTURE_QUEUE_BYTES, PICTURE_QUEUE_MOST)));
    // One picture waits for the encoder: a second would need a fourth.
    encoder_worker.reset(new job_pool(1, 1));
    sound_worker.reset(new job_pool(1, 8));
    return picture_worker->started(&why) && encoder_worker->started(&why) && sound_worker->started(&why)
               ? 1
               : fail(why);
}

int video_writer::open_video(const container_choice& choice)
{
    const AVCodec* codec = nullptr;
    for (const char* name : choice.video)
        if (name && !codec)
            codec = avcodec_find_encoder_by_name(name);
    if (!codec)
        return fail(std::string("this FFmpeg has no ") + choice.video[0] + " encoder");
    video.reset(avcodec_alloc_context3(codec));
    if (!video)
        return fail("cannot allocate the video encoder");
    const int width = settings.width * settings.scale;
    const int height = settings.height * settings.scale;
    video->width = width;
    video->height = height;
    video->time_base = AVRational{1, settings.fps};
    video->framerate = AVRational{settings.fps, 1};
    video->pix_fmt = AV_PIX_FMT_YUV420P;
    video->gop_size = settings.fps * 5;  // a key frame every 5 s for seeking
    if (std::strcmp(codec->name, "libx264") == 0) {
        const encoder_threads t = x264_threads(width, height);
        video->thread_count = t.count;
        video->thread_type = t.sliced ? FF_THREAD_SLICE : FF_THREAD_FRAME;
    } else if (std::strcmp(codec->name, "libvpx-vp9") == 0) {
        video->thread_count = VP9_THREADS;
    } else {
        video->thread_count = 0;  // as many as the encoder likes
    }
    video->color_range = AVCOL_RANGE_MPEG;
    video->colorspace = AVCOL_SPC_BT709;
    video->color_primaries = AVCOL_PRI_BT709;
    video->color_trc = AVCOL_TRC_IEC61966_2_1;
    video->flags |= AV_CODEC_FLAG_BITEXACT;
    if (format->oformat->flags & AVFMT_GLOBALHEADER)
        video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    const int set = video_options(codec, &options);
    std::unique_ptr<AVDictionary, dictionary_free> left(options);
    if (!set)
        return fail("cannot allocate the encoder's settings");
    options = left.release();
    int r = avcodec_open2(video.get(), codec, &options);
    left.reset(options);
    if (r < 0)
        return fail(av_reason((std::string("cannot open the ") + codec->name + " encoder").c_str(), r));
    // What the encoder did not take is left in the dictionary: a setting
    // this build does not know would otherwise be dropped without a word.
    if (const AVDictionaryEntry* e = av_dict_get(options, "", nullptr, AV_DICT_IGNORE_SUFFIX))
        return fail(std::string("the ") + codec->name + " encoder does not take the setting " + e->key);

    video_stream = avformat_new_stream(format.get(), nullptr);
    if (!video_stream)
        return fail("cannot add the video stream");
    video_stream->time_base = video->time_base;
    video_stream->avg_frame_rate = video->framerate;
    r = avcodec_parameters_from_context(video_stream->codecpar, video.get());
    if (r < 0)
        return fail(av_reason("cannot describe the video stream", r));

    for (std::unique_ptr<AVFrame, frame_free>& picture : pictures) {
        picture.reset(av_frame_alloc());
        if (!picture)
            return fail("cannot allocate a video frame");
        picture->format = video->pix_fmt;
        picture->width = width;
        picture->height = height;
        r = av_frame_get_buffer(picture.get(), 0);
        if (r < 0)
            return fail(av_reason("cannot allocate a video frame", r));
    }
    to_yuv.reset(new yuv_upscaler(settings.width, settings.height, settings.scale));
    return 1;
}

int video_writer::open_audio(const container_choice& choice)
{
    const AVCodec* codec = avcodec_find_encoder_by_name(choice.audio);
    if (!codec)
        return fail(std::string("this FFmpeg has no ") + choice.audio + " encoder");
    audio.reset(avcodec_alloc_context3(codec));
    if (!audio)
        return fail("cannot allocate the audio encoder");
    // Opus runs at 48 kHz only; the others take the music's own rate.
    audio->sample_rate = supports_rate(codec, RECORD_SAMPLE_RATE) ? RECORD_SAMPLE_RATE : 48000;
    audio->sample_fmt = sample_format_for(codec);
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    int r = av_channel_layout_copy(&audio->ch_layout, &stereo);
    if (r < 0)
        return fail(av_reason("cannot set the audio channels", r));
    if (std::string(codec->name) != "flac")
        audio->bit_rate = 192000;
    audio->time_base = AVRational{1, audio->sample_rate};
    audio->flags |= AV_CODEC_FLAG_BITEXACT;
    if (format->oformat->flags & AVFMT_GLOBALHEADER)
        audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    r = avcodec_open2(audio.get(), codec, nullptr);
    if (r < 0)
        return fail(av_reason((std::string("cannot open the ") + codec->name + " encoder").c_str(), r));
    // Matroska stores Opus's pre-skip as the track's codec delay, which a
    // reader takes off every audio time: the first packet, pre-skip and
    // all, must be stamped 0, or the muxer moves every stream (the video
    // with it) later by the pre-skip to make it so.
    if (audio->codec_id == AV_CODEC_ID_OPUS)
        audio_pts = audio->initial_padding;

    audio_stream = avformat_new_stream(format.get(), nullptr);
    if (!audio_stream)
        return fail("cannot add the audio stream");
    audio_stream->time_base = audio->time_base;
    r = avcodec_parameters_from_context(audio_stream->codecpar, audio.get());
    if (r < 0)
        return fail(av_reason("cannot describe the audio stream", r));

    SwrContext* s = nullptr;
    r = swr_alloc_set_opts2(&s, &audio->ch_layout, audio->sample_fmt, audio->sample_rate, &stereo,
                            AV_SAMPLE_FMT_S16, RECORD_SAMPLE_RATE, 0, nullptr);
    resampler.reset(s);
    if (r < 0 || !s)
        return fail(av_reason("cannot set up the audio conversion", r < 0 ? r : AVERROR(ENOMEM)));
    r = swr_init(resampler.get());
    if (r < 0)
        return fail(av_reason("cannot set up the audio conversion", r));

    const int frame_size = audio->frame_size > 0 ? audio->frame_size : 4096;
    fifo.reset(av_audio_fifo_alloc(audio->sample_fmt, RECORD_CHANNELS, frame_size * 2));
    if (!fifo)
        return fail("cannot allocate the audio queue");
    sound.reset(av_frame_alloc());
    if (!sound)
        return fail("cannot allocate an audio frame");
    sound->format = audio->sample_fmt;
    sound->sample_rate = audio->sample_rate;
    sound->nb_samples = frame_size;
    r = av_channel_layout_copy(&sound->ch_layout, &audio->ch_layout);
    if (r >= 0)
        r = av_frame_get_buffer(sound.get(), 0);
    if (r < 0)
        return fail(av_reason("cannot allocate an audio frame", r));
    return 1;
}

int video_writer::encode(AVCodecContext* encoder, AVStream* stream, AVPacket* packet, const AVFrame* frame)
{
    int r = avcodec_send_frame(encoder, frame);
    if (r < 0)
        return fail(av_reason("encoding failed", r));
    for (;;) {
        r = avcodec_receive_packet(encoder, packet);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return 1;
        if (r < 0)
            return fail(av_reason("encoding failed", r));
        av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
        packet->stream_index = stream->index;
        // The muxer takes the packet's data and leaves it blank for reuse.
        std::lock_guard<std::mutex> hold(mux_lock);
        r = av_interleaved_write_frame(format.get(), packet);
        if (r < 0)
            return fail(av_reason((std::string("cannot write ") + temp.final_name()).c_str(), r));
    }
}

int video_writer::add_frame(const uint32_t* pixels, int pitch)
{
    if (finished)
        return 0;
    const size_t row = static_cast<size_t>(settings.width) * 4;
    std::vector<uint8_t>* copy = picture_buffers.take_frame(pixels, pitch, settings.width, settings.height);
    return picture_worker->submit([this, copy, row] {
        const int ok = convert_picture(reinterpret_cast<const uint32_t*>(copy->data()), static_cast<int>(row));
        picture_buffers.give(copy);
        return ok;
    });
}

// The picture ring's turn: when frame k is converted, k - 1 may wait for the
// encoder and k - 2 be encoded, but k - 3 is done, as the encoder's queue
// had room for k - 1 only once k - 2 had started.
int video_writer::convert_picture(const uint32_t* pixels, int pitch)
{
    AVFrame* yuv = pictures[pictures_converted++ % 3].get();
    // The encoder may still hold the picture; this copies only then.
    const int r = av_frame_make_writable(yuv);
    if (r < 0)
        return fail(av_reason("cannot reuse the video frame", r));
    to_yuv->convert(pixels, pitch,
                    yuv_planes{yuv->data[0], yuv->linesize[0], yuv->data[1], yuv->linesize[1], yuv->data[2],
                               yuv->linesize[2]});
    return encoder_worker->submit([this, yuv] { return encode_picture(yuv); });
}

int video_writer::encode_picture(AVFrame* yuv)
{
    for (int i = 0; i < repeat; ++i) {
        yuv->pts = video_pts++;
        if (!encode(video.get(), video_stream, video_packet.get(), yuv))
            return 0;
    }
    return 1;
}

// Encodes every whole encoder frame in the queue; with `final`, the rest too.
int video_writer::drain_audio(int final)
{
    const int frame_size = sound->nb_samples;
    const bool small_last = audio->codec->capabilities &
                            (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE);
    for (;;) {
        const int queued = av_audio_fifo_size(fifo.get());
        if (queued == 0 || (queued < frame_size && !final))
            return 1;
        int r = av_frame_make_writable(sound.get());
        if (r < 0)
            return fail(av_reason("cannot reuse the audio frame", r));
        const int n = queued < frame_size ? queued : frame_size;
        if (av_audio_fifo_read(fifo.get(), reinterpret_cast<void**>(sound->data), n) != n)
            return fail("cannot read the audio queue");
        if (n < frame_size) {
            if (small_last) {
                sound->nb_samples = n;
            } else {
                av_samples_set_silence(sound->data, n, frame_size - n, RECORD_CHANNELS, audio->sample_fmt);
            }
        }
        sound->pts = audio_pts;
        audio_pts += sound->nb_samples;
        const int ok = encode(audio.get(), audio_stream, audio_packet.get(), sound.get());
        sound->nb_samples = frame_size;
        if (!ok)
            return 0;
    }
}

int video_writer::add_audio(const int16_t* samples, uint32_t frames)
{
    if (finished)
        return 0;
    const size_t bytes = static_cast<size_t>(frames) * RECORD_CHANNELS * 2;
    std::vector<uint8_t>* copy = sound_buffers.take(bytes);
    std::memcpy(copy->data(), samples, bytes);
    return sound_worker->submit([this, copy, frames] {
        const int ok = encode_audio(reinterpret_cast<const int16_t*>(copy->data()), frames);
        sound_buffers.give(copy);
        return ok;
    });
}

int video_writer::encode_audio(const int16_t* samples, uint32_t frames)
{
    const int needed = swr_get_out_samples(resampler.get(), static_cast<int>(frames));
    if (needed < 0)
        return fail(av_reason("audio conversion failed", needed));
    if (needed == 0)
        return 1;
    if (needed > converted_capacity) {
        if (converted)
            av_freep(&converted[0]);
        av_freep(&converted);
        converted_capacity = 0;
        const int r = av_samples_alloc_array_and_samples(&converted, nullptr, RECORD_CHANNELS, needed,
                                                         audio->sample_fmt, 0);
        if (r < 0)
            return fail(av_reason("cannot allocate the audio buffer", r));
        converted_capacity = needed;
    }
    const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(samples)};
    const int n = swr_convert(resampler.get(), converted, converted_capacity, samples ? in : nullptr,
                              static_cast<int>(frames));
    if (n < 0)
        return fail(av_reason("audio conversion failed", n));
    if (n > 0 && av_audio_fifo_write(fifo.get(), reinterpret_cast<void**>(converted), n) != n)
        return fail("cannot queue the audio");
    return drain_audio(0);
}

int video_writer::finish()
{
    if (finished)
        return 0;
    // All, even when one failed: no job may outlive what it uses. The
    // conversions first, as they hand the encoder its last pictures.
    const int converted = picture_worker->wait();
    const int encoded = encoder_worker->wait();
    if (!sound_worker->wait() || !converted || !encoded)
        return 0;
    finished = true;
    // What the resampler still holds, then the last short frame.
    if (!encode_audio(nullptr, 0) || !drain_audio(1))
        return 0;
    if (!encode(video.get(), video_stream, video_packet.get(), nullptr) ||
        !encode(audio.get(), audio_stream, audio_packet.get(), nullptr))
        return 0;
    int r = av_write_trailer(format.get());
    if (r < 0)
        return fail(av_reason((std::string("cannot complete ") + temp.final_name()).c_str(), r));
    avio_flush(format->pb);
    if (format->pb->error < 0)
        return fail(av_reason((std::string("cannot write ") + temp.final_name()).c_str(), format->pb->error));
    std::string why;
    if (!temp.commit(&why))
        return fail(why);
    return 1;
}

}  // namespace

const uint32_t silent_video_interface = VIDEO_MODULE_INTERFACE;

record_writer* silent_video_writer_open(const char* path, record_kind kind, const record_settings& settings,
                                        std::string* error, const leftover_calls* program)
{
    if (program)
        leftovers_use(*program);
    std::unique_ptr<video_writer> writer(new video_writer);
    if (!writer->open(path, kind, settings)) {
        *error = writer->error();
        return nullptr;
    }
    return writer.release();
}
