// Checks of a skin source: unique names, header limits, bitmaps and picture geometry, and coverage.
#include "skin_checks.h"

#include "skin_layout.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <set>

namespace skinc {

namespace {

// Validates a skin source on its own and against what the program asks of it, sending problems to
// the Diagnostics object so that one run can report many. check_source checks the skin alone and
// also stores each readable bitmap's size in it; the picture checks here and build_image's
// whole-image pictures depend on that, so it has to run before the skin is written. parse_asks
// turns the asks text into lists grouped by role. check_asks then takes each screen profile, gets
// a scale from fit_work_area and a variant from choose_variant, and looks for the asked controls
// in that variant.
std::string u8(const std::u16string& text)
{
    return "\"" + to_utf8(text) + "\"";
}

// The size test must come first, because std::equal reads prefix.size() units of text. Equal texts
// and an empty prefix both match, so callers that must not match everything have to rule out an
// empty name themselves, as choose_variant does.
bool starts_with(const std::u16string& text, const std::u16string& prefix)
{
    return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin());
}

// Returns the first match in source order. The kind is part of the key, so a string property named
// Size is not found when a point is asked for. The result points into node.properties and lasts
// only as long as that vector is unchanged.
const Property* find_property(const Node& node, PropertyKind kind, const std::u16string& name)
{
    for (const auto& p : node.properties)
        if (p.kind == kind && p.name == name)
            return &p;
    return nullptr;
}

// Two properties clash only if both kind and name agree: an integer Size beside a point Size
// passes, as the writer keeps a separate table for each kind.
void check_unique_properties(const Node& node, const std::string& where, Diagnostics& diagnostics)
{
    std::set<std::pair<int, std::u16string>> seen;
    for (const auto& p : node.properties) {
        // insert gives false in second for a pair already in the set, so the first setting passes
        // and each repeat is reported at its own line.
        if (!seen.insert({ static_cast<int>(p.kind), p.name }).second)
            diagnostics.error(p.line,
                std::string(kind_name(p.kind)) + " property " + u8(p.name) + " set twice in " + where);
    }
}

// The text form of a font: four integers (optional blanks and sign each), then the face.
bool font_description_parses(const std::u16string& text)
{
    std::size_t i = 0;
    // Each round takes one number and leaves i just behind its last digit. "12 0 0 0Face" passes,
    // since blanks are optional and the rest is not looked at; "12 0 Face" fails in the third
    // round, where no digit follows the blank.
    for (int n = 0; n < 4; ++n) {
        while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
            ++i;
        if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
            ++i;
        std::size_t digits = i;
        while (i < text.size() && text[i] >= u'0' && text[i] <= u'9')
            ++i;
        // No digit was consumed, so a lone sign or the end of the text also fails here.
        if (i == digits)
            return false;
    }
    return true;
}

// Builds the file name for one version of a bitmap: folder "art", name "bar\left" and suffix
// "_x2.bmp" give "art/bar/left_x2.bmp".
std::string host_path(const std::string& folder, const std::u16string& name, const std::string& suffix)
{
    std::string relative = to_utf8(name);
    // List names may hold backslashes as separators; forward slashes open on Windows and on other
    // hosts alike.
    std::replace(relative.begin(), relative.end(), '\\', '/');
    // Without a folder the path stays relative; adding the slash here would turn it into a path
    // from the root.
    if (folder.empty())
        return relative + suffix;
    return folder + "/" + relative + suffix;
}

} // namespace

// Takes one bar height off the top and one off the bottom and leaves the width alone. A 240 x 320
// screen at 96 dpi gives 240 x 268, and 480 x 640 at 192 dpi gives 480 x 536.
void profile_work_area(const ScreenProfile& screen, int32_t& width, int32_t& height)
{
    // The steps are 26 below 128 dpi, 35 from 128 to 191, and 52 from 192 on.
    int32_t bar = screen.dpi >= 192 ? 52 : (screen.dpi < 128 ? 26 : 35);
    width = screen.width;
    height = screen.height - 2 * bar;
}

