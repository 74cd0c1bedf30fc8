// MPEG audio frame headers (Mp3Header, parse_mp3_header) and the payload of the MP3 path (Mp3FrameBuffer).
#pragma once

#include "foundation/byte_buffer.h"

#include <cstddef>
#include <cstdint>
#include <utility>

struct Mp3Header {
    int32_t version = 0; // 1 MPEG-1, 2 MPEG-2, 3 MPEG-2.5
    int32_t layer = 0;
    int32_t channels = 0;
    int32_t rate = 0;
    int32_t bitrate = 0; // kbit/s
    int32_t frame_length = 0; // bytes, padding included
    int32_t samples_per_frame = 0;

    // Same stream: version, layer, rate, samples per frame and channels agree.
    bool matches(const Mp3Header& other) const
    {
        return version == other.version && layer == other.layer && rate == other.rate
            && samples_per_frame == other.samples_per_frame && channels == other.channels;
    }
};

// Parses the four header bytes; false (header unchanged) when they are no frame header.
bool parse_mp3_header(const uint8_t* bytes, Mp3Header& header);

// The frame count of a Xing, "Info" or VBRI frame (the tag frame an encoder puts first, which
// holds no audio), or -1 when the frame holds no such count. `length` bytes are available.
int64_t mp3_info_frame_count(const uint8_t* frame, size_t length, const Mp3Header& header);

// MP3 data: bytes and the count of the valid bytes at their start. From the reader the bytes
// start at a frame's first header byte and the count is the frame's length; from the encoder
// they are encoded bytes. An empty buffer with count 0 means the end of the data.
struct Mp3FrameBuffer {
    ByteBuffer bytes;
    int32_t count = 0;

    Mp3FrameBuffer() = default;
    Mp3FrameBuffer(ByteBuffer b, int32_t valid)
        : bytes(std::move(b))
        , count(valid)
    {
    }
    size_t size() const { return bytes.size(); }
};
