// GSM 6.10 in the 65-byte WAV49 framing: the DecoderGSM and EncoderGSM nodes over libgsm.
#pragma once

#include "audio/codec_nodes.h"

struct gsm_state;

// Decodes whole 65-byte blocks (two frames each) to 320 samples of 16-bit mono at 8000 per second.
class DecoderGSM : public PullDecoder<ByteBuffer> {
public:
    DecoderGSM();
    ~DecoderGSM() override;

protected:
    AudioBuffer decode(const ByteBuffer& payload) override;
    // 320 samples a block.
    int32_t units_for(int32_t frames) override { return (frames + 319) / 320; }
    void reset_state() override;

private:
    gsm_state* m_gsm;
};

// Takes 16-bit mono at 8000 samples per second, 320 samples a block.
class EncoderGSM : public BlockEncoder<ByteBuffer> {
public:
    EncoderGSM();
    ~EncoderGSM() override;
    int32_t bit_rate() { return 13000; }

protected:
    AudioBuffer make_block(const AudioFormat& format) override;
    ByteBuffer encode_block(const AudioBuffer& block) override;

private:
    gsm_state* m_gsm;
};
