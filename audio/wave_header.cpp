// Reading and writing the WAV header: the common part, the chunk search and the three kinds.
#include "audio/wave_header.h"

#include <cstring>

// WAV headers are read and written field by field, with numbers stored low byte first. WaveHeader
// handles the common layout and calls on its kinds for the bytes that differ: read_extension and
// write_extension cover the end of the "fmt " chunk, and check_kind decides whether the fields are
// acceptable. Reading goes strictly forward, from "fmt " through an optional "fact" to "data", and
// leaves the file at the first audio byte. This table holds the coefficient pairs for ADPCM.
const int32_t adpcm_coefficients[7][2] = {
    { 256, 0 },
    { 512, -256 },
    { 0, 0 },
    { 192, 64 },
    { 240, 0 },
    { 460, -208 },
    { 392, -232 },
};

bool read_u16(File& file, uint16_t& value)
{
    uint8_t b[2];
    if (file.read(b, 2) != 2)
        return false;
    value = uint16_t(b[0] | b[1] << 8);
    return true;
}

bool read_u32(File& file, uint32_t& value)
{
    uint8_t b[4];
    if (file.read(b, 4) != 4)
        return false;
    // The top byte is made unsigned before the shift, since a value of 128 or more would otherwise
    // reach the sign bit of an int. The bytes 44 AC 00 00 give 44100.
    value = b[0] | b[1] << 8 | b[2] << 16 | uint32_t(b[3]) << 24;
    return true;
}

bool write_u16(File& file, uint16_t value)
{
    uint8_t b[2] = { uint8_t(value), uint8_t(value >> 8) };
    return file.write(b, 2) == 2;
}

bool write_u32(File& file, uint32_t value)
{
    uint8_t b[4] = { uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24) };
    return file.write(b, 4) == 4;
}

bool write_tag(File& file, const char* tag)
{
    return file.write(tag, 4) == 4;
}

namespace {

bool read_tag(File& file, char* tag)
{
    return file.read(tag, 4) == 4;
}

bool expect_tag(File& file, const char* tag)
{
    char got[4];
    return read_tag(file, got) && std::memcmp(got, tag, 4) == 0;
}

// Moves to an absolute position given in 64 bits; false beyond the end of the file.
bool seek_to(File& file, uint64_t position)
{
    // A position equal to the file size is accepted, so a chunk ending exactly there can be
    // skipped; the next tag read then fails.
    if (position > file.size())
        return false;
    return file.seek(uint32_t(position));
}

// Walks the chunks from the present position to the one named; its size comes back and the
// file is left at its first byte. Chunks are skipped by their size and the pad byte after an
// odd size.
bool find_chunk(File& file, const char* tag, uint32_t& size)
{
    while (true) {
        char got[4];
        if (!read_tag(file, got) || !read_u32(file, size))
            return false;
        if (std::memcmp(got, tag, 4) == 0)
            return true;
        // The sum is made in 64 bits so a huge size can't wrap round to an earlier position. A
        // chunk of 5 bytes at position 50 leads to 56.
        uint64_t next = uint64_t(file.position()) + size + (size & 1);
        if (!seek_to(file, next))
            return false;
    }
}

} // namespace

// Any failure returns false at once, and fields read up to then keep their new values, so the
// header is only usable after true.
bool WaveHeader::read(File& file)
{
    if (!file.is_open())
        return false;
    if (!expect_tag(file, "RIFF") || !read_u32(file, riff_size) || !expect_tag(file, "WAVE")
        || !expect_tag(file, "fmt ") || !read_u32(file, format_chunk_size))
        return false;
    uint16_t channels, bits;
    uint32_t rate;
    if (!read_u16(file, format_tag) || !read_u16(file, channels) || !read_u32(file, rate)
        || !read_u32(file, avg_bytes_per_sec) || !read_u16(file, block_align) || !read_u16(file, bits))
        return false;
    // A rate that doesn't fit a signed 32-bit number becomes 0, which is refused further down.
    format = { channels, bits, int32_t(rate > 0x7FFFFFFF ? 0 : rate) };
    uint32_t consumed = 0;
    if (!read_extension(file, consumed))
        return false;
    // The size is tested against 16 first, because the unsigned subtraction would wrap below it.
    if (format_chunk_size < 16 || format_chunk_size - 16 < consumed)
        return false;
    // Whatever the kind didn't read is skipped along with the pad byte. A PCM chunk of 18 bytes
    // leaves 2 to skip; an ADPCM chunk of 50 with 34 consumed leaves none.
    uint64_t rest = uint64_t(format_chunk_size) - 16 - consumed + (format_chunk_size & 1);
    if (rest && !seek_to(file, uint64_t(file.position()) + rest))
        return false;
    // The search only moves forward, so a "fact" chunk placed after "data" isn't accepted for the
    // kinds that need one.
    if (has_fact()) {
        uint32_t size, samples;
        if (!find_chunk(file, "fact", size))
            return false;
        uint32_t at = file.position();
        if (size < 4 || !read_u32(file, samples))
            return false;
        fact_offset = at;
        set_fact_samples(samples);
        // The seek counts from the chunk's first byte, so anything behind the sample count is
        // passed over too.
        if (!seek_to(file, uint64_t(at) + size + (size & 1)))
            return false;
    }
    if (format.channels == 0 || format.rate == 0 || block_align == 0 || !check_kind())
        return false;
    uint32_t size;
    if (!find_chunk(file, "data", size))
        return false;
    data_size = size;
    data_offset = file.position();
    // The size field is the four bytes just before the audio data.
    data_size_offset = data_offset - 4;
    return true;
}

