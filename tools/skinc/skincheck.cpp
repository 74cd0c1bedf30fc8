// skincheck: loads a compiled skin with the program's own loader and reports what it finds.
#include "foundation/text.h"
#include "skin/properties_impl.h"
#include "skin/skin_file.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Runs a compiled skin through the program's loader outside the program and prints the outcome for
// people and scripts. main copies the skin's folder into a temporary device, points the
// environment at it, and only then calls the loader, which finds the file through that device. The
// header is read once; after that each screen gets its own work-area choice and its own property
// database, whose forms and controls are listed. Names pass through a plain ASCII filter that
// prints other units as question marks. The exit status is 2 for usage or setup trouble, 1 for a
// failed check and 0 otherwise.
std::string narrow(const std::u16string& text)
{
    std::string out;
    for (char16_t unit : text)
        out.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
    return out;
}

struct Screen {
    int width, height, dpi;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::cerr << "usage: skincheck FILE.skin|FILE.zip [WxH@DPI ...]\n"
                     "Loads the skin as the program does (bitmaps beside it) and lists header, scale,\n"
                     "variants chosen per screen and controls. Exit status 1 when the skin is invalid or\n"
                     "a screen has no work area that fits.\n";
        return 2;
    }
    // The program reaches the file by a device path: a temporary device gets a copy of the skin's folder.
    std::filesystem::path file = std::filesystem::absolute(argv[1]);
    // mkdtemp writes the chosen name over the X letters, so this must be a writable array, and
    // root may be built from it only after the call.
    char pattern[] = "/tmp/wavorium-skincheck-XXXXXX";
    if (!mkdtemp(pattern)) {
        std::cerr << "skincheck: no temporary folder\n";
        return 2;
    }
    std::filesystem::path root = pattern;
    std::error_code error;
    std::filesystem::copy(file.parent_path(), root / "skin",
        std::filesystem::copy_options::recursive | std::filesystem::copy_options::skip_symlinks, error);
    // The device always replaces an inherited value, while the presenter on the next line keeps
    // one the caller has already set.
    setenv("WAVORIUM_DEVICE", root.c_str(), 1);
    setenv("WAVORIUM_PRESENTER", "headless", 0);
    // The folder name here must match the "skin" folder the copy went into.
    std::u16string path = u"\\skin\\";
    for (char c : file.filename().string())
        path.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    // Removes the temporary device on every return below, including the one for a bad screen
    // argument. The error_code overload keeps a failed removal from throwing out of the
    // destructor.
    struct Cleanup {
        std::filesystem::path root;
        ~Cleanup()
        {
            std::error_code ignored;
            std::filesystem::remove_all(root, ignored);
        }
    } cleanup { root };

    std::vector<Screen> screens
        = { { 240, 320, 96 }, { 480, 640, 192 }, { 320, 240, 96 }, { 640, 480, 192 } };
    if (argc > 2) {
        screens.clear();
        for (int i = 2; i < argc; ++i) {
            Screen s { 0, 0, 96 };
            // Two converted numbers are enough: "240x320" keeps the preset 96 dpi, "480x640@192"
            // replaces it.
            if (std::sscanf(argv[i], "%dx%d@%d", &s.width, &s.height, &s.dpi) < 2) {
                std::cerr << "skincheck: bad screen " << argv[i] << "\n";
                return 2;
            }
            screens.push_back(s);
        }
    }

    SkinHeader header;
    bool header_valid = read_skin_header(path, header);
    std::cout << "file: " << file.string() << "\nheader: " << (header_valid ? "valid" : "INVALID") << "\n";
    if (!header_valid)
        return 1;
    std::cout << "compatibility: " << narrow(header.compatibility())
              << "\ndevices: " << narrow(header.devices()) << "\nwork areas:";
    for (int i = 0; i < skin_work_area_count; ++i) {
        auto [w, h] = header.work_area(i);
        if (w || h)
            std::cout << " " << w << "x" << h;
    }
    std::cout << "\n";

    bool all_valid = true;
    for (const Screen& screen : screens) {
        // One bar is taken off at the top and one at the bottom: 240x320 at 96 dpi leaves 240x268,
        // 480x640 at 192 dpi leaves 480x536.
        int bar = screen.dpi >= 192 ? 52 : (screen.dpi < 128 ? 26 : 35);
        SkinPair area { screen.width, screen.height - 2 * bar };
        SkinPair chosen;
        int32_t scale = 1;
        bool fits = choose_work_area(&header, u"", { screen.width, screen.height }, &chosen, &scale);
        PropertiesImpl database(path, { screen.width, screen.height }, area);
        std::cout << "\nscreen " << screen.width << "x" << screen.height << " (work area " << area.first
                  << "x" << area.second << "): " << (fits ? "fits" : "NO WORK AREA FITS") << ", scale "
                  << scale << ", database " << (database.is_valid() ? "valid" : "INVALID") << "\n";
        // A screen that does not fit is still listed below; only an invalid database skips the
        // listing. Either one makes the final status 1 without stopping the remaining screens.
        if (!fits)
            all_valid = false;
        if (!database.is_valid()) {
            all_valid = false;
            continue;
        }
        std::cout << "  pictures " << database.picture_names().size() << ", fonts "
                  << database.font_descriptions().size() << ", sections " << database.section_names().size()
                  << "\n";
        for (const auto& name : database.variant_names()) {
            std::u16string variant = database.chosen_variant(name);
            std::cout << "  form " << narrow(name) << " -> ";
            if (variant.empty()) {
                std::cout << "NO VARIANT\n";
                continue;
            }
            uint32_t count = database.control_count(name);
            std::cout << narrow(variant) << ", " << count << " controls:";
            for (uint32_t i = 0; i < count; ++i) {
                auto [control, type] = database.control_at(name, i);
                std::cout << " " << narrow(control) << ":" << narrow(type);
            }
            std::cout << "\n";
        }
    }
    return all_valid ? 0 : 1;
}
