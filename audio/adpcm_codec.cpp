// The MS ADPCM block coder and its pipeline nodes.
#include "audio/adpcm_codec.h"

#include "audio/wave_header.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// Step factors in 256ths, indexed by the raw nibble. Small codes shrink the step to about 0.9 of
// itself and large ones widen it; entries 8 to 15 belong to the negative codes -8 to -1, so the
// greatest factor, 768, goes with -8.
const int32_t adaptation[16]
    = { 230, 230, 230, 230, 307, 409, 512, 614, 768, 614, 512, 409, 307, 230, 230, 230 };

// The step size grows by at most 768 / 256 per code: it is held where the next product still
// fits (only damaged or crafted blocks get there).
constexpr int32_t max_delta = INT32_MAX / 768;

// A step of 100 with nibble 7 becomes 614 * 100 >> 8 = 239, and with nibble 0 it becomes 89. The
// floor of 16 keeps the step from dying out and keeps the division in encode away from zero.
int32_t next_delta(int32_t nibble, int32_t delta)
{
    // delta lies within 16..max_delta (or is a 16-bit value from a block header): the product fits.
    return std::clamp((adaptation[nibble] * delta) >> 8, 16, max_delta);
}

int16_t read16(const uint8_t* p)
{
    // Low byte first; the cast restores the sign, so FF FF reads as -1.
    return int16_t(p[0] | p[1] << 8);
}

void write16(uint8_t* p, int32_t v)
{
    p[0] = uint8_t(v & 0xFF);
    p[1] = uint8_t((v >> 8) & 0xFF);
}

// The running state of one channel: s1 is the latest sample, s2 the one before it, c1 and c2 are
// the predictor's weights in 256ths. Encoding and decoding must change this state in the same way,
// or the two drift apart within a block.
struct Channel {
    int32_t delta;
    int32_t s1;
    int32_t s2;
    int32_t c1;
    int32_t c2;

    int32_t decode(int32_t code)
    {
        // With c1 256, c2 0, s1 100 and a step of 16, code 14 stands for -2: the prediction is 100
        // and the sample 100 - 32 = 68.
        int32_t prediction = (s1 * c1 + s2 * c2) >> 8;
        int32_t signed_code = code & 8 ? code - 16 : code;
        int32_t sample = std::clamp(prediction + delta * signed_code, -32768, 32767);
        s2 = s1;
        s1 = sample;
        delta = next_delta(code, delta);
        return sample;
    }

    // Codes one sample with the step nearest to it; answers the nibble and leaves the
    // reconstruction in s1.
    int32_t encode(int32_t sample, int32_t& error)
    {
        int32_t prediction = (s1 * c1 + s2 * c2) >> 8;
        int32_t difference = sample - prediction;
        int32_t half = delta / 2;
        // Half a step is added away from zero, so the truncating division rounds to the nearest
        // code: at a step of 16, a difference of 25 gives 33 / 16 = 2 and -25 gives -2. A
        // difference beyond the range is held at -8 or 7, and the remainder shows up in the error.
        int32_t code = std::clamp((difference >= 0 ? difference + half : difference - half) / delta, -8, 7);
        int32_t rebuilt = std::clamp(prediction + delta * code, -32768, 32767);
        error = std::abs(sample - rebuilt);
        int32_t nibble = code & 0xF;
        delta = next_delta(nibble, delta);
        s2 = s1;
        // The next prediction starts from the rebuilt sample, not the true one, because that is
        // all a decoder has.
        s1 = rebuilt;
        return nibble;
    }
};

// The step size a block starts with: half the predictor's mean residual over its first samples.
int32_t initial_delta(const int16_t* in, int32_t channels, int32_t c, int32_t n, int32_t predictor)
{
    int32_t c1 = adpcm_coefficients[predictor][0];
    int32_t c2 = adpcm_coefficients[predictor][1];
    int64_t sum = 0;
    int32_t count = 0;
    // Looks at up to four frames after the two that the header stores. Residuals of 100, 60, 80
    // and 80 sum to 320, and 320 / (2 * 4) gives a step of 40.
    for (int32_t i = 2; i < std::min(n, 6); ++i) {
        int32_t prediction = (in[(i - 1) * channels + c] * c1 + in[(i - 2) * channels + c] * c2) >> 8;
        sum += std::abs(in[i * channels + c] - prediction);
        ++count;
    }
    // A block of only two frames has no residual to measure and takes the smallest step.
    if (count == 0)
        return 16;
    return int32_t(std::clamp<int64_t>(sum / (2 * count), 16, max_delta));
}

