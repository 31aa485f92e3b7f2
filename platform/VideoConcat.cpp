/*
 * Joins segment files into one MP4. Each segment is opened and its video stream checked against
 * the first segment's, then the packets of every segment are copied in order, with timestamps
 * shifted so that each segment starts where the one before it ended. Segment owns its demuxer
 * context and closes it when it is destroyed, so every early return releases what was opened.
 * ConcatVideos sets a Fault beside each error, which lets a caller tell a bad input from a failed
 * output. Music is interleaved by copying its packets up to each video packet's decoding time
 * before that packet is written, and once more up to the video's end.
 */
#include "platform/VideoConcat.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/MediaMux.h"

namespace Platform {

namespace {

// One opened input: the path it came from, its demuxer context and its chosen video stream. The
// destructor also closes a context that was left open after a failed check.
struct Segment {
    std::string path;
    AVFormatContext* input = nullptr;
    AVStream* video = nullptr;
    ~Segment() { Media::FF().avformat_close_input(&input); }
};

// Opening, probing and picking the stream are chained through one negative code carried in index,
// so a failure at any of the three steps gives the same message. Only H.264 passes, because the
// packets are copied into the output without being decoded.
bool OpenSegment(Segment& segment, std::string& error) {
    int result = Media::FF().avformat_open_input(&segment.input, segment.path.c_str(), nullptr, nullptr);
    if (result >= 0) result = Media::FF().avformat_find_stream_info(segment.input, nullptr);
    const int index = result < 0 ? result : Media::FF().av_find_best_stream(segment.input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) {
        error = "cannot read a video from \"" + segment.path + "\": " + Media::ErrorText(index);
        return false;
    }
    segment.video = segment.input->streams[index];
    if (segment.video->codecpar->codec_id != AV_CODEC_ID_H264) {
        error = "\"" + segment.path + "\" is not an H.264 video";
        return false;
    }
    return true;
}

// Packets of one stream play on in the next only when the decoder set up
// for the first can decode them: same picture, rate and encoder headers.
bool SameStream(const AVStream& a, const AVStream& b) {
    // Encoder headers are compared byte for byte; two streams that both have no headers count as
    // equal on that point.
    const AVCodecParameters& p = *a.codecpar;
    const AVCodecParameters& q = *b.codecpar;
    return p.codec_id == q.codec_id && p.width == q.width && p.height == q.height && p.format == q.format &&
           av_cmp_q(a.avg_frame_rate, b.avg_frame_rate) == 0 && p.extradata_size == q.extradata_size &&
           (p.extradata_size == 0 || std::memcmp(p.extradata, q.extradata, p.extradata_size) == 0);
}

}  // namespace

// Every segment is opened and compared with the first before the output is created, so a missing
// or mismatched segment fails before any output file is made.
ConcatResult ConcatVideos(const std::vector<std::string>& segments, const std::string& music,
                          const std::string& path) {
    ConcatResult done;
    if (segments.empty()) {
        done.error = "no segments to join";
        return done;
    }
    // A library that cannot be loaded is reported as an output fault.
    if (!Media::OpenLibraries(done.error)) {
        done.fault = ConcatResult::Fault::kOutput;
        return done;
    }
    // Held by pointer so that no Segment is copied as the vector grows; each one's destructor
    // closes its own context.
    std::vector<std::unique_ptr<Segment>> inputs;
    for (const std::string& file : segments) {
        inputs.push_back(std::make_unique<Segment>());
        inputs.back()->path = file;
        if (!OpenSegment(*inputs.back(), done.error)) {
            done.fault = ConcatResult::Fault::kUnreadableInput;
            return done;
        }
        if (!SameStream(*inputs.front()->video, *inputs.back()->video)) {
            done.error = "\"" + file + "\" does not continue \"" + segments.front() +
                         "\": its size, frame rate or encoding differs";
            done.fault = ConcatResult::Fault::kMismatch;
            return done;
        }
    }

    const AVStream& first = *inputs.front()->video;
    // What fails from here on is the output's, but for the music and the
    // segments' packets.
    done.fault = ConcatResult::Fault::kOutput;
    Media::MusicTrack track;
    const bool withMusic = !music.empty();
    // Music that cannot be opened is an input fault, and it is found out before the output is
    // created.
    if (withMusic && !track.Open(music, done.error)) {
        done.fault = ConcatResult::Fault::kUnreadableInput;
        return done;
    }
    Media::Mp4Output output;
    if (!output.Create(path, done.error)) return done;
    AVStream* out = Media::FF().avformat_new_stream(output.Context(), nullptr);
    if (out == nullptr || Media::FF().avcodec_parameters_copy(out->codecpar, first.codecpar) < 0) {
        done.error = "cannot add the video stream";
        return done;
    }
    // The source container's codec tag is cleared so that the MP4 muxer chooses its own tag.
    out->codecpar->codec_tag = 0;
    out->time_base = first.time_base;
    out->avg_frame_rate = first.avg_frame_rate;
    out->r_frame_rate = first.r_frame_rate;
    if (withMusic && !track.AddTo(output, done.error)) return done;
    if (!output.Start(done.error)) return done;

    // Timestamps are carried on the first segment's time base; each segment
    // starts where the one before ended.
    const AVRational timeline = first.time_base;
    // One frame's length in timeline units, used for packets that give no duration: at 60 frames
    // per second and a 1/15360 time base this is 256.
    const int64_t frameLength = Media::FF().av_rescale_q(1, av_inv_q(first.avg_frame_rate), timeline);
    int64_t offset = 0;
    int64_t lastDts = AV_NOPTS_VALUE;  // in the output's time base
    std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet(Media::FF().av_packet_alloc(), [](AVPacket* p) { Media::FF().av_packet_free(&p); });
    if (!packet) {
        done.error = "out of memory";
        return done;
    }
    for (const std::unique_ptr<Segment>& segment : inputs) {
        const AVStream& video = *segment->video;
        // The segment's own start, in timeline units. Subtracting it puts the segment's first
        // frame on offset even when its file does not start at zero.
        const int64_t start =
            video.start_time == AV_NOPTS_VALUE ? 0 : Media::FF().av_rescale_q(video.start_time, video.time_base, timeline);
        // end starts at offset, so a segment without video packets adds no time.
        int64_t end = offset;
        while (true) {
            const int result = Media::FF().av_read_frame(segment->input, packet.get());
            if (result == AVERROR_EOF) break;
            if (result < 0) {
                done.error = "cannot read \"" + segment->path + "\": " + Media::ErrorText(result);
                done.fault = ConcatResult::Fault::kUnreadableInput;
                return done;
            }
            if (packet->stream_index != video.index) {
                Media::FF().av_packet_unref(packet.get());
                continue;
            }
            Media::FF().av_packet_rescale_ts(packet.get(), video.time_base, timeline);
            // With frames of 256, a first segment of 10 frames ends at 2560, so the second
            // segment's first frame, at its start, becomes 2560.
            if (packet->pts != AV_NOPTS_VALUE) packet->pts += offset - start;
            if (packet->dts != AV_NOPTS_VALUE) packet->dts += offset - start;
            // A packet without a presentation time is placed by its decoding time.
            const int64_t shown = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            end = std::max(end, shown + (packet->duration > 0 ? packet->duration : frameLength));
            // The packet is converted to the output stream's time base as it stands now, because
            // the muxer may have changed it from the one set above.
            Media::FF().av_packet_rescale_ts(packet.get(), timeline, out->time_base);
            // A segment's first packets are decoded before its first frame is
            // shown (B-frames), so their decoding times reach back before its
            // start: after a segment of one or two frames, to or before the
            // last packet of that segment. The muxer needs them to increase;
            // the frames keep their times.
            if (packet->dts != AV_NOPTS_VALUE) {
                // With a last decoding time of 2559, a later packet whose decoding time is 2304 is
                // written at 2560.
                if (lastDts != AV_NOPTS_VALUE && packet->dts <= lastDts) packet->dts = lastDts + 1;
                lastDts = packet->dts;
            }
            packet->stream_index = out->index;
            // -1 marks the byte position as unknown; the input file's positions mean nothing in
            // the output.
            packet->pos = -1;
            // Music packets up to this packet's decoding time go in first, which keeps the two
            // streams interleaved in time order.
            if (withMusic && !track.CopyUntil(packet->dts, out->time_base, output, done.error)) return done;
            if (!output.Write(packet.get(), done.error)) return done;
            ++done.frames;
        }
        offset = end;
    }
    // The music is finished up to the total length, in timeline units.
    if (withMusic && !track.CopyUntil(offset, timeline, output, done.error)) return done;
    if (!output.Finish(done.error)) return done;
    // An offset of 2560 on a 1/15360 timeline gives about 0.167 seconds.
    done.seconds = static_cast<double>(offset) * av_q2d(timeline);
    done.ok = true;
    // The fault goes back to kNone only here, on success.
    done.fault = ConcatResult::Fault::kNone;
    return done;
}

}  // namespace Platform