// Two sizes, each upright and on its side. The 192 dpi pair has twice the sides of the 96 dpi
// pair, so a skin with work areas for the small screens can be tried at scale 2 as well.
std::vector<ScreenProfile> default_profiles()
{
    return { { 240, 320, 96 }, { 480, 640, 192 }, { 320, 240, 96 }, { 640, 480, 192 } };
}

// Reads just enough of the header to get the size, in two steps, because the place and width of
// the size fields depend on the info header's length. Returns false for a file that cannot be
// opened, is too short or has an unknown header; width and height may already have been changed by
// then, so use them only after true.
bool read_bmp_size(const std::string& path, int32_t& width, int32_t& height)
{
    std::ifstream in(path, std::ios::binary);
    unsigned char h[26] = {};
    // 18 bytes are the 14-byte file header plus the 4-byte length of the info header that follows
    // it. A failed open also ends up here, as the read then fails.
    if (!in.read(reinterpret_cast<char*>(h), 18) || h[0] != 'B' || h[1] != 'M')
        return false;
    // Fields are little-endian. The top byte is cast to unsigned because shifting a value of 128
    // or more by 24 bits would run into the sign bit of an int.
    uint32_t info = h[14] | h[15] << 8 | h[16] << 16 | static_cast<uint32_t>(h[17]) << 24;
    // The 12-byte core header stores width and height as unsigned 16-bit values, while headers of
    // 40 bytes or more store them as signed 32-bit values.
    if (info == 12) {
        if (!in.read(reinterpret_cast<char*>(h + 18), 4))
            return false;
        width = h[18] | h[19] << 8;
        height = h[20] | h[21] << 8;
    } else if (info >= 40) {
        if (!in.read(reinterpret_cast<char*>(h + 18), 8))
            return false;
        width = static_cast<int32_t>(h[18] | h[19] << 8 | h[20] << 16 | static_cast<uint32_t>(h[21]) << 24);
        int32_t raw
            = static_cast<int32_t>(h[22] | h[23] << 8 | h[24] << 16 | static_cast<uint32_t>(h[25]) << 24);
        // Has to be ruled out before the negation below, since -INT32_MIN does not fit in int32_t.
        if (raw == INT32_MIN)
            return false;
        // A negative height marks rows stored from the top down; the picture is as tall as its
        // absolute value.
        height = raw < 0 ? -raw : raw;
    } else {
        return false;
    }
    // The upper limit keeps both sides within the 16-bit picture points that build_image writes
    // for a whole image.
    return width > 0 && height > 0 && width <= 65535 && height <= 65535;
}