// Sizes and format fields must be filled in beforehand, as nothing is computed here. The chain
// stops at the first failed write, leaving a partial header.
bool WaveHeader::write(File& file)
{
    if (!file.is_open())
        return false;
    return write_tag(file, "RIFF") && write_u32(file, riff_size) && write_tag(file, "WAVE")
        && write_tag(file, "fmt ") && write_u32(file, format_chunk_size) && write_u16(file, format_tag)
        && write_u16(file, uint16_t(format.channels)) && write_u32(file, uint32_t(format.rate))
        && write_u32(file, avg_bytes_per_sec) && write_u16(file, block_align)
        && write_u16(file, uint16_t(format.bits)) && write_extension(file) && write_tag(file, "data")
        && write_u32(file, data_size);
}

// Nothing is read and consumed stays 0, so read skips any extra bytes. Another format tag is
// refused here, before the later chunks are searched.
bool WaveHeaderPCM::read_extension(File&, uint32_t&)
{
    return format_tag == 1;
}

bool WaveHeaderPCM::write_extension(File&)
{
    return true;
}

bool WaveHeaderPCM::check_kind() const
{
    return format.bits != 0;
}

void WaveHeaderADPCM::set_standard_coefficients()
{
    // The count is in pairs, while the vector is flat and receives 14 values; clearing it first
    // makes repeated calls harmless.
    coefficient_count = 7;
    coefficients.clear();
    for (const auto& pair : adpcm_coefficients) {
        coefficients.push_back(pair[0]);
        coefficients.push_back(pair[1]);
    }
}

bool WaveHeaderADPCM::read_extension(File& file, uint32_t& consumed)
{
    uint16_t extension, count;
    if (!read_u16(file, extension) || !read_u16(file, samples_per_block) || !read_u16(file, count))
        return false;
    // These are the three two-byte fields just read; the coefficient bytes are added once they are
    // in.
    consumed = 6;
    coefficient_count = count;
    // Pairs beyond the "fmt " chunk would refuse the header anyway: refuse it before reading them
    // (another format's bytes can claim tens of thousands). The pairs come in one read.
    if (6 + uint64_t(count) * 4 > (format_chunk_size > 16 ? format_chunk_size - 16 : 0))
        return false;
    std::vector<uint8_t> raw(size_t(count) * 4);
    if (count && file.read(raw.data(), uint32_t(raw.size())) != raw.size())
        return false;
    coefficients.assign(size_t(count) * 2, 0);
    // Going through int16_t restores the sign: the bytes 00 FF become -256.
    for (size_t i = 0; i < coefficients.size(); ++i)
        coefficients[i] = int16_t(uint16_t(raw[i * 2] | raw[i * 2 + 1] << 8));
    consumed += uint32_t(raw.size());
    return true;
}

bool WaveHeaderADPCM::write_extension(File& file)
{
    // The extension size excludes its own field: two bytes each for samples and count, plus four
    // per pair, so 7 pairs give 32. Coefficients missing from the vector are written as 0.
    if (!write_u16(file, uint16_t((coefficient_count + 1) * 4)) || !write_u16(file, samples_per_block)
        || !write_u16(file, uint16_t(coefficient_count)))
        return false;
    for (int32_t i = 0; i < coefficient_count * 2; ++i) {
        int32_t value = size_t(i) < coefficients.size() ? coefficients[size_t(i)] : 0;
        if (!write_u16(file, uint16_t(int16_t(value))))
            return false;
    }
    // The "fact" chunk goes out here because write continues directly with "data".
    return write_tag(file, "fact") && write_u32(file, 4) && write_u32(file, fact_samples);
}

bool WaveHeaderADPCM::check_kind() const
{
    // The smallest block accepted is 7 bytes for mono and 14 for stereo.
    return format_tag == 2 && (format.channels == 1 || format.channels == 2) && format.bits == 4
        && coefficient_count == 7 && samples_per_block != 0 && block_align >= 7 * format.channels;
}

bool WaveHeaderGSM::read_extension(File& file, uint32_t& consumed)
{
    uint16_t extension;
    if (!read_u16(file, extension) || !read_u16(file, samples_per_block))
        return false;
    // Two two-byte fields were read, the extension size and the samples per block.
    consumed = 4;
    return true;
}

bool WaveHeaderGSM::write_extension(File& file)
{
    return write_u16(file, 2) && write_u16(file, samples_per_block) && write_tag(file, "fact")
        && write_u32(file, 4) && write_u32(file, fact_samples);
}

bool WaveHeaderGSM::check_kind() const
{
    // Only one layout is accepted: mono at 8000 Hz, with 320 samples, or 40 ms, in each block of
    // 65 bytes.
    return format_tag == 49 && format.channels == 1 && format.rate == 8000 && samples_per_block == 320
        && block_align == 65;
}
