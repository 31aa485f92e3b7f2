/*
 * Drives FFmpeg's muxer and demuxer through FF(), so the libraries must be open before any call
 * here. Mp4Output expects Create, then streams added to Context(), Start, any number of Write
 * calls, and Finish. The file lives under PartialPath(path) until Finish commits it, and the
 * destructor removes it if that never succeeded. MusicTrack goes Open, AddTo before the output's
 * Start, then CopyUntil with growing ends. Between calls it keeps one read-ahead packet, so a
 * packet past one end is written by the next call.
 */
#include "platform/MediaMux.h"

#include <cstdio>

#include "core/PartialFile.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

namespace Platform::Media {

std::string ErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    Media::FF().av_strerror(code, text, sizeof text);
    return text;
}

Mp4Output::~Mp4Output() {
    Close();
    // partialPath is set only after Start created the file and cleared after the commit, so only
    // an unfinished file of this output is removed.
    if (!partialPath.empty()) std::remove(partialPath.c_str());
}

void Mp4Output::Close() {
    if (context == nullptr) return;
    // pb exists only after Start opened it; otherwise the context is freed without closing
    // anything.
    if (fileOpen) Media::FF().avio_closep(&context->pb);
    fileOpen = false;
    Media::FF().avformat_free_context(context);
    context = nullptr;
}

bool Mp4Output::Create(const std::string& path, std::string& error) {
    finalPath = path;
    const std::string partial = System::PartialPath(path);
    const int result = Media::FF().avformat_alloc_output_context2(&context, nullptr, "mp4", partial.c_str());
    if (result < 0 || context == nullptr) {
        error = "cannot set up an MP4 file: " + ErrorText(result);
        return false;
    }
    return true;
}

bool Mp4Output::Start(std::string& error) {
    const std::string partial = System::PartialPath(finalPath);
    int result = Media::FF().avio_open(&context->pb, partial.c_str(), AVIO_FLAG_WRITE);
    if (result < 0) {
        error = "cannot create \"" + partial + "\": " + ErrorText(result);
        return false;
    }
    fileOpen = true;
    // Set only once the file exists, so a failed avio_open never removes a file this output did
    // not create.
    partialPath = partial;
    // The index goes to the front once the file is complete, so that a
    // player can start before it has the whole file.
    AVDictionary* options = nullptr;
    Media::FF().av_dict_set(&options, "movflags", "+faststart", 0);
    result = Media::FF().avformat_write_header(context, &options);
    // Frees whatever options the muxer left unused.
    Media::FF().av_dict_free(&options);
    if (result < 0) {
        error = "cannot write the header of \"" + partial + "\": " + ErrorText(result);
        return false;
    }
    return true;
}

bool Mp4Output::Write(AVPacket* packet, std::string& error) {
    const int result = Media::FF().av_interleaved_write_frame(context, packet);
    if (result < 0) {
        error = "cannot write \"" + partialPath + "\": " + ErrorText(result);
        return false;
    }
    return true;
}

bool Mp4Output::Finish(std::string& error) {
    int result = Media::FF().av_write_trailer(context);
    if (result < 0) {
        error = "cannot finish \"" + partialPath + "\": " + ErrorText(result);
        return false;
    }
    // avio_closep flushes what is buffered but does not report a write
    // that fails there (a full disk): the flush is made and checked first.
    Media::FF().avio_flush(context->pb);
    // pb->error keeps the first write error of the I/O context, including one raised by the flush
    // above.
    if (context->pb->error < 0) {
        error = "cannot write \"" + partialPath + "\": " + ErrorText(context->pb->error);
        return false;
    }
    result = Media::FF().avio_closep(&context->pb);
    // avio_closep frees pb and sets it to null whatever it returns, so the file is closed either
    // way.
    fileOpen = false;
    if (result < 0) {
        error = "cannot write \"" + partialPath + "\": " + ErrorText(result);
        return false;
    }
    // On failure partialPath stays set, so the destructor still removes the partial file.
    if (!System::CommitPartialFile(finalPath, error)) return false;
    partialPath.clear();
    Close();
    return true;
}