void check_source(SkinSource& skin, const std::string& bitmap_folder, Diagnostics& diagnostics)
{
    // build_image copies the header texts into fixed fields without a length test of its own, so a
    // longer text would run into the fields behind it.
    if (skin.compatibility.size() > max_header_text)
        diagnostics.error(0, "compatibility name is longer than 31 units");
    if (skin.devices.size() > max_header_text)
        diagnostics.error(0, "device list is longer than 31 units");
    // The texts are stored with a terminating zero unit, so a zero inside would cut them short for
    // a reader that stops at the first one.
    if (skin.compatibility.find(u'\0') != std::u16string::npos
        || skin.devices.find(u'\0') != std::u16string::npos)
        diagnostics.error(0, "header texts cannot hold a zero unit");
    // Points at the first area over the limit: with 32 allowed, that is index 32, the 33rd entry.
    // build_image leaves out the entries from there on.
    if (skin.work_areas.size() > max_work_areas)
        diagnostics.error(skin.work_areas[max_work_areas].line, "more than 32 work areas");
    for (const auto& area : skin.work_areas) {
        if (area.width == 0 && area.height == 0)
            diagnostics.warning(area.line, "work area 0 x 0 is an empty slot and never fits");
        else if (area.width == 0 || area.height == 0)
            diagnostics.warning(area.line, "work area with a zero side only fits screens with that side 0");
    }
    if (skin.work_areas.empty())
        diagnostics.warning(0, "no work area: the skin fits no screen size");

    // Lists.
    std::set<std::u16string> names;
    for (auto& bitmap : skin.bitmaps) {
        // A repeated entry is skipped before measuring, so its files are not reported a second
        // time.
        if (!names.insert(bitmap.name).second) {
            diagnostics.error(bitmap.line, "bitmap " + u8(bitmap.name) + " listed twice");
            continue;
        }
        std::string plain = host_path(bitmap_folder, bitmap.name, ".bmp");
        // The plain file is required, as its size is the measure for the masks and the scaled
        // files below.
        if (!read_bmp_size(plain, bitmap.width, bitmap.height)) {
            diagnostics.error(bitmap.line, "bitmap " + plain + " is missing or not a BMP file");
            continue;
        }
        // Set only once width and height are valid; check_pictures skips bitmaps without it.
        bitmap.measured = true;
        // Masks must cover their image; a scaled image (and its masks) must be exactly twice the size.
        auto check_same_size = [&](const std::string& file, int32_t width, int32_t height) {
            int32_t w = 0, h = 0;
            // The variations are optional, so an absent file passes silently here. A scaled file
            // the source declares as shipped is tested separately below.
            if (!std::ifstream(file))
                return;
            if (!read_bmp_size(file, w, h))
                diagnostics.error(bitmap.line, "bitmap " + file + " is not a BMP file");
            else if (w != width || h != height)
                diagnostics.error(bitmap.line,
                    "bitmap " + file + " is " + std::to_string(w) + " x " + std::to_string(h) + ", not "
                        + std::to_string(width) + " x " + std::to_string(height));
        };
        check_same_size(host_path(bitmap_folder, bitmap.name, "_1.bmp"), bitmap.width, bitmap.height);
        check_same_size(host_path(bitmap_folder, bitmap.name, "_8.bmp"), bitmap.width, bitmap.height);
        std::string scaled = host_path(bitmap_folder, bitmap.name, "_x2.bmp");
        // Only the scaled image itself is demanded. check_same_size would pass over its absence
        // without a word, so it has to be tested here.
        if (bitmap.scaled_shipped && !std::ifstream(scaled))
            diagnostics.error(bitmap.line, "scaled bitmap " + scaled + " is missing");
        // For a 16 x 20 bitmap the scaled image and both its masks must be 32 x 40.
        check_same_size(scaled, 2 * bitmap.width, 2 * bitmap.height);
        check_same_size(
            host_path(bitmap_folder, bitmap.name, "_x2_1.bmp"), 2 * bitmap.width, 2 * bitmap.height);
        check_same_size(
            host_path(bitmap_folder, bitmap.name, "_x2_8.bmp"), 2 * bitmap.width, 2 * bitmap.height);
    }
    // The set is reused for another list, so without clearing it a font label equal to a bitmap
    // name would be reported as a repeat.
    names.clear();
    for (const auto& font : skin.fonts) {
        if (!names.insert(font.label).second)
            diagnostics.error(font.line, "font " + u8(font.label) + " listed twice");
        // A warning only: the description is still written to the name list as it stands.
        if (!font_description_parses(font.description))
            diagnostics.warning(font.line,
                "font description " + u8(font.description)
                    + " does not start with four numbers (size bold italic underline)");
    }

    // Forms, variants and controls.
    std::set<std::u16string> form_names, variant_names;
    // Form names and variant names are kept in separate sets, so a variant may have exactly its
    // form's name.
    for (const auto& form : skin.forms) {
        if (!form_names.insert(form.name).second)
            diagnostics.error(form.line, "form " + u8(form.name) + " defined twice");
        for (const auto& variant : form.variants) {
            // The set spans all forms, because choose_variant and build_image put the variants of
            // every form into one sorted sequence where the form they came from no longer shows.
            if (!variant_names.insert(variant.name).second)
                diagnostics.error(variant.line, "variant " + u8(variant.name) + " defined twice");
            // The link from a form to its variants is the name prefix alone; choose_variant would
            // not find a variant named otherwise.
            if (!starts_with(variant.name, form.name))
                diagnostics.error(variant.line,
                    "variant " + u8(variant.name) + " must begin with its form's name " + u8(form.name));
            check_unique_properties(variant, "variant " + u8(variant.name), diagnostics);
            // The program reads these three of a variant with one kind each.
            for (const auto& p : variant.properties) {
                // choose_variant looks these up by kind and name together, so a Size given as a
                // string, for example, counts as no Size at all.
                if ((p.name == u"Size" && p.kind != PropertyKind::Point)
                    || (p.name == u"Devices" && p.kind != PropertyKind::String)
                    || (p.name == u"Fullscreen" && p.kind != PropertyKind::Integer))
                    diagnostics.warning(p.line,
                        std::string(kind_name(p.kind)) + " property " + u8(p.name) + " of variant "
                            + u8(variant.name)
                            + " is not read (the variant choice reads point Size, string Devices, int "
                              "Fullscreen)");
            }
            // Made anew for each variant: the same control name is expected in several variants of
            // a form, but may occur once within each.
            std::set<std::u16string> controls;
            for (const auto& control : variant.controls) {
                if (!controls.insert(control.name).second)
                    diagnostics.error(control.line,
                        "control " + u8(control.name) + " appears twice in variant " + u8(variant.name));
                if (control.type.empty())
                    diagnostics.error(control.line, "control " + u8(control.name) + " has an empty type");
                check_unique_properties(control, "control " + u8(control.name), diagnostics);
            }
        }
    }
    // Compares each form with the variants of every other form. With forms Main and MainMenu, a
    // search for Main also matches the variant MainMenuWide, which may then win by its size.
    for (const auto& form : skin.forms) {
        for (const auto& other : skin.forms) {
            if (&form == &other)
                continue;
            for (const auto& variant : other.variants) {
                if (starts_with(variant.name, form.name)) {
                    diagnostics.warning(variant.line,
                        "form " + u8(form.name) + " is a prefix of " + u8(variant.name) + " of form "
                            + u8(other.name) + ": that variant is also weighed as a variant of "
                            + u8(form.name));
                }
            }
        }
    }
    names.clear();
    for (const auto& section : skin.sections) {
        if (!names.insert(section.name).second)
            diagnostics.error(section.line, "section " + u8(section.name) + " defined twice");
        check_unique_properties(section, "section " + u8(section.name), diagnostics);
    }

    // Pictures.
    auto check_pictures = [&](const Node& node) {
        for (const auto& p : node.properties) {
            // Properties of other kinds carry no bitmap number or points worth testing.
            if (p.kind != PropertyKind::Picture)
                continue;
            // The record keeps the bitmap number in a single byte, so a higher number would be cut
            // down to a different bitmap.
            if (p.bitmap > 255)
                diagnostics.error(p.line,
                    "picture " + u8(p.name) + " uses bitmap number " + std::to_string(p.bitmap)
                        + "; pictures reach only the first 256 bitmaps of the list");
            const BitmapEntry& bitmap = skin.bitmaps[p.bitmap];
            // Without a measured size there is nothing to compare with, and a whole-image picture
            // gets its points from that size when the file is written.
            if (!bitmap.measured || p.whole_image)
                continue;
            // The eight values are four x, y pairs: outer top-left, inner top-left, inner
            // bottom-right, outer bottom-right. Even indices are x and odd ones y, and each row
            // must not decrease.
            const auto& q = p.points;
            bool ordered = q[0] <= q[2] && q[2] <= q[4] && q[4] <= q[6] && q[1] <= q[3] && q[3] <= q[5]
                && q[5] <= q[7];
            if (!ordered)
                diagnostics.error(p.line,
                    "picture " + u8(p.name)
                        + ": points must be ordered outer top-left <= inner top-left <= inner "
                          "bottom-right <= outer bottom-right");
            // Comparing the last pair is enough, since ordered points cannot exceed it. The edge
            // lies just past the last pixel: a 32 x 16 bitmap allows 32, 16 but not 33, 16.
            if (q[6] > bitmap.width || q[7] > bitmap.height)
                diagnostics.error(p.line,
                    "picture " + u8(p.name) + " reaches " + std::to_string(q[6]) + ", " + std::to_string(q[7])
                        + " outside bitmap " + u8(bitmap.name) + " of " + std::to_string(bitmap.width) + " x "
                        + std::to_string(bitmap.height));
        }
    };
    for (const auto& form : skin.forms) {
        for (const auto& variant : form.variants) {
            check_pictures(variant);
            for (const auto& control : variant.controls)
                check_pictures(control);
        }
    }
    for (const auto& section : skin.sections)
        check_pictures(section);

    // Names of parts and forms that a control's strings give: a part kind names a section, a
    // pop-up or an embedded template names a form.
    std::set<std::u16string> section_names, template_names;
    // The names are gathered in full before any reference is tested, so a control may refer to a
    // section or form defined further down.
    for (const auto& section : skin.sections)
        section_names.insert(section.name);
    for (const auto& form : skin.forms) {
        template_names.insert(form.name);
        // A reference may give a form, leaving the choice of variant open, or one variant by its
        // exact name.
        for (const auto& variant : form.variants)
            template_names.insert(variant.name);
    }
    auto check_references = [&](const Node& node, const std::string& where) {
        for (const auto& p : node.properties) {
            // An empty text means that nothing is referred to.
            if (p.kind != PropertyKind::String || p.text.empty())
                continue;
            // Matches names such as KindLeft and ButtonKind. The length test keeps size() - 4 from
            // wrapping around on short names; the bare word Kind is already caught by the prefix
            // test.
            const bool kind_name = starts_with(p.name, u"Kind")
                || (p.name.size() > 4 && p.name.compare(p.name.size() - 4, 4, u"Kind") == 0);
            if (kind_name && section_names.count(p.text) == 0)
                diagnostics.error(p.line,
                    where + ": " + u8(p.name) + " names the section " + u8(p.text)
                        + ", which does not exist");
            if ((p.name == u"DropdownForm" || p.name == u"FormTemplate") && template_names.count(p.text) == 0)
                diagnostics.error(p.line,
                    where + ": " + u8(p.name) + " names the form " + u8(p.text) + ", which does not exist");
        }
    };
    for (const auto& form : skin.forms) {
        for (const auto& variant : form.variants) {
            check_references(variant, "variant " + u8(variant.name));
            for (const auto& control : variant.controls)
                check_references(control, "control " + u8(control.name));
        }
    }
    for (const auto& section : skin.sections)
        check_references(section, "section " + u8(section.name));
}

