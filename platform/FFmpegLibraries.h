// FFmpeg's libraries, opened when a video or a music file is first read or
// written rather than when the program starts. Linked, they and the codec
// libraries they bring (some 130 shared objects) are mapped into every
// process at its start, a tenth of a second of processor time each time,
// more under the sanitizers, though most runs (validate, a frame, play)
// never touch a video.
//
// Internal to platform/: the callers of FFmpeg open the libraries at their
// entry points and then call through `FF()`:
//
//   if (!Media::OpenLibraries(error)) return false;
//   AVFrame* frame = Media::FF().av_frame_alloc();
#pragma once

#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libswscale/swscale.h>
}

// Every FFmpeg function lumo calls (those the headers define inline, such
// as av_q2d, need no library).
#define LUMO_FFMPEG_FUNCTIONS(X)                                                                               \
    X(av_compare_ts) X(av_d2q) X(av_dict_free) X(av_dict_set) X(av_dict_set_int) X(av_find_best_stream)       \
    X(av_frame_alloc) X(av_frame_free) X(av_frame_get_buffer) X(av_frame_make_writable) X(av_guess_format)     \
    X(av_interleaved_write_frame) X(av_log_set_level) X(av_packet_alloc) X(av_packet_free)                    \
    X(av_packet_rescale_ts) X(av_packet_unref) X(av_read_frame) X(av_rescale_q) X(av_strerror)                \
    X(av_write_trailer) X(avcodec_alloc_context3) X(avcodec_find_encoder_by_name) X(avcodec_free_context)     \
    X(avcodec_get_name) X(avcodec_open2) X(avcodec_parameters_copy) X(avcodec_parameters_from_context)        \
    X(avcodec_receive_packet) X(avcodec_send_frame) X(avformat_alloc_output_context2) X(avformat_close_input) \
    X(avformat_find_stream_info) X(avformat_free_context) X(avformat_new_stream) X(avformat_open_input)       \
    X(avformat_query_codec) X(avformat_write_header) X(avio_closep) X(avio_flush) X(avio_open)                \
    X(sws_freeContext) X(sws_getCoefficients) X(sws_getContext) X(sws_scale) X(sws_setColorspaceDetails)

namespace Platform::Media {

struct Libraries {
#define LUMO_FFMPEG_POINTER(name) decltype(&::name) name = nullptr;
    LUMO_FFMPEG_FUNCTIONS(LUMO_FFMPEG_POINTER)
#undef LUMO_FFMPEG_POINTER
};

// Opens the libraries (once, whichever thread asks first) and silences
// their own messages: callers report failures in their own words. False,
// with why in `error`, when they cannot be opened.
bool OpenLibraries(std::string& error);

// The libraries' functions; only after OpenLibraries succeeded.
const Libraries& FF();

}  // namespace Platform::Media