MusicTrack::~MusicTrack() {
    Media::FF().av_packet_free(&pending);
    Media::FF().avformat_close_input(&input);
}

bool MusicTrack::Open(const std::string& file, std::string& error) {
    path = file;
    int result = Media::FF().avformat_open_input(&input, file.c_str(), nullptr, nullptr);
    if (result < 0) {
        error = "cannot open the music \"" + file + "\": " + ErrorText(result);
        return false;
    }
    result = Media::FF().avformat_find_stream_info(input, nullptr);
    // A failed stream-info lookup is passed through as the index, so one message reports both
    // failures.
    const int index = result < 0 ? result : Media::FF().av_find_best_stream(input, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0) {
        error = "\"" + file + "\" holds no music: " + ErrorText(index);
        return false;
    }
    source = input->streams[index];
    const AVOutputFormat* mp4 = Media::FF().av_guess_format("mp4", nullptr, nullptr);
    // avformat_query_codec returns 1 only when the muxer can store the codec; 0 and negative
    // results are both refused.
    if (Media::FF().avformat_query_codec(mp4, source->codecpar->codec_id, FF_COMPLIANCE_NORMAL) != 1) {
        error = "the music \"" + file + "\" is " + Media::FF().avcodec_get_name(source->codecpar->codec_id) +
                ", which an MP4 file cannot carry without re-encoding (MP3 can)";
        return false;
    }
    // An MP3 decoder drops the encoder's start padding; the demuxer reports
    // the first sample kept as the stream's start.
    if (source->start_time != AV_NOPTS_VALUE) startPadding = source->start_time;
    pending = Media::FF().av_packet_alloc();
    return pending != nullptr;
}

bool MusicTrack::AddTo(Mp4Output& output, std::string& error) {
    target = Media::FF().avformat_new_stream(output.Context(), nullptr);
    if (target == nullptr) {
        error = "cannot add the music to the video";
        return false;
    }
    const int result = Media::FF().avcodec_parameters_copy(target->codecpar, source->codecpar);
    if (result < 0) {
        error = "cannot add the music to the video: " + ErrorText(result);
        return false;
    }
    // Clearing the source container's tag lets the MP4 muxer choose its own.
    target->codecpar->codec_tag = 0;
    // A hint only: the muxer may change it in Start, which is why packets are rescaled when
    // copied.
    target->time_base = source->time_base;
    return true;
}

bool MusicTrack::CopyUntil(int64_t end, AVRational base, Mp4Output& output, std::string& error) {
    while (!ended) {
        if (!havePending) {
            const int result = Media::FF().av_read_frame(input, pending);
            if (result == AVERROR_EOF) {
                ended = true;
                break;
            }
            if (result < 0) {
                error = "cannot read the music \"" + path + "\": " + ErrorText(result);
                return false;
            }
            if (pending->stream_index != source->index) {
                Media::FF().av_packet_unref(pending);
                continue;
            }
            if (pending->pts == AV_NOPTS_VALUE) pending->pts = pending->dts;
            if (pending->dts == AV_NOPTS_VALUE) pending->dts = pending->pts;
            if (pending->pts == AV_NOPTS_VALUE) {
                error = "the music \"" + path + "\" has packets without a time";
                return false;
            }
            // With start_time 50 ticks, a packet at pts 50 lands at 0; padding packets before it
            // get negative times.
            pending->pts -= startPadding;
            pending->dts -= startPadding;
            havePending = true;
        }
        // The comparison is exact across time bases. With end 30 in 1/30 and a packet at pts 44100
        // in 1/44100, both are one second, so the loop stops and the packet stays pending for the
        // next call.
        if (Media::FF().av_compare_ts(pending->pts, source->time_base, end, base) >= 0) break;
        Media::FF().av_packet_rescale_ts(pending, source->time_base, target->time_base);
        pending->stream_index = target->index;
        // -1 marks the byte position as unknown, since the input's offset means nothing in the
        // output.
        pending->pos = -1;
        // Cleared before Write, which takes the packet over and leaves it blank, so the next pass
        // reads a fresh one.
        havePending = false;
        if (!output.Write(pending, error)) return false;
    }
    return true;
}

}  // namespace Platform::Media
