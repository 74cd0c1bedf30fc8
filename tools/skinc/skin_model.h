// The skin compiler's picture of one skin source: header fields, lists, forms, variants, controls and
// sections.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace skinc {

enum class PropertyKind { Integer, Point, String, Picture, Color, Font };

const char* kind_name(PropertyKind kind);

struct Property {
    PropertyKind kind = PropertyKind::Integer;
    std::u16string name;
    int line = 0;
    int32_t integer = 0; // Integer
    int16_t x = 0, y = 0; // Point
    std::u16string text; // String
    std::size_t bitmap = 0; // Picture: index into the bitmap list
    std::array<uint16_t, 8> points {}; // Picture: A, B, C, D as x, y pairs
    bool whole_image = false; // Picture: points are taken from the bitmap's size
    bool stretch = false; // Picture
    std::array<uint8_t, 4> color {}; // Color: red, green, blue, fourth byte
    std::size_t font = 0; // Font: index into the font list
};

struct Node {
    std::u16string name;
    int line = 0;
    std::vector<Property> properties;
};

struct Control : Node {
    std::u16string type;
};

struct Variant : Node {
    std::vector<Control> controls; // creation order
};

struct FormGroup {
    std::u16string name;
    int line = 0;
    std::vector<Variant> variants;
};

struct BitmapEntry {
    std::u16string name;
    int line = 0;
    bool scaled_shipped = false; // name + "_x2.bmp" ships beside the plain bitmap
    int32_t width = 0, height = 0;
    bool measured = false;
};

struct FontEntry {
    std::u16string label;
    std::u16string description;
    int line = 0;
};

struct WorkArea {
    int32_t width = 0, height = 0;
    int line = 0;
};

struct SkinSource {
    std::string path;
    std::u16string compatibility;
    std::u16string devices;
    std::string role;
    std::vector<WorkArea> work_areas;
    std::vector<BitmapEntry> bitmaps;
    std::vector<FontEntry> fonts;
    std::vector<FormGroup> forms;
    std::vector<Node> sections;
};

std::u16string to_utf16(const std::string& utf8, bool* ok = nullptr);
std::string to_utf8(const std::u16string& text);

// Ordinary comparison of wide strings, unit by unit as unsigned numbers, a proper prefix first.
inline bool name_less(const std::u16string& a, const std::u16string& b)
{
    return a < b;
}

} // namespace skinc