// The starting values stand for no trial yet: any real result has a smaller worst error, so the
// first predictor is always kept at first.
struct Trial {
    int32_t worst = INT32_MAX; // largest error
    int64_t squares = 0; // sum of squared errors
};

// Encodes the block with one predictor; answers its errors.
Trial encode_with(
    const int16_t* in, int32_t channels, int32_t block_size, int32_t n, int32_t predictor, uint8_t* out)
{
    // Writes the header first, one field at a time for all channels: a predictor byte, then the
    // step, the second frame and the first frame as two bytes each. That is 7 bytes per channel,
    // and adpcm_decode reads the same order. The input is interleaved and must hold n frames.
    Channel state[2];
    uint8_t* p = out;
    for (int32_t c = 0; c < channels; ++c)
        *p++ = uint8_t(predictor);
    for (int32_t c = 0; c < channels; ++c) {
        state[c] = { initial_delta(in, channels, c, n, predictor), in[channels + c], in[c],
            adpcm_coefficients[predictor][0], adpcm_coefficients[predictor][1] };
    }
    for (int32_t c = 0; c < channels; ++c, p += 2)
        write16(p, state[c].delta);
    for (int32_t c = 0; c < channels; ++c, p += 2)
        write16(p, in[channels + c]); // sample 1: the second frame
    for (int32_t c = 0; c < channels; ++c, p += 2)
        write16(p, in[c]); // sample 2: the first frame
    Trial trial;
    trial.worst = 0;
    std::memset(p, 0, size_t(out + block_size - p));
    auto count = [&trial](int32_t error) {
        trial.worst = std::max(trial.worst, error);
        trial.squares += int64_t(error) * error;
    };
    if (channels == 1) {
        for (int32_t i = 2; i < n; ++i) {
            int32_t error;
            int32_t nibble = state[0].encode(in[i], error);
            count(error);
            size_t at = size_t(i - 2);
            // Mono packs two samples into a byte with the earlier one in the high half. The plain
            // assignment clears the low half, which the next sample then fills.
            if (at % 2 == 0)
                p[at / 2] = uint8_t(nibble << 4);
            else
                p[at / 2] |= uint8_t(nibble);
        }
    } else {
        for (int32_t i = 2; i < n; ++i) {
            int32_t error_l, error_r;
            int32_t left = state[0].encode(in[2 * i], error_l);
            int32_t right = state[1].encode(in[2 * i + 1], error_r);
            count(error_l);
            count(error_r);
            // Stereo uses one byte per frame, left in the high half and right in the low half.
            p[i - 2] = uint8_t(left << 4 | right);
        }
    }
    return trial;
}

} // namespace

int32_t adpcm_block_size(int32_t rate, int32_t channels)
{
    // 44100 Hz in stereo gives 1024 * 2 = 2048 bytes. The largest result for two channels is 4096,
    // the size of the scratch blocks in adpcm_encode_block, so both must grow together.
    if (rate < 22050)
        return 256 * channels;
    if (rate < 44100)
        return 512 * channels;
    if (rate < 96000)
        return 1024 * channels;
    return 2048 * channels;
}

int32_t adpcm_samples_per_block(int32_t block_size, int32_t channels)
{
    // The 7 header bytes per channel are taken off, the rest holds 4-bit codes shared by the
    // channels, and the header itself supplies the last two frames. A stereo block of 2048 bytes
    // holds (2048 - 14) * 8 / 8 + 2 = 2036 frames.
    return (block_size - 7 * channels) * 8 / (4 * channels) + 2;
}

void adpcm_decode(const uint8_t* data, size_t length, int32_t channels, int32_t block_size, int16_t* out)
{
    if (channels < 1 || channels > 2 || block_size < 7 * channels)
        return;
    int32_t n = adpcm_samples_per_block(block_size, channels);
    // A partial block at the end is ignored. The caller's output must have room for n frames per
    // channel for every whole block.
    size_t blocks = length / size_t(block_size);
    for (size_t b = 0; b < blocks; ++b) {
        const uint8_t* p = data + b * size_t(block_size);
        int16_t* o = out + b * size_t(n) * size_t(channels);
        // Cleared first, so that a block with a predictor index above 6 comes out as silence of
        // full length and the blocks after it keep their place in time.
        std::memset(o, 0, sizeof(int16_t) * size_t(n) * size_t(channels));
        Channel state[2];
        bool valid = true;
        for (int32_t c = 0; c < channels; ++c) {
            if (p[c] > 6)
                valid = false;
            else
                state[c] = { 0, 0, 0, adpcm_coefficients[p[c]][0], adpcm_coefficients[p[c]][1] };
        }
        if (!valid)
            continue;
        p += channels;
        for (int32_t c = 0; c < channels; ++c, p += 2)
            state[c].delta = read16(p);
        for (int32_t c = 0; c < channels; ++c, p += 2)
            state[c].s1 = read16(p);
        for (int32_t c = 0; c < channels; ++c, p += 2)
            state[c].s2 = read16(p);
        for (int32_t c = 0; c < channels; ++c) {
            // s2 is the older of the two header samples and therefore goes out first.
            o[c] = int16_t(state[c].s2);
            o[channels + c] = int16_t(state[c].s1);
        }
        if (channels == 1) {
            for (int32_t i = 2; i < n; ++i) {
                size_t at = size_t(i - 2);
                int32_t code = at % 2 == 0 ? p[at / 2] >> 4 : p[at / 2] & 0xF;
                o[i] = int16_t(state[0].decode(code));
            }
        } else {
            for (int32_t i = 2; i < n; ++i) {
                o[2 * i] = int16_t(state[0].decode(p[i - 2] >> 4));
                o[2 * i + 1] = int16_t(state[1].decode(p[i - 2] & 0xF));
            }
        }
    }
}

