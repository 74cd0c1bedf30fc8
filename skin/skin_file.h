// The compiled skin file: its header, reading it (also from a ZIP archive), the fit test and its records.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using SkinPair = std::pair<int32_t, int32_t>;

constexpr std::size_t skin_header_size = 540;
constexpr int skin_work_area_count = 32;

// The 540 header bytes as stored (`SkinHeader`), with readers of its fields.
struct SkinHeader {
    std::array<uint8_t, skin_header_size> bytes {};

    uint32_t form_root() const { return u32(72); }
    uint32_t section_root() const { return u32(76); }
    uint32_t picture_count() const { return u32(80); }
    uint32_t font_count() const { return u32(84); }
    uint32_t name_list() const { return u32(88); }
    // Work-area record i (0 to 31): width and height.
    SkinPair work_area(int i) const
    {
        return { static_cast<int32_t>(u32(92 + 12 * i)), static_cast<int32_t>(u32(96 + 12 * i)) };
    }
    std::u16string compatibility() const { return field(8); }
    std::u16string devices() const { return field(476); }

    uint32_t u32(std::size_t at) const
    {
        return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16
            | static_cast<uint32_t>(bytes[at + 3]) << 24;
    }
    std::u16string field(std::size_t at) const;
};

// Whether the first 540 bytes of data form a valid header: the magic, and both 32-unit text fields
// zero-terminated and zero-padded.
bool is_valid_skin_header(const uint8_t* data, std::size_t size);

// The header of a skin file, or of the first stored entry with the extension "skin" of a ZIP archive
// (walked up to its first compressed entry). Returns whether it is valid.
bool read_skin_header(const std::u16string& path, SkinHeader& header);

// The skin data of a file: that ZIP entry whole, or else the whole file. False when fewer bytes
// arrived than the file or entry holds (data then holds what was read).
bool read_skin_data(const std::u16string& path, std::vector<uint8_t>& data);

// The fit test: whether the skin (header valid, device letter "P", compatibility name when one is
// given) fits the size, with the chosen work area and scale (1 when nothing fits). Size 0 x 0 only
// tests the header.
bool choose_work_area(
    const SkinHeader* header, const std::u16string& name, SkinPair size, SkinPair* work_area, int32_t* scale);

// Each coordinate multiplied by the factor, truncated toward zero.
SkinPair scale_point(SkinPair point, double factor);

// A skin colour as stored: red, green, blue and a fourth byte.
struct SkinColor {
    uint8_t red = 0, green = 0, blue = 0, alpha = 0;
    bool operator==(const SkinColor&) const = default;
};

// A picture property as stored, its points already multiplied by the skin scale.
struct PictureRecord {
    uint32_t index = 0; // into the picture list
    std::array<SkinPair, 4>
        points {}; // outer top-left, inner top-left, inner bottom-right, outer bottom-right
    bool stretch = false;
};
