// MS ADPCM: the block arithmetic, the block coder and the DecoderADPCM and EncoderADPCM nodes.
#pragma once

#include "audio/codec_nodes.h"

#include <cstddef>
#include <cstdint>

// Block size in bytes for a rate and channel count.
int32_t adpcm_block_size(int32_t rate, int32_t channels);
// Samples per channel in a block of 4-bit codes.
int32_t adpcm_samples_per_block(int32_t block_size, int32_t channels);

// Decodes `length` ÷ block_size whole blocks into 16-bit samples (blocks × samples per block ×
// channels of them); a block with a predictor above 6 decodes as silence.
void adpcm_decode(const uint8_t* data, size_t length, int32_t channels, int32_t block_size, int16_t* out);

// Encodes one block of samples per block × channels interleaved samples into block_size bytes,
// trying every predictor, each with an initial step size taken from its first residuals, and
// keeping the one with the smallest largest error (then the smallest squared error; ties: lower).
// Each code is the step nearest to the difference.
void adpcm_encode_block(const int16_t* samples, int32_t channels, int32_t block_size, uint8_t* out);

class DecoderADPCM : public PullDecoder<BlockBuffer> {
protected:
    AudioBuffer decode(const BlockBuffer& payload) override;
    int32_t units_for(int32_t) override { return 1; }
};

class EncoderADPCM : public BlockEncoder<BlockBuffer> {
public:
    ~EncoderADPCM() override;
    // (block size × rate ÷ samples per block) × 8 once the first block is made; 0 before.
    int32_t bit_rate();

protected:
    AudioBuffer make_block(const AudioFormat& format) override;
    BlockBuffer encode_block(const AudioBuffer& block) override;

private:
    int32_t m_bit_rate = 0;
};