// Reads the text line by line into asks, adding to what is already there. A bad line is reported
// and skipped, and reading goes on, so after false asks still holds the good lines. Form and
// section lines belong to the latest role line above them.
bool parse_asks(const std::string& text, const std::string& path, ProgramAsks& asks, Diagnostics& diagnostics)
{
    (void)path;
    std::string role;
    int line_number = 0;
    std::size_t start = 0;
    bool good = true;
    // The bound includes text.size() so that an empty text, or the empty rest after a final
    // newline, still makes one round, which finds no words.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        ++line_number;
        std::string line = text.substr(start, end - start);
        // A # starts a comment anywhere in the line, even inside a word, so names in this file
        // cannot contain one.
        std::size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.resize(hash);
        std::vector<std::string> words;
        std::size_t i = 0;
        while (i < line.size()) {
            // isspace needs a value in unsigned char's range, hence the cast. It also accepts a
            // carriage return, so lines ending in CR LF need no other care.
            while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i])))
                ++i;
            std::size_t j = i;
            while (j < line.size() && !std::isspace(static_cast<unsigned char>(line[j])))
                ++j;
            // j equals i when only blanks were left at the end of the line; no empty word is
            // stored then.
            if (j > i)
                words.push_back(line.substr(i, j - i));
            i = j;
        }
        if (!words.empty()) {
            // The word count decides between the two forms: "reject string" rejects an integer
            // property called string, while "reject string Font" rejects the string property Font.
            if (words[0] == "reject" && words.size() == 2) {
                asks.rejected.push_back(to_utf16(words[1]));
            } else if (words[0] == "reject" && words.size() == 3 && words[1] == "string") {
                asks.rejected_strings.push_back(to_utf16(words[2]));
            } else if (words[0] == "role" && words.size() == 2) {
                role = words[1];
                // Creates the role's entry even if no form follows, so that check_asks can tell a
                // role without forms from an unknown one. Repeating a role goes on with its
                // existing list.
                asks.forms[role];
            } else if (words[0] == "form" && words.size() >= 2 && !role.empty()) {
                AskedForm form;
                form.name = to_utf16(words[1]);
                form.line = line_number;
                // Controls after the word "auto" are the skin's own, found by name.
                bool skin_made = false;
                for (std::size_t k = 2; k < words.size(); ++k) {
                    // Only the first auto switches the list. "form Main List auto Bar auto" gives
                    // the program's control List and the skin-made controls Bar and auto.
                    if (words[k] == "auto" && !skin_made)
                        skin_made = true;
                    else
                        (skin_made ? form.auto_controls : form.controls).push_back(to_utf16(words[k]));
                }
                asks.forms[role].push_back(std::move(form));
            } else if (words[0] == "section" && words.size() == 2 && !role.empty()) {
                asks.sections[role].push_back({ to_utf16(words[1]), line_number });
            } else {
                diagnostics.error(line_number,
                    "asks file: expected reject [string] NAME, role NAME, form NAME [CONTROL...] [auto "
                    "CONTROL...] or "
                    "section "
                    "NAME "
                    "(after a role)");
                good = false;
            }
        }
        // Leaves after the last line, which has no newline to step over.
        if (end == text.size())
            break;
        start = end + 1;
    }
    return good;
}