void adpcm_encode_block(const int16_t* samples, int32_t channels, int32_t block_size, uint8_t* out)
{
    // Two scratch blocks of the largest size; the better one is kept by swapping.
    uint8_t scratch[2][4096];
    // After each swap, trial points at the block that does not hold the best result, so the next
    // attempt cannot overwrite it.
    uint8_t* best = scratch[0];
    uint8_t* trial = scratch[1];
    int32_t n = adpcm_samples_per_block(block_size, channels);
    // The smallest largest error wins, then the smallest squared error (ties: the lower predictor).
    Trial kept;
    for (int32_t p = 0; p < 7; ++p) {
        Trial t = encode_with(samples, channels, block_size, n, p, trial);
        if (t.worst < kept.worst || (t.worst == kept.worst && t.squares < kept.squares)) {
            kept = t;
            std::swap(best, trial);
        }
    }
    std::memcpy(out, best, size_t(block_size));
}

AudioBuffer DecoderADPCM::decode(const BlockBuffer& payload)
{
    int32_t channels = payload.format.channels;
    int32_t size = payload.block_size;
    if (channels < 1 || channels > 2 || payload.format.bits != 4 || size < 7 * channels)
        return AudioBuffer();
    // With bits checked to be 4, this equals adpcm_samples_per_block. The two must agree, since
    // adpcm_decode places its blocks by that function in the buffer sized here.
    int32_t n = (size - 7 * channels) * 8 / (channels * payload.format.bits) + 2;
    size_t blocks = payload.size() / size_t(size);
    ByteBuffer out = ByteBuffer::with_size(blocks * size_t(n) * size_t(channels) * 2);
    adpcm_decode(payload.bytes.data(), payload.size(), channels, size,
        reinterpret_cast<int16_t*>(out.writable_data()));
    return AudioBuffer(out, { channels, 16, payload.format.rate });
}

EncoderADPCM::~EncoderADPCM()
{
    // Flushed while this class is still whole; from a base destructor, a virtual call would no
    // longer reach the overrides of this class.
    flush();
}

int32_t EncoderADPCM::bit_rate()
{
    ScopedLock guard(lock());
    return m_bit_rate;
}

AudioBuffer EncoderADPCM::make_block(const AudioFormat& format)
{
    if (format.bits != 16 || (format.channels != 1 && format.channels != 2) || format.rate <= 0)
        return AudioBuffer();
    int32_t size = adpcm_block_size(format.rate, format.channels);
    int32_t n = adpcm_samples_per_block(size, format.channels);
    // Bytes per second times 8, with the product formed in 64 bits. For 44100 Hz stereo, 2048 *
    // 44100 / 2036 gives 44359 and the result is 354872; the division truncates before the
    // multiplication.
    m_bit_rate = int32_t(int64_t(size) * format.rate / n * 8);
    // Sized to exactly the n frames that one encoded block takes in.
    return AudioBuffer(ByteBuffer::with_size(size_t(n) * 2 * size_t(format.channels)), format);
}

BlockBuffer EncoderADPCM::encode_block(const AudioBuffer& block)
{
    int32_t channels = block.format.channels;
    // The size is worked out anew from the same rate and channels as in make_block, so both agree.
    // The block must hold all of its frames, because the coder reads n of them whatever its
    // length.
    int32_t size = adpcm_block_size(block.format.rate, channels);
    ByteBuffer out = ByteBuffer::with_size(size_t(size));
    adpcm_encode_block(
        reinterpret_cast<const int16_t*>(block.bytes.data()), channels, size, out.writable_data());
    return BlockBuffer(out, { channels, 4, block.format.rate }, size);
}
