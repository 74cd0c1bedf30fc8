// The image decompression entry's BMP decoder: every bit depth made by ImageMagick, both row
// orders, and files cut short or with headers that lie.
#include "win/gdi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A file that cannot be opened gives an empty vector and no error, so the table tests assert that
// the data is not empty before they decode it.
Bytes fixture(const std::string& name)
{
    std::ifstream in(std::string(WAVORIUM_TEST_FIXTURES) + "/bmp/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// State behind the data callback, passed to it through lParam. read_piece never moves `at` past
// the data's size, so the subtraction of `at` from that size cannot wrap.
struct Reader {
    const Bytes* data;
    size_t at = 0;
    size_t piece = 4096;
    DWORD extra = 0; // a lying callback reports more than it was asked for
};

DWORD CALLBACK read_piece(LPSTR buffer, DWORD size, LPARAM param)
{
    auto* reader = reinterpret_cast<Reader*>(param);
    // The least of what is asked for, the piece limit and what is left. At the end of the data
    // this is 0, and the callback then reports 0 bytes.
    size_t n = std::min<size_t>({ size_t(size), reader->piece, reader->data->size() - reader->at });
    if (n)
        std::memcpy(buffer, reader->data->data() + reader->at, n);
    reader->at += n;
    // The surplus is added only to a delivery that holds data, so the end is still reported as 0
    // even by a lying callback. `at` has moved by the true count alone.
    return DWORD(n) + (n ? reader->extra : 0);
}

struct Image {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    bool ok = false;
};

// Feeds the bytes through read_piece and copies the resulting bitmap into an Image. A refused file
// comes back with ok false and no pixels.
Image decode(const Bytes& data, size_t piece = 4096, int max_width = 10000, DWORD extra = 0)
{
    Reader reader { &data, 0, piece, extra };
    // A non-null start value, so the check after a failure shows that the call itself cleared the
    // result.
    HBITMAP bitmap = reinterpret_cast<HBITMAP>(1);
    DecompressImageInfo info {};
    uint8_t work[4096];
    info.dwSize = sizeof info;
    info.pbBuffer = work;
    info.dwBufferMax = sizeof work;
    info.phBM = &bitmap;
    info.iBitDepth = 32;
    info.lParam = reinterpret_cast<LPARAM>(&reader);
    info.iScale = 100;
    info.iMaxWidth = max_width;
    info.iMaxHeight = 10000;
    info.pfnGetData = read_piece;
    info.crTransparentOverride = 0xFFFFFFFF;
    Image image;
    HRESULT result = DecompressImageIndirect(&info);
    if (FAILED(result)) {
        EXPECT_EQ(bitmap, nullptr) << "a failure leaves no bitmap";
        return image;
    }
    BITMAP record {};
    EXPECT_EQ(GetObject(bitmap, sizeof record, &record), int(sizeof record));
    EXPECT_EQ(record.bmBitsPixel, 32);
    image.ok = true;
    image.width = record.bmWidth;
    image.height = record.bmHeight;
    const auto* bits = static_cast<const uint32_t*>(record.bmBits);
    // Rows of 32-bit pixels need no padding, so width * height values cover the picture, with the
    // first row in memory taken as the top one. The copy must come before DeleteObject, since the
    // bits belong to the bitmap.
    image.pixels.assign(bits, bits + size_t(image.width) * image.height);
    // The expected pictures hold 24-bit colours, so the top byte is dropped before comparing.
    for (auto& p : image.pixels)
        p &= 0xFFFFFF;
    DeleteObject(bitmap);
    return image;
}

// The colour picture of the fixture script, top row first.
const uint32_t colour_picture[15] = {
    0xFF0000,
    0x00FF00,
    0x0000FF,
    0xFFFFFF,
    0x000000, //
    0x000000,
    0xFFFFFF,
    0xFF0000,
    0x00FF00,
    0x0000FF, //
    0x848484,
    0xFF0000,
    0x000000,
    0x0000FF,
    0xFFFFFF,
};
const uint32_t mono_picture[15] = {
    0xFFFFFF,
    0,
    0xFFFFFF,
    0,
    0, //
    0,
    0xFFFFFF,
    0,
    0xFFFFFF,
    0xFFFFFF, //
    0xFFFFFF,
    0xFFFFFF,
    0,
    0,
    0xFFFFFF,
};

// The assertions on the size come before the loop because it indexes 15 pixels. A failed one
// leaves only this helper, not the calling test.
void expect_picture(const Image& image, const uint32_t* expected, int tolerance)
{
    ASSERT_TRUE(image.ok);
    ASSERT_EQ(image.width, 5);
    ASSERT_EQ(image.height, 3);
    for (int i = 0; i < 15; ++i) {
        // Each channel is compared alone, so an error in one cannot carry into the next. Example
        // for tolerance 4: 0x84 is 132, five bits keep 132 / 8 = 16, and 16 * 8 gives 128, which
        // is off by 4.
        for (int shift : { 0, 8, 16 }) {
            int got = int(image.pixels[i] >> shift) & 0xFF, want = int(expected[i] >> shift) & 0xFF;
            EXPECT_LE(std::abs(got - want), tolerance) << "pixel " << i << " channel shift " << shift;
        }
    }
}

struct DepthCase {
    const char* file;
    const uint32_t* picture;
    int tolerance; // 16-bit channels keep 5 or 6 bits
};

class BmpDepths : public ::testing::TestWithParam<DepthCase> { };

TEST_P(BmpDepths, DecodesToTheSourcePicture)
{
    const DepthCase& c = GetParam();
    Bytes data = fixture(c.file);
    ASSERT_FALSE(data.empty()) << c.file;
    expect_picture(decode(data), c.picture, c.tolerance);
    // Seven bytes are less than the 14-byte file header, so even that arrives in more than one
    // call.
    expect_picture(decode(data, 7), c.picture, c.tolerance); // the callback may deliver little at a time
}

INSTANTIATE_TEST_SUITE_P(Table, BmpDepths,
    ::testing::Values(DepthCase { "rgb24.bmp", colour_picture, 0 },
        DepthCase { "os2_24.bmp", colour_picture, 0 }, DepthCase { "rgb32.bmp", colour_picture, 0 },
        DepthCase { "rgb32_masks.bmp", colour_picture, 0 }, DepthCase { "rgb555.bmp", colour_picture, 4 },
        DepthCase { "rgb565.bmp", colour_picture, 4 }, DepthCase { "pal4.bmp", colour_picture, 0 },
        DepthCase { "mono1.bmp", mono_picture, 0 }));

// The picture here is 5 by 4, so expect_picture does not fit; the palette file is compared with
// its 24-bit counterpart instead.
TEST(Bmp, EightBitPaletteMatchesTheTrueColourFile)
{
    Image palette = decode(fixture("pal8.bmp")), direct = decode(fixture("many24.bmp"));
    ASSERT_TRUE(palette.ok);
    ASSERT_TRUE(direct.ok);
    EXPECT_EQ(palette.width, 5);
    EXPECT_EQ(palette.height, 4);
    EXPECT_EQ(palette.pixels, direct.pixels);
}

// Copies through memcpy because header offsets such as 10 and 22 are not multiples of 4. The value
// is taken in the host's byte order, and the caller must keep at + 4 within the data.
uint32_t get32(const Bytes& d, size_t at)
{
    uint32_t v;
    std::memcpy(&v, d.data() + at, 4);
    return v;
}
void put32(Bytes& d, size_t at, uint32_t v)
{
    std::memcpy(d.data() + at, &v, 4);
}
void put16(Bytes& d, size_t at, uint16_t v)
{
    std::memcpy(d.data() + at, &v, 2);
}

TEST(Bmp, TopDownRowsWithANegativeHeight)
{
    Bytes data = fixture("rgb24.bmp");
    // Offset 10 holds the start of the pixels. A row is 5 * 3 = 15 bytes, padded to a multiple of
    // 4, so 16.
    const size_t offset = get32(data, 10), stride = 16;
    Bytes flipped = data;
    // Row 0 receives row 2 and the reverse. Reading from the untouched `data` matters, as swapping
    // within one buffer this way would overwrite a row before it is read.
    for (size_t row = 0; row < 3; ++row)
        std::memcpy(
            flipped.data() + offset + row * stride, data.data() + offset + (2 - row) * stride, stride);
    // The height lies at offset 22; a negative one says that the top row is stored first.
    put32(flipped, 22, uint32_t(-3));
    expect_picture(decode(flipped), colour_picture, 0);
}

// Rebuilds a 16-bit file with a 124-byte header as one with a 40-byte header: plain (5-5-5) or
// with its three masks after the header.
Bytes with_small_header(const Bytes& v5, bool masks)
{
    // Keeps the 14-byte file header and the first 40 bytes of the info header.
    Bytes out(v5.begin(), v5.begin() + 14 + 40);
    put32(out, 14, 40);
    // The masks are the 12 bytes at offsets 54 to 65. Without them, the compression field at
    // offset 30 becomes 0, so that no masks are expected.
    if (masks)
        out.insert(out.end(), v5.begin() + 14 + 40, v5.begin() + 14 + 52);
    else
        put32(out, 30, 0);
    // Set after the masks are in place, so the offset is 66 with them and 54 without. The next
    // line still reads the old offset from v5.
    put32(out, 10, uint32_t(out.size()));
    out.insert(out.end(), v5.begin() + get32(v5, 10), v5.end());
    return out;
}

TEST(Bmp, SixteenBitsWithTheSmallHeader)
{
    expect_picture(decode(with_small_header(fixture("rgb555.bmp"), false)), colour_picture, 4);
    expect_picture(decode(with_small_header(fixture("rgb565.bmp"), true)), colour_picture, 4);
}

TEST(Bmp, EveryTruncationIsRefused)
{
    Bytes data = fixture("pal4.bmp");
    // Tries every proper prefix, from no bytes to one byte short. The full file must decode
    // afterwards, which shows that the cuts caused the refusals.
    for (size_t length = 0; length < data.size(); ++length) {
        Bytes cut(data.begin(), data.begin() + length);
        EXPECT_FALSE(decode(cut).ok) << "cut to " << length << " bytes";
    }
    EXPECT_TRUE(decode(data).ok);
}

struct Lie {
    const char* what;
    const char* file;
    size_t at;
    int size; // 2 or 4 bytes
    uint32_t value;
};

class BmpLies : public ::testing::TestWithParam<Lie> { };

TEST_P(BmpLies, IsRefused)
{
    const Lie& lie = GetParam();
    Bytes data = fixture(lie.file);
    // An empty file would be refused too and let the test pass without trying the lie.
    ASSERT_FALSE(data.empty());
    // The size picks how many bytes are overwritten; the signature row has size 1 and takes the
    // last branch.
    if (lie.size == 4)
        put32(data, lie.at, lie.value);
    else if (lie.size == 2)
        put16(data, lie.at, uint16_t(lie.value));
    else
        data[lie.at] = uint8_t(lie.value);
    EXPECT_FALSE(decode(data).ok) << lie.what;
}

// Offsets count from the start of the file: 18 is the width, 22 the height, 28 the depth, 30 the
// compression, 46 the palette count, and 54, 58 and 62 the three masks. Height 4 is one row more
// than the picture has. Mask 0x0701 has bits 0 and 8 to 10 set, hence the gap.
INSTANTIATE_TEST_SUITE_P(Table, BmpLies,
    ::testing::Values(Lie { "signature", "rgb24.bmp", 0, 1, 'X' },
        Lie { "pixels beyond the end", "rgb24.bmp", 10, 4, 60 },
        Lie { "pixel offset past the file", "rgb24.bmp", 10, 4, 0xFFFFFFF0 },
        Lie { "pixels inside the header", "rgb24.bmp", 10, 4, 20 },
        Lie { "header size", "rgb24.bmp", 14, 4, 41 },
        Lie { "huge header size", "rgb24.bmp", 14, 4, 0x7FFFFFFF },
        Lie { "width zero", "rgb24.bmp", 18, 4, 0 },
        Lie { "negative width", "rgb24.bmp", 18, 4, uint32_t(-5) },
        Lie { "width far too large", "rgb24.bmp", 18, 4, 0x40000000 },
        Lie { "height zero", "rgb24.bmp", 22, 4, 0 },
        Lie { "most negative height", "rgb24.bmp", 22, 4, 0x80000000 },
        Lie { "taller than the data", "rgb24.bmp", 22, 4, 4 }, Lie { "two planes", "rgb24.bmp", 26, 2, 2 },
        Lie { "seven bits", "rgb24.bmp", 28, 2, 7 }, Lie { "run-length compression", "pal4.bmp", 30, 4, 2 },
        Lie { "bit fields at 24 bits", "rgb24.bmp", 30, 4, 3 },
        Lie { "more palette colours than the depth has", "pal4.bmp", 46, 4, 17 },
        Lie { "palette entries used but not there", "pal4.bmp", 46, 4, 2 },
        Lie { "palette count far beyond the depth", "mono1.bmp", 46, 4, 0x7FFFFFFF },
        Lie { "overlapping masks", "rgb565.bmp", 54, 4, 0x07E0 },
        Lie { "mask with a gap", "rgb565.bmp", 58, 4, 0x0701 }, Lie { "empty mask", "rgb565.bmp", 62, 4, 0 },
        Lie { "16-bit mask above 16 bits", "rgb565.bmp", 54, 4, 0x1F0000 },
        Lie { "OS/2 width zero", "os2_24.bmp", 18, 2, 0 }));

TEST(Bmp, LimitsAndBrokenCallersAreRefused)
{
    Bytes data = fixture("rgb24.bmp");
    // The picture is 5 wide, so a maximum of 4 refuses it and a maximum of 5 accepts it: the limit
    // is inclusive.
    EXPECT_FALSE(decode(data, 4096, 4).ok) << "wider than the caller's maximum";
    EXPECT_TRUE(decode(data, 4096, 5).ok);
    // Each delivery reports 16 + 5000 = 5016 bytes, more than the 4096-byte work buffer can hold.
    EXPECT_FALSE(decode(data, 16, 10000, 5000).ok) << "a callback that reports more than asked";
    EXPECT_EQ(DecompressImageIndirect(nullptr), E_INVALIDARG);
    DecompressImageInfo info {};
    info.dwSize = sizeof info;
    EXPECT_EQ(DecompressImageIndirect(&info), E_INVALIDARG) << "no callback and no result place";
}

} // namespace