// Tries each area at scale 1 and 2 and keeps the one that wastes least. On a 480 x 640 screen the
// area 240 x 320 wastes 640 * 240 + 320 = 153920 at scale 1 and 0 at scale 2, so scale becomes 2.
// When nothing fits, scale stays 1 and the result is false.
bool fit_work_area(const SkinSource& skin, int32_t width, int32_t height, int& scale)
{
    scale = 1;
    // An empty device list admits every device; otherwise the list must contain the letter P.
    if (!skin.devices.empty() && skin.devices.find(u'P') == std::u16string::npos)
        return false;
    if (width == 0 && height == 0)
        return true;
    int64_t W = width, H = height;
    // This is exactly the waste of an empty 0 x 0 slot, W * H + H, and the comparison below is
    // strict, so an empty slot cannot win. 64-bit values keep the products from overflowing.
    int64_t best = (W + 1) * H;
    bool found = false;
    for (int s = 1; s <= 2; ++s) {
        for (std::size_t i = 0; i < max_work_areas; ++i) {
            // Slots past the end of the list count as 0 x 0, as they do in the written header,
            // where they stay zero.
            int64_t w = i < skin.work_areas.size() ? skin.work_areas[i].width : 0;
            int64_t h = i < skin.work_areas.size() ? skin.work_areas[i].height : 0;
            // An area that is larger than the screen on either side at this scale is out.
            if (W - s * w < 0 || H - s * h < 0)
                continue;
            // Unused width is multiplied by the screen height, so it normally outweighs unused
            // height, which merely separates areas of nearly equal width.
            int64_t waste = H * (W - s * w) + (H - s * h);
            // On equal waste the earlier candidate stays, which favours scale 1 over 2 and then
            // the earlier entry in the list.
            if (waste < best) {
                best = waste;
                scale = s;
                found = true;
            }
        }
    }
    return found;
}

