/*
 * Encodes frames to H.264 on a worker thread and writes them into an MP4 beside copied music
 * packets. Open checks the settings and opens the music, then builds an Encoder; its Setup creates
 * the output, the x264 context, the stream, one reusable frame and the BGRA-to-YUV converter, and
 * after that the worker starts in Run. Write gives each frame's copy to the worker through a queue
 * of at most kQueueDepth slots, guarded by one mutex and one condition variable that both sides
 * wait on; the worker returns used slots on spare. Finish stops the worker, flushes the encoder,
 * adds the rest of the music and finishes the output, keeping the first error from either thread.
 */
#include "platform/VideoWriter.h"

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/MediaMux.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace Platform {

namespace {

// Frames waiting for the encoder. Rendering a frame takes longer than
// encoding it, so a short queue is enough to keep both busy; each slot holds
// a whole frame (8 MB at 1920 × 1080).
constexpr size_t kQueueDepth = 3;
// x264's speed preset: "medium" encodes a 1920 × 1080 frame in a fraction of
// the time the software renderer draws it.
constexpr const char* kPreset = "medium";
// The largest denominator of a frame rate given as a decimal (29.97 is
// 2997/100; 30000/1001 is close enough to 29.97).
constexpr int kRateDenominatorLimit = 1001000;

}  // namespace

// All the state of one open video, owned by VideoWriter through a pointer and shared between the
// render thread and the worker.
struct VideoWriter::Encoder {
    VideoSettings settings;
    Media::Mp4Output output;
    Media::MusicTrack music;
    bool withMusic = false;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    SwsContext* scaler = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    // Counts the frames sent, one codec time-base unit each, so after the last frame it is also
    // the video's end time.
    int64_t nextPts = 0;

    // The queue between Write (the render thread) and the encoding thread.
    struct Slot {
        std::vector<uint8_t> pixels;
        RowOrder order = RowOrder::TopFirst;
    };
    // Guards the queue, spare, slots, closing, failed and error; changed wakes the worker when a
    // frame or closing arrives, and wakes Write when a slot comes back or a failure is recorded.
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Slot> queued;
    std::vector<Slot> spare;
    size_t slots = 0;  // made so far, up to kQueueDepth
    bool closing = false;
    bool failed = false;
    std::string error;  // set once, by whoever fails first
    std::thread worker;

    // StopWorker comes first: the worker may be inside Encode, using the scaler, frame, packet and
    // codec that are freed after it.
    ~Encoder() {
        StopWorker();
        Media::FF().sws_freeContext(scaler);
        Media::FF().av_packet_free(&packet);
        Media::FF().av_frame_free(&frame);
        Media::FF().avcodec_free_context(&codec);
    }

    // closing is set under the lock so that the worker's wait cannot miss it. The worker still
    // encodes what is already queued, because Run returns only once the queue is empty. A second
    // call only sets closing again, since a joined thread is no longer joinable.
    void StopWorker() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            closing = true;
        }
        changed.notify_all();
        if (worker.joinable()) worker.join();
    }

    // Only the first reason is kept. The notify wakes a Write that is blocked on a full queue, so
    // that it returns false instead of waiting.
    void Fail(const std::string& why) {
        std::lock_guard<std::mutex> lock(mutex);
        if (!failed) error = why;
        failed = true;
        changed.notify_all();
    }

    // Runs on the calling thread before the worker exists. Each failure goes through Fail, so its
    // reason lands in error, which Open copies; the form `return Fail(...), false` calls Fail and
    // then returns false.
    bool Setup(const std::string& path) {
        std::string why;
        if (!output.Create(path, why)) return Fail(why), false;
        const AVCodec* x264 = Media::FF().avcodec_find_encoder_by_name("libx264");
        if (x264 == nullptr) return Fail("FFmpeg's libavcodec has no libx264 encoder"), false;
        codec = Media::FF().avcodec_alloc_context3(x264);
        frame = Media::FF().av_frame_alloc();
        packet = Media::FF().av_packet_alloc();
        if (codec == nullptr || frame == nullptr || packet == nullptr) return Fail("out of memory"), false;

        // 29.97 becomes 2997/100, and the codec time base 100/2997 makes each pts step one frame.
        const AVRational rate = Media::FF().av_d2q(settings.fps, kRateDenominatorLimit);
        codec->width = settings.width;
        codec->height = settings.height;
        codec->pix_fmt = AV_PIX_FMT_YUV420P;
        codec->time_base = av_inv_q(rate);
        codec->framerate = rate;
        // HD video is BT.709 in limited range; say so, so that players do
        // not guess another matrix and shift the colours.
        codec->color_range = AVCOL_RANGE_MPEG;
        codec->colorspace = AVCOL_SPC_BT709;
        codec->color_primaries = AVCOL_PRI_BT709;
        codec->color_trc = AVCOL_TRC_BT709;
        // Containers that keep the encoder headers in the stream's extradata, as MP4 does, need
        // this flag set before the encoder opens.
        if (output.Context()->oformat->flags & AVFMT_GLOBALHEADER) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        AVDictionary* options = nullptr;
        Media::FF().av_dict_set(&options, "preset", kPreset, 0);
        Media::FF().av_dict_set_int(&options, "crf", settings.crf, 0);
        int result = Media::FF().avcodec_open2(codec, x264, &options);
        // Options that the encoder did not take are left in the dictionary and freed with it.
        Media::FF().av_dict_free(&options);
        if (result < 0) return Fail("cannot start the H.264 encoder: " + Media::ErrorText(result)), false;

        stream = Media::FF().avformat_new_stream(output.Context(), nullptr);
        if (stream == nullptr) return Fail("cannot add the video stream"), false;
        Media::FF().avcodec_parameters_from_context(stream->codecpar, codec);
        // The muxer may still change the stream's time base when the output starts, which is why
        // Drain rescales each packet to stream->time_base.
        stream->time_base = codec->time_base;
        stream->avg_frame_rate = rate;
        stream->r_frame_rate = rate;

        // The music stream is added before Start, because every stream must exist before the
        // header is written.
        if (withMusic && !music.AddTo(output, why)) return Fail(why), false;
        if (!output.Start(why)) return Fail(why), false;

        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = settings.width;
        frame->height = settings.height;
        frame->color_range = codec->color_range;
        frame->colorspace = codec->colorspace;
        frame->color_primaries = codec->color_primaries;
        frame->color_trc = codec->color_trc;
        // The frame's buffers are allocated once and reused for every frame; Encode makes them
        // writable again before each conversion.
        result = Media::FF().av_frame_get_buffer(frame, 0);
        if (result < 0) return Fail("cannot allocate a video frame: " + Media::ErrorText(result)), false;
        scaler = Media::FF().sws_getContext(settings.width, settings.height, AV_PIX_FMT_BGRA, settings.width, settings.height,
                                AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
        if (scaler == nullptr) return Fail("cannot set up the colour conversion"), false;
        // Full-range RGB in, limited-range BT.709 out.
        Media::FF().sws_setColorspaceDetails(scaler, Media::FF().sws_getCoefficients(SWS_CS_DEFAULT), 1, Media::FF().sws_getCoefficients(SWS_CS_ITU709),
                                 0, 0, 1 << 16, 1 << 16);
        return true;
    }

    // Writes what the encoder has finished, with the music up to it.
    bool Drain() {
        // Pulls every packet the encoder has ready. EAGAIN means it needs more frames and EOF
        // means it has been flushed completely; both count as success. Before each packet is
        // written, the music up to that packet's decoding time goes in, so the file stays
        // interleaved.
        std::string why;
        while (true) {
            const int result = Media::FF().avcodec_receive_packet(codec, packet);
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
            if (result < 0) return Fail("cannot encode a frame: " + Media::ErrorText(result)), false;
            Media::FF().av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if (withMusic && !music.CopyUntil(packet->dts, stream->time_base, output, why)) return Fail(why), false;
            if (!output.Write(packet, why)) return Fail(why), false;
        }
    }

    bool Encode(const Slot& slot) {
        const int result = Media::FF().av_frame_make_writable(frame);
        if (result < 0) return Fail("cannot allocate a video frame: " + Media::ErrorText(result)), false;
        const int rowBytes = settings.width * 4;
        // Bottom-first rows are read from the last row up.
        const uint8_t* rows = slot.pixels.data();
        int stride = rowBytes;
        if (slot.order == RowOrder::BottomFirst) {
            // At 1920 × 1080 the rows start 1079 × 7680 bytes in and step back 7680 bytes per row,
            // so the converter reads the top row first.
            rows += static_cast<size_t>(settings.height - 1) * rowBytes;
            stride = -rowBytes;
        }
        Media::FF().sws_scale(scaler, &rows, &stride, 0, settings.height, frame->data, frame->linesize);
        // pts counts frames in the codec's time base of one frame per unit.
        frame->pts = nextPts++;
        const int sent = Media::FF().avcodec_send_frame(codec, frame);
        if (sent < 0) return Fail("cannot encode a frame: " + Media::ErrorText(sent)), false;
        return Drain();
    }

    // Takes slots in order until closing is set and the queue is empty, so every frame written
    // before Finish is still encoded. The lock is released while a frame is encoded, so that Write
    // can fill other slots meanwhile.
    void Run() {
        while (true) {
            Slot slot;
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [this] { return !queued.empty() || closing; });
                // Only closing wakes the worker with an empty queue.
                if (queued.empty()) return;
                slot = std::move(queued.front());
                queued.pop_front();
            }
            // After a failure the frames are only handed back.
            bool ok;
            {
                std::lock_guard<std::mutex> lock(mutex);
                ok = !failed;
            }
            // Encode records its own failure through Fail. Later frames are skipped, but their
            // slots still come back, so Write does not wait forever.
            if (ok) Encode(slot);
            {
                std::lock_guard<std::mutex> lock(mutex);
                spare.push_back(std::move(slot));
            }
            changed.notify_all();
        }
    }
};

