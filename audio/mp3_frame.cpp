// The MPEG audio frame-header parser with its bit-rate and sample-rate tables.
#include "audio/mp3_frame.h"

#include <cstring>

namespace {

// kbit/s by row (version - 1) × 3 + (layer - 1) and bit-rate index; MPEG-2.5 uses the MPEG-2 rows.
const int16_t bitrates[9][16] = {
    { 0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0 },
    { 0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0 },
    { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0 },
    { 0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0 },
    { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0 },
    { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0 },
    { 0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0 },
    { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0 },
    { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0 },
};

// Hz by version - 1 and the header's two-bit rate index. The index value 3 has no column, so it
// has to be rejected before the lookup.
const int32_t rates[3][3] = { { 44100, 48000, 32000 }, { 22050, 24000, 16000 }, { 11025, 12000, 8000 } };

} // namespace

bool parse_mp3_header(const uint8_t* b, Mp3Header& header)
{
    uint32_t h = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
    uint32_t layer_bits = (h >> 17) & 3;
    uint32_t bitrate_index = (h >> 12) & 15;
    uint32_t rate_index = (h >> 10) & 3;
    // The sync is eleven set bits. The other tests also protect the table lookups below: layer
    // bits 0 would give layer 4, which for version 3 is row 9 of a nine-row table.
    if ((h & 0xFFE00000u) != 0xFFE00000u || layer_bits == 0 || bitrate_index == 0 || bitrate_index == 15
        || rate_index == 3)
        return false;
    Mp3Header r;
    // Second byte 0xFB has both bits set and gives 1, 0xF3 has only the upper one and gives 2,
    // 0xE3 has neither and gives 3.
    r.version = (b[1] & 0x10) ? ((b[1] & 0x08) ? 1 : 2) : 3;
    // The layer is stored backwards: bits 3 mean layer 1, bits 1 mean layer 3.
    r.layer = 4 - int32_t(layer_bits);
    r.bitrate = bitrates[(r.version - 1) * 3 + (r.layer - 1)][bitrate_index];
    r.rate = rates[r.version - 1][rate_index];
    if (r.bitrate == 0 || r.rate == 0)
        return false;
    r.channels = (b[3] >> 6) == 3 ? 1 : 2;
    int32_t padding = (h >> 9) & 1;
    // Layer 1 is measured in slots of four bytes, so the division is truncated before the × 4 and
    // padding adds a whole slot.
    if (r.layer == 1) {
        r.frame_length = (12000 * r.bitrate / r.rate + padding) * 4;
        r.samples_per_frame = 384;
    } else if (r.layer == 3 && r.version != 1) {
        // 576 samples / 8 bits × 1000 gives the 72000.
        r.frame_length = 72000 * r.bitrate / r.rate + padding;
        r.samples_per_frame = 576;
    } else {
        // 128 kbit/s at 44100 Hz: 18432000 / 44100 truncates to 417 bytes, 418 with padding.
        r.frame_length = 144000 * r.bitrate / r.rate + padding;
        r.samples_per_frame = 1152;
    }
    header = r;
    return true;
}

namespace {

uint32_t big_endian32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

} // namespace

int64_t mp3_info_frame_count(const uint8_t* frame, size_t length, const Mp3Header& header)
{
    if (header.layer != 3)
        return -1;
    // The Xing tag follows the side information, whose size depends on version and channels.
    size_t side = header.version == 1 ? (header.channels == 1 ? 17 : 32) : (header.channels == 1 ? 9 : 17);
    size_t at = 4 + side;
    // Twelve bytes cover the tag, the flags and the count.
    if (length >= at + 12
        && (std::memcmp(frame + at, "Xing", 4) == 0 || std::memcmp(frame + at, "Info", 4) == 0)) {
        uint32_t flags = big_endian32(frame + at + 4);
        // Bit 0 of the flags tells whether the frame count is present.
        if (!(flags & 1))
            return -1;
        return big_endian32(frame + at + 8);
    }
    // VBRI: always 32 bytes after the header.
    if (length >= 36 + 18 && std::memcmp(frame + 36, "VBRI", 4) == 0)
        return big_endian32(frame + 36 + 14);
    return -1;
}
