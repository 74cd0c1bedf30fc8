// Reading skin files and their headers, plain or inside a ZIP archive, and the work-area fit test.
#include "skin/skin_file.h"

#include "foundation/file.h"
#include "foundation/path.h"
#include "foundation/text.h"
#include "foundation/zip_reader.h"

#include <algorithm>

namespace {

// Reads a skin's bytes or only its header from a path, and picks the work area and scale that suit
// a screen. A path is tried as a ZIP archive first, where the first entry with the skin extension
// decides; without such an entry the file itself is read as a plain skin. read_skin_header and
// choose_work_area validate the header, while read_skin_data returns the bytes unchecked.
constexpr char16_t skin_magic[4] = { 0x0421, 0x043A, 0x0438, 0x043D };

// Low byte first: the bytes 21 04 (hex) give 0x0421, whatever the byte order of the machine. The
// caller must make sure that at + 1 lies inside the data.
uint16_t unit_at(const uint8_t* data, std::size_t at)
{
    return static_cast<uint16_t>(data[at] | data[at + 1] << 8);
}

// A 32-unit text field: a zero unit inside it, and only zero units after the first one.
bool is_terminated_field(const uint8_t* data, std::size_t at)
{
    // "ab" followed by zeros passes; "ab", a zero and then "c" fails, and so do 32 units without a
    // zero.
    bool ended = false;
    for (int i = 0; i < 32; ++i) {
        uint16_t unit = unit_at(data, at + 2 * i);
        if (ended && unit != 0)
            return false;
        if (unit == 0)
            ended = true;
    }
    return ended;
}

bool has_skin_extension(const std::u16string& name)
{
    return to_lower(path_extension(name)) == u"skin";
}

// Reads count bytes of a stream into data, in pieces so that a size the stream cannot back is never
// allocated at once; false when fewer arrived.
bool read_all(ReadStream& stream, uint32_t count, std::vector<uint8_t>& data)
{
    constexpr uint32_t piece = 1 << 16;
    data.clear();
    while (data.size() < count) {
        std::size_t have = data.size();
        // The last piece is cut to what remains: 100000 bytes are read as 65536 and 34464.
        uint32_t want = std::min<uint32_t>(piece, count - static_cast<uint32_t>(have));
        data.resize(have + want);
        uint32_t n = stream.read(data.data() + have, want);
        // Trimmed to what arrived, so the next piece continues without a gap after a short read. A
        // read of nothing ends the loop.
        data.resize(have + n);
        if (n == 0)
            break;
    }
    return data.size() == count;
}

} // namespace

std::u16string SkinHeader::field(std::size_t at) const
{
    std::u16string out;
    // The offset is in bytes, the length in 16-bit units; the text ends at the first zero unit or
    // after 32.
    for (int i = 0; i < 32; ++i) {
        uint16_t unit = unit_at(bytes.data(), at + 2 * i);
        if (unit == 0)
            break;
        out.push_back(static_cast<char16_t>(unit));
    }
    return out;
}

bool is_valid_skin_header(const uint8_t* data, std::size_t size)
{
    // Must come first, as the checks below read at fixed offsets.
    if (size < skin_header_size)
        return false;
    for (int i = 0; i < 4; ++i)
        if (unit_at(data, 2 * i) != skin_magic[i])
            return false;
    return is_terminated_field(data, 8) && is_terminated_field(data, 476);
}

bool read_skin_header(const std::u16string& path, SkinHeader& header)
{
    // Clears what an earlier use of the same header left behind. After a false result the contents
    // are not to be relied on.
    header.bytes.fill(0);
    {
        // The inner block ends the archive reader's life before the same path is opened as a plain
        // file.
        ZipStoredReader zip(path);
        if (zip.is_open()) {
            for (std::u16string name = zip.next_entry(); !name.empty(); name = zip.next_entry()) {
                if (!has_skin_extension(name))
                    continue;
                uint32_t got
                    = zip.size() >= skin_header_size ? zip.read(header.bytes.data(), skin_header_size) : 0;
                // The first skin entry settles the result: if it is too short or invalid, neither
                // later entries nor the plain file are tried.
                return got == skin_header_size && is_valid_skin_header(header.bytes.data(), skin_header_size);
            }
        }
    }
    File file(path, File::mode_read);
    if (!file.is_open())
        return false;
    uint32_t got = 0;
    // One read may deliver less than asked, so it repeats until the header is full or nothing more
    // comes.
    while (got < skin_header_size) {
        uint32_t n = file.read(header.bytes.data() + got, static_cast<uint32_t>(skin_header_size - got));
        if (n == 0)
            break;
        got += n;
    }
    return got == skin_header_size && is_valid_skin_header(header.bytes.data(), skin_header_size);
}

bool read_skin_data(const std::u16string& path, std::vector<uint8_t>& data)
{
    data.clear();
    {
        ZipStoredReader zip(path);
        if (zip.is_open()) {
            for (std::u16string name = zip.next_entry(); !name.empty(); name = zip.next_entry()) {
                if (!has_skin_extension(name))
                    continue;
                return read_all(zip, zip.size(), data);
            }
        }
    }
    File file(path, File::mode_read);
    if (!file.is_open())
        return false;
    // An empty file gives true with no bytes, as nothing was missing.
    return read_all(file, file.size(), data);
}

bool choose_work_area(
    const SkinHeader* header, const std::u16string& name, SkinPair size, SkinPair* work_area, int32_t* scale)
{
    if (!header || !is_valid_skin_header(header->bytes.data(), header->bytes.size()))
        return false;
    // Set after the header test: an invalid header leaves both outputs untouched, while later
    // refusals leave scale 1 and a 0 x 0 area.
    if (scale)
        *scale = 1;
    if (work_area)
        *work_area = { 0, 0 };
    std::u16string devices = header->devices();
    // An empty device list suits every device.
    if (!devices.empty() && devices.find(u'P') == std::u16string::npos)
        return false;
    if (!name.empty() && name != header->compatibility())
        return false;
    auto [W, H] = size;
    if (W == 0 && H == 0)
        return true;
    // This is the waste of a 0 x 0 area, so with the strict comparison below an empty slot is
    // never chosen. 64 bits keep the products from overflowing.
    int64_t best = (int64_t(W) + 1) * H;
    bool taken = false;
    for (int s = 1; s <= 2; ++s) {
        for (int i = 0; i < skin_work_area_count; ++i) {
            auto [w, h] = header->work_area(i);
            int64_t rest_w = int64_t(W) - int64_t(s) * w;
            int64_t rest_h = int64_t(H) - int64_t(s) * h;
            if (rest_w < 0 || rest_h < 0)
                continue;
            // One column left over costs as much as the full screen height, so width decides
            // first. On 480 x 640, a 240 x 320 area wastes 640 * 240 + 320 = 153920 at scale 1 and
            // 0 at scale 2, so scale 2 wins.
            int64_t waste = int64_t(H) * rest_w + rest_h;
            // On a tie the earlier candidate stays, which favours scale 1 and the lower slot.
            if (waste < best) {
                best = waste;
                taken = true;
                // The area is stored unscaled; the caller multiplies it by the scale to get screen
                // pixels.
                if (work_area)
                    *work_area = { w, h };
                if (scale)
                    *scale = s;
            }
        }
    }
    return taken;
}

SkinPair scale_point(SkinPair point, double factor)
{
    // The casts cut toward zero: 5 * 1.5 gives 7, and -5 * 1.5 gives -7.
    return { static_cast<int32_t>(point.first * factor), static_cast<int32_t>(point.second * factor) };
}
