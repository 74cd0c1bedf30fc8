// Round trip: a generated skin with awkward names goes through skinc and every value comes back by look-up.
#include "skin/skin.h"
#include "skin_fixture.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

using namespace skin_test;

namespace {

// Names that stress the ordering: prefixes of each other, case, units above 0x7F, surrogate pairs and
// units above them (UTF-16 order differs from code-point order there).
const std::vector<std::string> name_parts = { "A", "AB", "Ab", "a", "ABC", "B", "\xC3\x84", "\xE2\x82\xAC",
    "\xF0\x9F\x8E\xB5", "\xEF\xBC\xA1", "Z9", "_", "0" };

// Converts UTF-8 to UTF-16 independently of the skin code, so that the expected names and texts do
// not depend on what is tested. The input must be well-formed: continuation bytes are not checked.
std::u16string wide(const std::string& utf8)
{
    std::u16string out;
    for (std::size_t i = 0; i < utf8.size();) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        uint32_t code = c;
        // The lead byte tells how many continuation bytes follow: C3 has one, E2 two and F0 three.
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        // Drops the length bits of the lead byte. For C3 84 the mask is 1F, which leaves 3, and
        // the loop below makes (3 << 6) | 4 = C4.
        if (extra)
            code = c & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k)
            code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += extra + 1;
        if (code >= 0x10000) {
            // Above FFFF a surrogate pair is needed: 1F3B5 less 10000 is F3B5, whose upper bits
            // give D83C and whose low ten bits give DFB5.
            out.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
    }
    return out;
}

// The values written under one property name, one of each kind, so a look-up that mixed up the
// kinds would return the wrong one. Pictures and fonts are not kept here, as the test checks only
// that they are present.
struct Expected {
    int32_t integer;
    int16_t x, y;
    std::string text;
    uint8_t colour[4];
};

TEST(SkinRoundTrip, EveryValueOfAGeneratedSkinComesBack)
{
    // The fixed seed makes the generated values repeatable, so a failure can be reproduced.
    std::mt19937 random(20261221);
    std::string source = "skin \"Wavorium_500\"\nworkarea 240 268\nbitmap rt\nfont f0 \"9 0 0 0 Tahoma\"\n"
                         "font f1 \"10 1 0 0 Tahoma\"\n";
    // form name -> control name -> property name -> values
    std::map<std::string, std::map<std::string, std::map<std::string, Expected>>> expected;
    for (std::size_t f = 0; f < name_parts.size(); ++f) {
        std::string form = "F" + name_parts[f] + "."; // no form name is a prefix of another
        source += "form " + form + "\n";
        // The step varies with the form, so the 13 name parts give 13, 7 or 5 controls and the
        // tables differ in length.
        for (std::size_t c = 0; c < name_parts.size(); c += 1 + f % 3) {
            std::string control = name_parts[c] + name_parts[(c + f) % name_parts.size()];
            // A name may be used once per form: the map holds one entry for it, and control_count
            // is later compared with the map's size.
            if (expected[form].count(control))
                continue;
            source += "  control \"" + control + "\" T" + std::to_string(c) + "\n";
            auto& properties = expected[form][control];
            for (std::size_t p = 0; p < name_parts.size(); p += 1 + (c + f) % 2) {
                // Multiplying by 7, which shares no factor with 13, scatters the second part: with
                // c = 0, p = 1 picks part 7 and p = 2 picks part 1. The file's order thus differs
                // from sorted order.
                std::string property = name_parts[p] + name_parts[(p * 7 + c) % name_parts.size()];
                if (properties.count(property))
                    continue;
                Expected e {};
                e.integer = static_cast<int32_t>(random());
                // The cast keeps the low 16 bits, so negative coordinates occur as well.
                e.x = static_cast<int16_t>(random());
                e.y = static_cast<int16_t>(random());
                e.text = "t" + std::to_string(random() % 1000) + name_parts[random() % name_parts.size()];
                for (auto& b : e.colour)
                    b = static_cast<uint8_t>(random());
                properties[property] = e;
                std::string q = "\"" + property + "\"";
                source += "    int " + q + " " + std::to_string(e.integer) + "\n";
                source += "    point " + q + " " + std::to_string(e.x) + " " + std::to_string(e.y) + "\n";
                source += "    string " + q + " \"" + e.text + "\"\n";
                source += "    color " + q + " " + std::to_string(e.colour[0]) + " "
                    + std::to_string(e.colour[1]) + " " + std::to_string(e.colour[2]) + " "
                    + std::to_string(e.colour[3]) + "\n";
                source += "    picture " + q + " rt 0 0 1 1 2 2 3 3\n";
                source += "    font " + q + " f" + std::to_string(p % 2) + "\n";
            }
            source += "  end\n";
        }
        source += "end\n";
    }
    std::filesystem::create_directories(host("skins"));
    // The bitmap must exist before the skin is loaded, because a listed bitmap that fails to load
    // makes the whole skin invalid.
    write_bmp(host("skins/rt.bmp"), 3, 3);
    compile_skin("roundtrip.skin", source);

    Skin skin(device("skins/roundtrip.skin"), { 240, 320 }, { 240, 268 });
    ASSERT_TRUE(skin.is_valid());
    int checked = 0;
    // Walk the forms and controls in an order unlike the file's, so the caches switch all the time.
    for (int pass = 0; pass < 2; ++pass) {
        // The map sorts by UTF-8 bytes, which is code-point order, while the source lists the
        // forms in the order of name_parts.
        for (const auto& [form, controls] : expected) {
            std::u16string f = wide(form);
            // Since no form name begins another, asking for a full name must choose that very
            // form.
            EXPECT_EQ(skin.properties().chosen_variant(f), f);
            EXPECT_EQ(skin.control_count(f), controls.size());
            for (const auto& [control, properties] : controls) {
                std::u16string c = wide(control);
                for (const auto& [property, e] : properties) {
                    std::u16string p = wide(property);
                    SCOPED_TRACE(form + "/" + control + "/" + property);
                    EXPECT_EQ(skin.integer(f, c, p, 0), e.integer);
                    EXPECT_EQ(skin.point(f, c, p, { 0, 0 }), SkinPair(e.x, e.y));
                    EXPECT_EQ(skin.string(f, c, p, u""), wide(e.text));
                    EXPECT_EQ(skin.color(f, c, p, {}),
                        (SkinColor { e.colour[0], e.colour[1], e.colour[2], e.colour[3] }));
                    EXPECT_NE(skin.picture(f, c, p, Picture()).bitmap(), nullptr);
                    EXPECT_FALSE(skin.font(f, c, p, Font()).is_empty());
                    // An absent name that begins with an existing one must give the default, which
                    // a look-up matching only the prefix would miss.
                    EXPECT_EQ(skin.integer(f, c, p + u"x", 5), 5);
                    ++checked;
                }
            }
        }
    }
    // With an empty map the loops would check nothing and still pass; this count, taken over both
    // passes, rules that out.
    EXPECT_GT(checked, 200);
}

} // namespace
