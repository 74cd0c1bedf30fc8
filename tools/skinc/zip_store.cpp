// Stored-entry ZIP writer: local headers with sizes and CRC-32, the central directory and its end record.
#include "zip_store.h"

namespace skinc {

namespace {

// Table-driven CRC-32, least significant bit first; the table is filled on the first call and
// reused afterwards.
uint32_t crc32(const std::vector<uint8_t>& data)
{
    static uint32_t table[256];
    static bool ready = false;
    if (!ready) {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            // One round per bit of the index: 128 shifts down to 1 in seven rounds, and the eighth
            // turns it into 0xEDB88320.
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
        ready = true;
    }
    uint32_t c = 0xFFFFFFFFu;
    for (uint8_t b : data)
        c = table[(c ^ b) & 0xFF] ^ (c >> 8);
    // The final inversion cancels the initial one for empty data, giving 0.
    return c ^ 0xFFFFFFFFu;
}

void put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(v & 0xFF);
    out.push_back((v >> 8) & 0xFF);
}

// Low half first keeps the output little-endian: 0x04034B50 is written as 50 4B 03 04.
void put32(std::vector<uint8_t>& out, uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

} // namespace

// Builds local records and the directory in one pass, so both keep the order of the entries.
std::vector<uint8_t> make_stored_zip(const std::vector<ZipEntry>& entries)
{
    std::vector<uint8_t> out, directory;
    // Day sits in bits 0-4, month in bits 5-8, years since 1980 above. Fixed values make equal
    // input give identical bytes.
    const uint32_t dos_time = 0, dos_date = (1 << 5) | 1; // 1980-01-01 00:00
    for (const auto& entry : entries) {
        uint32_t crc = crc32(entry.data);
        uint32_t size = static_cast<uint32_t>(entry.data.size());
        // Taken before the header is appended, because the directory must point at the header's
        // first byte.
        uint32_t local = static_cast<uint32_t>(out.size());
        put32(out, 0x04034B50);
        put16(out, 10); // version needed
        put16(out, 0); // flags
        put16(out, 0); // method: stored
        put16(out, dos_time);
        put16(out, dos_date);
        put32(out, crc);
        // Compressed and uncompressed size are equal for stored data.
        put32(out, size);
        put32(out, size);
        put16(out, static_cast<uint32_t>(entry.name.size()));
        put16(out, 0);
        out.insert(out.end(), entry.name.begin(), entry.name.end());
        out.insert(out.end(), entry.data.begin(), entry.data.end());

        put32(directory, 0x02014B50);
        put16(directory, 20); // made by
        put16(directory, 10);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, dos_time);
        put16(directory, dos_date);
        put32(directory, crc);
        put32(directory, size);
        put32(directory, size);
        put16(directory, static_cast<uint32_t>(entry.name.size()));
        put16(directory, 0); // extra
        put16(directory, 0); // comment
        put16(directory, 0); // disk
        put16(directory, 0); // internal attributes
        put32(directory, 0); // external attributes
        put32(directory, local);
        directory.insert(directory.end(), entry.name.begin(), entry.name.end());
    }
    // Must be read before the directory is appended. One entry with a 5-byte name and 10 data
    // bytes gives 30 + 5 + 10 = 45.
    uint32_t directory_offset = static_cast<uint32_t>(out.size());
    out.insert(out.end(), directory.begin(), directory.end());
    put32(out, 0x06054B50);
    put16(out, 0);
    put16(out, 0);
    // Entries on this disk, then in total; equal in a single-disk archive.
    put16(out, static_cast<uint32_t>(entries.size()));
    put16(out, static_cast<uint32_t>(entries.size()));
    put32(out, static_cast<uint32_t>(directory.size()));
    put32(out, directory_offset);
    put16(out, 0);
    return out;
}

} // namespace skinc