// Among the variants whose name starts with form and which fit, the widest wins, and among equally
// wide ones the tallest. The result points into skin and is null when none fits.
const Variant* choose_variant(const SkinSource& skin, const std::u16string& form, int scale,
    int32_t area_width, int32_t area_height, int32_t screen_width, int32_t screen_height)
{
    // An empty name is a prefix of every name and would match all variants.
    if (form.empty())
        return nullptr;
    std::vector<const Variant*> variants;
    for (const auto& group : skin.forms)
        for (const auto& variant : group.variants)
            variants.push_back(&variant);
    // Same sort as in build_image, so that the indices below stand for the same places as in the
    // tree written to the file.
    std::stable_sort(variants.begin(), variants.end(),
        [](const Variant* a, const Variant* b) { return name_less(a->name, b->name); });
    const Variant* chosen = nullptr;
    int64_t best_w = 0, best_h = 0;
    // Visits the variants in the order root, left half, right half, as a walk down the written
    // tree would. Five variants come as 2, 1, 0, 4, 3. The order matters when two have the same
    // size, because the later one visited is kept.
    for (std::size_t index : balanced_preorder(variants.size())) {
        const Variant* v = variants[index];
        if (!starts_with(v->name, form))
            continue;
        const Property* size = find_property(*v, PropertyKind::Point, u"Size");
        const Property* devices = find_property(*v, PropertyKind::String, u"Devices");
        const Property* fullscreen = find_property(*v, PropertyKind::Integer, u"Fullscreen");
        // A variant without a Size counts as 0 x 0: it fits any screen of ordinary size but loses
        // to a fitting variant with a positive width.
        int64_t w = size ? int64_t(size->x) * scale : 0;
        int64_t h = size ? int64_t(size->y) * scale : 0;
        // A full-screen variant is measured against the whole screen, others against the area
        // between the bars. On 240 x 320 at 96 dpi, a height of 320 fits only with Fullscreen set,
        // as the work area is 268 high.
        bool whole = fullscreen && fullscreen->integer != 0;
        int64_t aw = whole ? screen_width : area_width;
        int64_t ah = whole ? screen_height : area_height;
        bool device = !devices || devices->text.empty() || devices->text.find(u'P') != std::u16string::npos;
        // The >= on the height lets a 0 x 0 variant be chosen while nothing better has been seen,
        // and makes the later of two equal sizes win.
        if (device && w <= aw && h <= ah && (w > best_w || (w == best_w && h >= best_h))) {
            chosen = v;
            best_w = w;
            best_h = h;
        }
    }
    return chosen;
}

