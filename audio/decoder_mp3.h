// Mp3FrameDecoder, one libmad decoding state, and DecoderMP3, the node that turns MP3 frames into 16-bit PCM.
#pragma once

#include "audio/codec_nodes.h"
#include "audio/mp3_frame.h"

#include <cstdint>
#include <memory>

// libmad's stream, frame and synthesis state in one heap block.
class Mp3FrameDecoder {
public:
    // The decoder, or null when memory is short.
    static std::unique_ptr<Mp3FrameDecoder> create();
    ~Mp3FrameDecoder();

    // Decodes one frame from the input into 16-bit little-endian PCM, interleaved. Result: 0 done,
    // 1 the input ran short, -1 a recoverable stream error, -2 any other error, 2 the output is
    // too small.
    int decode_frame(const uint8_t* input, size_t count, uint8_t* output, size_t capacity, size_t& consumed,
        size_t& written);

    // The conversion of one channel of libmad samples (28 fractional bits) to 16 bits, carrying
    // each rounding and limiting difference into the channel's next sample.
    static void convert(const int32_t* samples, int count, int16_t* out, int stride);

private:
    Mp3FrameDecoder() = default;
    struct State;
    State* m_state = nullptr;
};

// One frame per pull; frames that libmad refuses give nothing and are skipped.
class DecoderMP3 : public PullDecoder<Mp3FrameBuffer> {
public:
    DecoderMP3();
    // Starts the frame decoder afresh.
    void reset();

protected:
    AudioBuffer decode(const Mp3FrameBuffer& payload) override;
    int32_t units_for(int32_t) override { return 1; }

private:
    std::unique_ptr<Mp3FrameDecoder> m_decoder;
};