VideoWriter::VideoWriter() = default;
VideoWriter::~VideoWriter() = default;

bool VideoWriter::Open(const std::string& path, const VideoSettings& settings) {
    // Destroying any previous encoder stops its worker and removes an unfinished file before the
    // new video starts.
    encoder.reset();
    frames = 0;
    if (settings.width <= 0 || settings.height <= 0 || settings.width % 2 != 0 || settings.height % 2 != 0) {
        lastError = "a video's width and height must be even: " + std::to_string(settings.width) + "x" +
                    std::to_string(settings.height);
        return false;
    }
    // Written as !(fps > 0.0) so that NaN is rejected as well.
    if (!(settings.fps > 0.0) || settings.crf < 0 || settings.crf > 51) {
        lastError = "a video needs a frame rate above 0 and a CRF from 0 to 51";
        return false;
    }
    if (!Media::OpenLibraries(lastError)) return false;
    auto made = std::make_unique<Encoder>();
    made->settings = settings;
    if (!settings.music.empty()) {
        // The music is opened before Setup, which adds its stream to the output.
        if (!made->music.Open(settings.music, lastError)) return false;
        made->withMusic = true;
    }
    if (!made->Setup(path)) {
        lastError = made->error;
        return false;
    }
    // The worker starts only after Setup has succeeded. It gets a raw pointer, which stays valid
    // because the Encoder's destructor joins the worker before the Encoder is freed.
    made->worker = std::thread([e = made.get()] { e->Run(); });
    encoder = std::move(made);
    return true;
}

