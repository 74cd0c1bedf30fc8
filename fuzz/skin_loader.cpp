// Fuzz target of the skin loader: a compiled skin file image in memory, loaded and looked up.
#include "skin/properties_impl.h"

#include "fuzz_device.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// A device of its own with one small bitmap "\fuzz\bg.bmp", so that skins listing it get as far
// as their look-ups.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const std::string& root = fuzz_support::device().root;
    setenv("WAVORIUM_PRESENTER", "headless", 0);
    std::filesystem::create_directories(root + "/fuzz");
    std::vector<uint8_t> bmp(54 + 4 * 4 * 3, 0x40);
    const uint8_t header[54] = { 'B', 'M', 102, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 4, 0, 0, 0, 4,
        0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 48, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
    std::copy(header, header + 54, bmp.begin());
    std::ofstream(root + "/fuzz/bg.bmp", std::ios::binary)
        .write(reinterpret_cast<const char*>(bmp.data()), static_cast<std::streamsize>(bmp.size()));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PropertiesImpl database(
        std::vector<uint8_t>(data, data + size), u"\\fuzz\\fuzz.skin", { 240, 320 }, { 240, 268 });
    if (!database.is_valid())
        return 0;
    SkinHeader header = *database.header();
    SkinPair area;
    int32_t scale = 0;
    choose_work_area(&header, u"Wavorium_500", { 480, 640 }, &area, &scale);
    // Only look-ups that cannot end the process: forms that have a variant and controls they hold.
    for (const char16_t* form : { u"Main", u"M", u"A", u"Dlg" }) {
        if (database.chosen_variant(form).empty())
            continue;
        uint32_t count = database.control_count(form);
        database.variant_point(form, u"Size", { 0, 0 });
        database.variant_int(form, u"Fullscreen", 0);
        PictureRecord picture;
        database.variant_picture(form, u"Background", picture);
        for (uint32_t i = 0; i < count && i < 64; ++i) {
            std::u16string control = database.control_at(form, i).first;
            std::u16string text;
            uint32_t font = 0;
            database.integer(form, control, u"Action", 0);
            database.scaled_int(form, control, u"Width", 0);
            database.point(form, control, u"Position", { 0, 0 });
            database.color(form, control, u"Color", {});
            database.string(form, control, u"Text", text);
            database.picture(form, control, u"Up", picture);
            database.font(form, control, u"Font", font);
        }
    }
    return 0;
}
