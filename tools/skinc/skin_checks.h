// Checks of a skin source before it is written: names, bitmaps, pictures, and what the program asks of it.
#pragma once
#include "diagnostics.h"
#include "skin_model.h"

#include <map>
#include <string>
#include <vector>

namespace skinc {

// One screen the program runs on: its size and vertical dpi (the dpi gives the shell's bar heights).
struct ScreenProfile {
    int32_t width = 0, height = 0;
    int32_t dpi = 96;
};

// The work area below the shell's top bar and above its menu bar for a screen.
void profile_work_area(const ScreenProfile& screen, int32_t& width, int32_t& height);

std::vector<ScreenProfile> default_profiles();

// What the program asks of skins, read from the asks file (format in README.md).
struct AskedForm {
    std::u16string name;
    std::vector<std::u16string> controls; // created by the program, found by name
    std::vector<std::u16string> auto_controls; // made by the skin (Auto.* types), found by name
    int line = 0;
};

struct ProgramAsks {
    std::vector<std::u16string> rejected; // integer properties that no control accepts
    std::vector<std::u16string> rejected_strings; // string properties that no control accepts
    std::map<std::string, std::vector<AskedForm>> forms; // by role
    std::map<std::string, std::vector<std::pair<std::u16string, int>>> sections; // by role
};

bool parse_asks(
    const std::string& text, const std::string& path, ProgramAsks& asks, Diagnostics& diagnostics);

// Names, header fields, bitmaps (read from bitmap_folder) and picture geometry. Measures the bitmaps.
void check_source(SkinSource& skin, const std::string& bitmap_folder, Diagnostics& diagnostics);

// Warnings about rejected properties and "Auto." controls that the program creates by name, and the
// coverage check: on each profile every asked form has a variant and every asked control exists in it.
void check_asks(const SkinSource& skin, const ProgramAsks& asks, const std::string& role,
    const std::vector<ScreenProfile>& profiles, Diagnostics& diagnostics);

// The loader's scale and fit test over the source's header: whether a work area fits the size, and
// the scale it gives.
bool fit_work_area(const SkinSource& skin, int32_t width, int32_t height, int& scale);

// The variant of a form that the loader chooses for a work area and screen at a scale, or null.
const Variant* choose_variant(const SkinSource& skin, const std::u16string& form, int scale,
    int32_t area_width, int32_t area_height, int32_t screen_width, int32_t screen_height);

// Reads width and height from a BMP file's header.
bool read_bmp_size(const std::string& path, int32_t& width, int32_t& height);

} // namespace skinc