// Waits for a slot: one from spare, or a new one while fewer than kQueueDepth exist, so at most
// kQueueDepth copies are ever held. The pixels are copied outside the lock, so the worker keeps
// encoding meanwhile.
bool VideoWriter::Write(const uint8_t* bgra, RowOrder order) {
    if (!encoder) return false;
    Encoder& e = *encoder;
    Encoder::Slot slot;
    {
        std::unique_lock<std::mutex> lock(e.mutex);
        // With a depth of 3, the first three Writes each make a slot, and the fourth waits until
        // the worker hands one back.
        e.changed.wait(lock, [&e] { return e.failed || !e.spare.empty() || e.slots < kQueueDepth; });
        if (e.failed) {
            lastError = e.error;
            return false;
        }
        if (!e.spare.empty()) {
            slot = std::move(e.spare.back());
            e.spare.pop_back();
        } else {
            ++e.slots;
        }
    }
    const size_t size = static_cast<size_t>(e.settings.width) * e.settings.height * 4;
    // For a reused slot the size is already right, so nothing is reallocated.
    slot.pixels.resize(size);
    std::memcpy(slot.pixels.data(), bgra, size);
    slot.order = order;
    {
        std::lock_guard<std::mutex> lock(e.mutex);
        e.queued.push_back(std::move(slot));
    }
    e.changed.notify_all();
    // Counts frames that were accepted, not frames that were already encoded.
    ++frames;
    return true;
}

bool VideoWriter::Finish() {
    if (!encoder) return false;
    Encoder& e = *encoder;
    // Once the worker has stopped, every queued frame has been encoded or, after a failure,
    // skipped.
    e.StopWorker();
    // The worker is gone: what follows runs here alone.
    bool ok = !e.failed;
    if (ok) {
        // Frames the encoder still holds (its look-ahead) come out now.
        const int sent = Media::FF().avcodec_send_frame(e.codec, nullptr);
        if (sent < 0) e.Fail("cannot finish encoding: " + Media::ErrorText(sent));
        ok = sent >= 0 && e.Drain();
    }
    std::string why;
    // The music ends with the last frame: its packets that start before
    // the video's end go in.
    if (ok && e.withMusic && !e.music.CopyUntil(e.nextPts, e.codec->time_base, e.output, why)) {
        e.Fail(why);
        ok = false;
    }
    if (ok && !e.output.Finish(why)) {
        e.Fail(why);
        ok = false;
    }
    if (!ok) lastError = e.error;
    // The writer is closed either way: later Write and Finish calls return false until Open is
    // called again.
    encoder.reset();  // a video that did not finish is removed here
    return ok;
}

}  // namespace Platform