// Starts with the rejected properties, which concern every role, then goes on to the checks for
// the given role. With an empty role the work ends after the first part.
void check_asks(const SkinSource& skin, const ProgramAsks& asks, const std::string& role,
    const std::vector<ScreenProfile>& profiles, Diagnostics& diagnostics)
{
    // Properties that no control accepts.
    for (const auto& form : skin.forms) {
        for (const auto& variant : form.variants) {
            for (const auto& control : variant.controls) {
                for (const auto& p : control.properties) {
                    // Integers and strings have separate lists, so a name rejected as an integer
                    // may still be set as a string. Other kinds are not compared.
                    const auto& list = p.kind == PropertyKind::String ? asks.rejected_strings : asks.rejected;
                    if ((p.kind == PropertyKind::Integer || p.kind == PropertyKind::String)
                        && std::find(list.begin(), list.end(), p.name) != list.end())
                        diagnostics.warning(p.line,
                            "control " + u8(control.name) + " sets " + u8(p.name)
                                + ", which the program does not accept (it shows \"Unsupported\")");
                }
            }
        }
    }
    if (role.empty())
        return;
    auto found = asks.forms.find(role);
    // Without the role's forms there is nothing left to compare, so the section and screen checks
    // are skipped too.
    if (found == asks.forms.end()) {
        diagnostics.error(0, "role \"" + role + "\" is not in the asks file");
        return;
    }
    const auto& asked = found->second;

    // Controls that the program creates by name must not also be created by the skin's factory.
    for (const auto& ask : asked) {
        for (const auto& group : skin.forms) {
            for (const auto& variant : group.variants) {
                // The prefix test covers every variant that choose_variant could return for the
                // asked form, including those that belong to another form with a longer name.
                if (!starts_with(variant.name, ask.name))
                    continue;
                for (const auto& control : variant.controls) {
                    if (std::find(ask.controls.begin(), ask.controls.end(), control.name)
                            != ask.controls.end()
                        && starts_with(control.type, u"Auto."))
                        diagnostics.warning(control.line,
                            "control " + u8(control.name) + " of " + u8(variant.name) + " has type "
                                + u8(control.type)
                                + " but the program creates it by name: it would exist twice");
                }
            }
        }
    }

    auto sections = asks.sections.find(role);
    if (sections != asks.sections.end()) {
        // Sections do not depend on the screen, so they are looked up once, outside the loop over
        // the profiles.
        for (const auto& section : sections->second) {
            const std::u16string& name = section.first;
            bool present = std::any_of(
                skin.sections.begin(), skin.sections.end(), [&](const Node& s) { return s.name == name; });
            if (!present)
                diagnostics.error(0, "coverage: section " + u8(name) + " that the program reads is missing");
        }
    }

    for (const auto& screen : profiles) {
        std::string where = std::to_string(screen.width) + "x" + std::to_string(screen.height);
        int scale = 1;
        // Without a fit there is no meaningful scale to choose variants with, so the forms are not
        // tested on this screen.
        if (!fit_work_area(skin, screen.width, screen.height, scale)) {
            diagnostics.error(0, "coverage: no work area fits the screen " + where);
            continue;
        }
        int32_t area_w = 0, area_h = 0;
        profile_work_area(screen, area_w, area_h);
        for (const auto& ask : asked) {
            // The same asked form may get a different variant on each screen, so a control missing
            // from one variant shows up just on the screens that choose it.
            const Variant* variant
                = choose_variant(skin, ask.name, scale, area_w, area_h, screen.width, screen.height);
            if (!variant) {
                diagnostics.error(0,
                    "coverage: form " + u8(ask.name) + " has no variant for the screen " + where
                        + " (work area " + std::to_string(area_w) + "x" + std::to_string(area_h) + ", scale "
                        + std::to_string(scale) + ")");
                continue;
            }
            for (const auto& name : ask.controls) {
                bool present = std::any_of(variant->controls.begin(), variant->controls.end(),
                    [&](const Control& c) { return c.name == name; });
                if (!present)
                    diagnostics.error(variant->line,
                        "coverage: control " + u8(name) + " of form " + u8(ask.name)
                            + " is missing in variant " + u8(variant->name) + ", chosen for the screen "
                            + where);
            }
            for (const auto& name : ask.auto_controls) {
                // Keeps the iterator rather than a yes or no, because a control that is present
                // must also have a type beginning with "Auto.". One of another type is reported at
                // its own line, a missing one at the variant's.
                auto control = std::find_if(variant->controls.begin(), variant->controls.end(),
                    [&](const Control& c) { return c.name == name; });
                if (control == variant->controls.end())
                    diagnostics.error(variant->line,
                        "coverage: skin-made control " + u8(name) + " of form " + u8(ask.name)
                            + " is missing in variant " + u8(variant->name) + ", chosen for the screen "
                            + where);
                else if (!starts_with(control->type, u"Auto."))
                    diagnostics.error(control->line,
                        "control " + u8(name) + " of " + u8(variant->name) + " has type " + u8(control->type)
                            + " but the program expects the skin to make it (an Auto.* type)");
            }
        }
    }
}

} // namespace skinc
