// The stereo downmix: the part each stored channel has in the left and the right output.
#include "audio/downmix.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Reduces interleaved frames of many channels to two by weighted sums, keeping no state between
// calls. The channel order is first turned into a role for each stored channel, and the roles
// decide how much of it goes to either side. Those weights are worked out once per call and scaled
// to add up to at most one per side. The frame loop then needs nothing but integer sums.
enum Role { left, right, centre, lfe, left_back, right_back, back_centre, other };

// The roles of the channels in their stored order.
std::vector<Role> roles_of(int channels, ChannelOrder order)
{
    if (order == ChannelOrder::wave) {
        // The position alone gives the role. Channels 6 and 7 count as full left and right; 9 and
        // 10 are treated like the back pair.
        static const Role mask[] = { left, right, centre, lfe, left_back, right_back, left, right,
            back_centre, left_back, right_back };
        std::vector<Role> roles;
        for (int c = 0; c < channels; ++c)
            roles.push_back(c < int(sizeof mask / sizeof mask[0]) ? mask[c] : other);
        return roles;
    }
    switch (channels) {
    case 3:
        return { left, centre, right };
    case 4:
        return { left, right, left_back, right_back };
    case 5:
        return { left, centre, right, left_back, right_back };
    case 6:
        return { left, centre, right, left_back, right_back, lfe };
    case 7:
        return { left, centre, right, left_back, right_back, back_centre, lfe };
    case 8:
        return { left, centre, right, left_back, right_back, left_back, right_back, lfe };
    default: {
        // Reached with nine or more channels, since the caller turns away two or fewer; the writes
        // to roles[0] and roles[1] rely on that.
        std::vector<Role> roles(size_t(channels), other);
        roles[0] = left;
        roles[1] = right;
        return roles;
    }
    }
}

} // namespace

AudioBuffer downmix_to_stereo(const AudioBuffer& input, ChannelOrder order)
{
    const AudioFormat f = input.format;
    if (f.channels <= 2 || (f.bits != 8 && f.bits != 16))
        return input;
    std::vector<Role> roles = roles_of(f.channels, order);
    // Gains in 1/65536: full for a side's own channels, -3 dB for what is shared.
    std::vector<int64_t> to_left(size_t(f.channels)), to_right(size_t(f.channels));
    for (size_t c = 0; c < roles.size(); ++c) {
        switch (roles[c]) {
        case left:
            to_left[c] = 65536;
            break;
        case right:
            to_right[c] = 65536;
            break;
        case left_back:
            to_left[c] = 46341;
            break;
        case right_back:
            to_right[c] = 46341;
            break;
        case centre:
        case back_centre:
        case other:
            to_left[c] = to_right[c] = 46341;
            break;
        // Both weights keep their initial 0, so this channel adds nothing to the sums below
        // either.
        case lfe:
            break;
        }
    }
    int64_t left_sum = 0, right_sum = 0;
    for (size_t c = 0; c < roles.size(); ++c) {
        left_sum += to_left[c];
        right_sum += to_right[c];
    }
    // Rounding down keeps each side's total at or below 65536. With six channels in vorbis order
    // the left sum is 65536 + 2 * 46341 = 158218, giving weights 27145, 19195 and 19195, together
    // 65535.
    for (size_t c = 0; c < roles.size(); ++c) {
        to_left[c] = left_sum ? to_left[c] * 65536 / left_sum : 0;
        to_right[c] = right_sum ? to_right[c] * 65536 / right_sum : 0;
    }
    int32_t frames = input.frames();
    int bytes = f.bits / 8;
    ByteBuffer out = ByteBuffer::with_size(size_t(frames) * 2 * size_t(bytes));
    const uint8_t* in = input.bytes.data();
    uint8_t* o = out.writable_data();
    size_t stride = size_t(f.channels) * size_t(bytes);
    for (int32_t i = 0; i < frames; ++i) {
        const uint8_t* frame = in + size_t(i) * stride;
        int64_t l = 0, r = 0;
        for (int c = 0; c < f.channels; ++c) {
            int32_t v;
            if (bytes == 2) {
                int16_t s;
                std::memcpy(&s, frame + c * 2, 2);
                v = s;
            } else {
                // 8-bit samples are unsigned with silence at 128, so they are centred before
                // weighting and moved back on output.
                v = int32_t(frame[c]) - 128;
            }
            l += v * to_left[size_t(c)];
            r += v * to_right[size_t(c)];
        }
        // Division rounds toward zero for both signs, where a shift would turn small negative sums
        // into -1.
        int32_t lv = int32_t(l / 65536), rv = int32_t(r / 65536);
        if (bytes == 2) {
            int16_t a = int16_t(std::clamp(lv, -32768, 32767)), b = int16_t(std::clamp(rv, -32768, 32767));
            std::memcpy(o + size_t(i) * 4, &a, 2);
            std::memcpy(o + size_t(i) * 4 + 2, &b, 2);
        } else {
            o[size_t(i) * 2] = uint8_t(std::clamp(lv + 128, 0, 255));
            o[size_t(i) * 2 + 1] = uint8_t(std::clamp(rv + 128, 0, 255));
        }
    }
    AudioBuffer result(out, AudioFormat { 2, f.bits, f.rate });
    // The new buffer has to carry the mark on, because later filters such as the equalizer drop
    // their held audio when they see it.
    result.restart = input.restart;
    return result;
}
