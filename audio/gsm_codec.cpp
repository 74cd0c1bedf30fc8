// GSM 6.10 nodes: libgsm with its WAV49 option, two frames per 65-byte block.
#include "audio/gsm_codec.h"

#include <gsm.h>

#include <cstring>

namespace {

// With WAV49 set, the state alternates between the two halves of a 65-byte block, so calls on one
// state must come in pairs, first half then second.
gsm_state* make_state()
{
    gsm g = gsm_create();
    int one = 1;
    gsm_option(g, GSM_OPT_WAV49, &one);
    return g;
}

} // namespace

DecoderGSM::DecoderGSM()
    : m_gsm(make_state())
{
}

DecoderGSM::~DecoderGSM()
{
    ScopedLock guard(lock());
    gsm_destroy(m_gsm);
}

void DecoderGSM::reset_state()
{
    // A new state drops the decoding history and expects the first half of a block again.
    gsm_destroy(m_gsm);
    m_gsm = make_state();
}

AudioBuffer DecoderGSM::decode(const ByteBuffer& payload)
{
    // A partial block at the end is dropped: 194 bytes give 2 blocks, so 1280 bytes or 640
    // samples.
    size_t blocks = payload.size() / 65;
    ByteBuffer out = ByteBuffer::with_size(blocks * 640);
    auto* samples = reinterpret_cast<gsm_signal*>(out.writable_data());
    std::memset(samples, 0, blocks * 640);
    for (size_t b = 0; b < blocks; ++b) {
        gsm_byte block[65];
        std::memcpy(block, payload.data() + b * 65, 65);
        gsm_decode(m_gsm, block, samples + b * 320);
        gsm_decode(m_gsm, block + 33, samples + b * 320 + 160);
    }
    return AudioBuffer(out, { 1, 16, 8000 });
}

EncoderGSM::EncoderGSM()
    : m_gsm(make_state())
{
}

EncoderGSM::~EncoderGSM()
{
    // Flushing comes first, because encoding what is still held needs m_gsm and this class's
    // encode_block.
    flush();
    ScopedLock guard(lock());
    gsm_destroy(m_gsm);
}

AudioBuffer EncoderGSM::make_block(const AudioFormat& format)
{
    if (!(format == AudioFormat { 1, 16, 8000 }))
        return AudioBuffer();
    return AudioBuffer(ByteBuffer::with_size(640), format);
}

ByteBuffer EncoderGSM::encode_block(const AudioBuffer& block)
{
    ByteBuffer out = ByteBuffer::with_size(65);
    gsm_byte* bytes = out.writable_data();
    std::memset(bytes, 0, 65);
    gsm_signal samples[320];
    std::memcpy(samples, block.bytes.data(), 640);
    gsm_encode(m_gsm, samples, bytes);
    // A frame is 260 bits, or 32 and a half bytes: the encoder writes 32 bytes and carries 4 bits
    // into the second call's 33, while the decoder reads 33 and then 32.
    gsm_encode(m_gsm, samples + 160, bytes + 32);
    return out;
}
