// The records that move through the audio pipeline: AudioFormat, AudioBuffer and BlockBuffer.
#pragma once

#include "foundation/byte_buffer.h"

#include <cstdint>
#include <utility>

// Channels, bits per sample and samples per second; all three zero means no format.
struct AudioFormat {
    int32_t channels = 0;
    int32_t bits = 0;
    int32_t rate = 0;

    bool operator==(const AudioFormat&) const = default;
    // Bytes of one sample frame: channels × whole bytes per sample.
    int32_t frame_bytes() const { return channels * ((bits + 7) / 8); }
};

// PCM bytes with their format. Copies share the bytes; samples are interleaved by channel, 8-bit
// samples unsigned around 128, 16-bit samples signed little-endian.
struct AudioBuffer {
    ByteBuffer bytes;
    AudioFormat format;
    // The first buffer of a new item or after a seek: nodes that hold audio back drop what they
    // hold from before. Playback sets it at the media file's output; other nodes leave it false.
    bool restart = false;

    AudioBuffer() = default;
    AudioBuffer(ByteBuffer b, AudioFormat f)
        : bytes(std::move(b))
        , format(f)
    {
    }

    size_t size() const { return bytes.size(); }
    bool empty() const { return bytes.size() == 0; }
    // Number of whole sample frames; 0 for an empty buffer.
    int32_t frames() const;
};

// Whole MS ADPCM blocks: the format gives channels, 4 bits and the rate.
struct BlockBuffer : AudioBuffer {
    int32_t block_size = 0;

    BlockBuffer() = default;
    BlockBuffer(ByteBuffer b, AudioFormat f, int32_t block)
        : AudioBuffer(std::move(b), f)
        , block_size(block)
    {
    }
};

// Splits off the first n sample frames: the result shares the bytes; the buffer keeps the rest.
// When the buffer holds fewer than n frames, the result is all of it and the buffer becomes
// empty with a zero format.
AudioBuffer cut_front(AudioBuffer& buffer, int32_t n);

// The frames of a, then those of b, in b's format; b itself when a is empty.
AudioBuffer joined(const AudioBuffer& a, const AudioBuffer& b);
