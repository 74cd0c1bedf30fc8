// FFmpeg (the ASF demuxer, the WMA decoders and the resampler of the media player control), opened
// with dlopen when first used, so that a process that plays no WMA never loads it. The functions the
// platform calls are bound into a table and reached by their own names: a file includes this header
// in place of FFmpeg's and calls them as before. While FFmpeg cannot be opened, no input format is
// found (av_find_input_format gives null), so no file opens, and nothing else is reached.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

// Every FFmpeg function the platform calls.
#define WAVORIUM_FFMPEG_FUNCTIONS(F)                                                                         \
    F(av_channel_layout_default)                                                                             \
    F(av_channel_layout_uninit)                                                                              \
    F(av_dict_free)                                                                                          \
    F(av_dict_set)                                                                                           \
    F(av_find_input_format)                                                                                  \
    F(av_frame_alloc)                                                                                        \
    F(av_frame_free)                                                                                         \
    F(av_frame_unref)                                                                                        \
    F(av_log_set_level)                                                                                      \
    F(av_packet_alloc)                                                                                       \
    F(av_packet_free)                                                                                        \
    F(av_packet_unref)                                                                                       \
    F(av_read_frame)                                                                                         \
    F(av_seek_frame)                                                                                         \
    F(avcodec_alloc_context3)                                                                                \
    F(avcodec_find_decoder)                                                                                  \
    F(avcodec_flush_buffers)                                                                                 \
    F(avcodec_free_context)                                                                                  \
    F(avcodec_open2)                                                                                         \
    F(avcodec_parameters_to_context)                                                                         \
    F(avcodec_receive_frame)                                                                                 \
    F(avcodec_send_packet)                                                                                   \
    F(avformat_close_input)                                                                                  \
    F(avformat_find_stream_info)                                                                             \
    F(avformat_open_input)                                                                                   \
    F(swr_alloc_set_opts2)                                                                                   \
    F(swr_convert)                                                                                           \
    F(swr_free)                                                                                              \
    F(swr_init)

namespace platform::host {

struct FfmpegFunctions {
#define WAVORIUM_FFMPEG_MEMBER(name) decltype(&::name) name = nullptr;
    WAVORIUM_FFMPEG_FUNCTIONS(WAVORIUM_FFMPEG_MEMBER)
#undef WAVORIUM_FFMPEG_MEMBER
};

// The table, FFmpeg opened at the first call.
const FfmpegFunctions& ffmpeg();

} // namespace platform::host

// The names, for the files that call FFmpeg (the loader itself binds the table under them).
#ifndef WAVORIUM_FFMPEG_TABLE_ONLY
#define av_channel_layout_default ::platform::host::ffmpeg().av_channel_layout_default
#define av_channel_layout_uninit ::platform::host::ffmpeg().av_channel_layout_uninit
#define av_dict_free ::platform::host::ffmpeg().av_dict_free
#define av_dict_set ::platform::host::ffmpeg().av_dict_set
#define av_find_input_format ::platform::host::ffmpeg().av_find_input_format
#define av_frame_alloc ::platform::host::ffmpeg().av_frame_alloc
#define av_frame_free ::platform::host::ffmpeg().av_frame_free
#define av_frame_unref ::platform::host::ffmpeg().av_frame_unref
#define av_log_set_level ::platform::host::ffmpeg().av_log_set_level
#define av_packet_alloc ::platform::host::ffmpeg().av_packet_alloc
#define av_packet_free ::platform::host::ffmpeg().av_packet_free
#define av_packet_unref ::platform::host::ffmpeg().av_packet_unref
#define av_read_frame ::platform::host::ffmpeg().av_read_frame
#define av_seek_frame ::platform::host::ffmpeg().av_seek_frame
#define avcodec_alloc_context3 ::platform::host::ffmpeg().avcodec_alloc_context3
#define avcodec_find_decoder ::platform::host::ffmpeg().avcodec_find_decoder
#define avcodec_flush_buffers ::platform::host::ffmpeg().avcodec_flush_buffers
#define avcodec_free_context ::platform::host::ffmpeg().avcodec_free_context
#define avcodec_open2 ::platform::host::ffmpeg().avcodec_open2
#define avcodec_parameters_to_context ::platform::host::ffmpeg().avcodec_parameters_to_context
#define avcodec_receive_frame ::platform::host::ffmpeg().avcodec_receive_frame
#define avcodec_send_packet ::platform::host::ffmpeg().avcodec_send_packet
#define avformat_close_input ::platform::host::ffmpeg().avformat_close_input
#define avformat_find_stream_info ::platform::host::ffmpeg().avformat_find_stream_info
#define avformat_open_input ::platform::host::ffmpeg().avformat_open_input
#define swr_alloc_set_opts2 ::platform::host::ffmpeg().swr_alloc_set_opts2
#define swr_convert ::platform::host::ffmpeg().swr_convert
#define swr_free ::platform::host::ffmpeg().swr_free
#define swr_init ::platform::host::ffmpeg().swr_init
#endif
