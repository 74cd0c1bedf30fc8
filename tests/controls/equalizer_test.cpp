// The equalizer curve: axis mappings, band placement, dragging, the click on release and the curve
// drawn against points computed independently.
#include "controls/control_equalizer.h"
#include "event_form.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>

using namespace controls_test;

namespace {

// Exercises ControlEqualizer through a small compiled skin with two equalizers: eq, 100 by 100
// with its corner at (10, 10), and bare, one pixel high, with zero base and cell width and a
// single picture. Each test starts from a fresh skin, form and control, sets bands or sends stylus
// calls in form coordinates, then reads back band values, the grabbed band, the form's event log
// or painted pixels. The curve test compares pixels with points worked out by a separate Python
// script. The expected numbers follow from eq's geometry, so a change to the skin text means
// recomputing them.
const char* const g_source = R"(skin "Test"
workarea 240 268
bitmap icon
bitmap handle
form Eq
  point Size 240 200
  control eq Equalizer
    point Position 10 10
    point Size 100 100
    int FrequencyBase 50
    int FirstCellWidth 5
    int CellWidth 10
    color Line 200 0 0
    color Grid 0 0 200
    picture Eq1Icon icon
    picture Eq1Handle handle
    color Eq1Color 0 150 0
    picture Eq2Icon icon
    picture Eq2Handle handle
    color Eq2Color 0 150 0
  end
  control bare Equalizer
    point Position 120 10
    point Size 100 1
    int FrequencyBase 0
    int CellWidth 0
    picture Eq1Icon icon
  end
end
)";

// These must match the skin's Line and Grid colours, 200 being 0xC8; WHITE is the surface's
// default fill, so it marks pixels nothing was drawn on.
constexpr uint32_t LINE = 0xC80000, GRID = 0x0000C8, WHITE = 0xFFFFFF;

class EqualizerTest : public ::testing::Test {
protected:
    // Runs once for the suite: the bitmaps named by the skin are written first, then the skin is
    // compiled, and each SetUp loads that result again.
    static void SetUpTestSuite()
    {
        std::filesystem::create_directories(host("skins"));
        skinc_test::write_bmp(host("skins/icon.bmp"), 6, 6, 90, 90, 90);
        skinc_test::write_bmp(host("skins/handle.bmp"), 10, 2, 60, 60, 60);
        compile("equalizer", g_source);
    }
    void SetUp() override
    {
        skin = std::make_unique<Skin>(device_skin("equalizer"), SkinPair { 240, 320 }, SkinPair { 0, 0 });
        ASSERT_TRUE(skin->is_valid());
        form = std::make_unique<EventForm>(*skin, u"Eq");
        eq = std::make_unique<ControlEqualizer>(form.get(), u"eq", KIND_FORM_TEMPLATE);
    }
    void TearDown() override
    {
        // Reverse order of construction: the control was built on a pointer to the form, and the
        // form on a reference to the skin.
        eq.reset();
        form.reset();
        skin.reset();
    }
    // One whole gesture with a single move. Both points are in form coordinates, so offsets inside
    // eq need 10 added on each axis.
    void drag(SkinPair from, SkinPair to)
    {
        eq->on_button_down(from, 0);
        eq->on_mouse_move(to);
        eq->on_button_up(to, 0);
    }

    std::unique_ptr<Skin> skin;
    std::unique_ptr<EventForm> form;
    std::unique_ptr<ControlEqualizer> eq;
};

TEST_F(EqualizerTest, FrequencyAndGainMappings)
{
    // Below the first cell's 5 pixels the scale is linear from 0 to 50 Hz (2 gives 2 / 5 * 50 =
    // 20); after it every 10 pixels double the frequency. At 20 that is 50 * 2^1.5 = 141.4, cut to
    // 141.
    const std::pair<int32_t, double> frequencies[] = {
        { -3, 0 }, { 0, 0 }, { 2, 20 }, { 5, 50 }, { 15, 100 }, { 25, 200 }, { 20, 141 }, // whole Hz
    };
    for (auto [x, hz] : frequencies)
        EXPECT_DOUBLE_EQ(eq->frequency_at(x), hz) << x;
    // Gain is linear and points upwards: the top edge is 20, the middle 0 and the bottom -20.
    const std::pair<int32_t, double> gains[] = { { 0, 20 }, { 50, 0 }, { 100, -20 }, { 25, 10 } };
    for (auto [y, gain] : gains)
        EXPECT_DOUBLE_EQ(eq->gain_at(y), gain) << y;
}

TEST_F(EqualizerTest, BandCentres)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double frequency, gain;
        SkinPair offset; // from the control's corner
    };
    // The inverse mapping: 200 Hz is two octaves above 50, so x = 5 + 2 * 10 = 25, and 800 Hz is
    // four, so 45. A gain of -10 lies a quarter of the height below the middle, at 75.
    const Case cases[] = {
        { 200, 0, { 25, 50 } }, { 20, 20, { 2, 0 } }, { 50, -20, { 5, 100 } },
        { 100, 40, { 15, 0 } }, // beyond the range: at the edge
        { 800, -10, { 45, 75 } }, { std::nan(""), inf, { 0, 50 } }, // not finite: 0
    };
    for (const Case& c : cases) {
        eq->set_band(u"Eq1", c.frequency, c.gain, 0.5);
        const SkinPair p = eq->bands().back().position();
        EXPECT_EQ(p, SkinPair(10 + c.offset.first, 10 + c.offset.second)) << c.frequency << " " << c.gain;
    }
    ASSERT_EQ(eq->bands().size(), 1u); // set again, not added
}

TEST_F(EqualizerTest, SettingABandMovesItToTheEndAndLookupsOfMissingBandsAnswerZero)
{
    eq->set_band(u"Eq1", 100, 1, 0.4);
    eq->set_band(u"Eq2", 200, 2, 1.0);
    // Setting Eq1 again replaces its values and puts it behind Eq2. Other tests rely on this order
    // when they take bands().back() as the band just set.
    eq->set_band(u"Eq1", 300, 3, 0.6);
    ASSERT_EQ(eq->bands().size(), 2u);
    EXPECT_EQ(eq->bands()[0].m_name, u"Eq2");
    EXPECT_DOUBLE_EQ(eq->band_frequency(u"Eq1"), 300);
    EXPECT_DOUBLE_EQ(eq->band_gain(u"Eq1"), 3);
    EXPECT_DOUBLE_EQ(eq->band_width(u"Eq1"), 0.6);
    EXPECT_EQ(eq->band_frequency(u"Eq9"), 0);
    EXPECT_EQ(eq->band_width(u"Eq9"), 0);
    EXPECT_TRUE(eq->remove_band(u"Eq2"));
    EXPECT_FALSE(eq->remove_band(u"Eq2"));
}

TEST_F(EqualizerTest, DraggingASideHandleSetsTheWidthWithinItsLimits)
{
    // Handle width 10, half width 0: offset 10, the right handle box around x 35 + 10.
    struct Case {
        int32_t from_dx, to_dx; // from the centre
        double width;
    };
    // The offset of a side handle is 10 * (1 + 2 * half width), and the reported width is twice
    // the half width. Dragging from 10 to 20 gives half width 0.5 and so width 1.0; the largest
    // offset is 30, which a drag to 60 passes.
    const Case cases[] = {
        { 10, 20, 1.0 }, // 10 pixels outwards: half width 0.5
        { 10, 60, 2.0 }, // stops at half width 1
        { -10, -20, 1.0 }, // the left handle, outwards to the left
        { 10, 0, 0.0 }, // inwards stops at half width 0
    };
    for (const Case& c : cases) {
        // Back to width 0 for each case, so that the handles start 10 pixels from the centre
        // again.
        eq->set_band(u"Eq1", 200, 0, 0);
        const SkinPair centre = eq->bands().back().position();
        // The 7 pixels of vertical travel check that a side drag still works when the stylus
        // leaves the handle's row.
        drag({ centre.first + c.from_dx, centre.second }, { centre.first + c.to_dx, centre.second + 7 });
        EXPECT_DOUBLE_EQ(eq->band_width(u"Eq1"), c.width) << c.from_dx << " to " << c.to_dx;
        EXPECT_DOUBLE_EQ(eq->band_frequency(u"Eq1"), 200); // a side handle moves only the width
    }
}

TEST_F(EqualizerTest, DraggingTheCentreSetsFrequencyAndGainAndTheReleaseReportsIt)
{
    eq->set_band(u"Eq1", 200, 0, 0.5);
    // Empties the log, so the checks below see only what the drag sends.
    form->take();
    const SkinPair centre = eq->bands().back().position();
    eq->on_button_down(centre, 0);
    EXPECT_EQ(eq->grabbed_band(), 0);
    eq->on_mouse_move({ 10 + 15, 10 + 25 });
    EXPECT_TRUE(form->take().empty()); // nothing is reported during the drag
    EXPECT_DOUBLE_EQ(eq->band_frequency(u"Eq1"), 100);
    EXPECT_DOUBLE_EQ(eq->band_gain(u"Eq1"), 10);
    eq->on_mouse_move({ 500, -50 }); // held at the control's edges
    // x is held at offset 100, which is (100 - 5) / 10 = 9.5 octaves above the base, cut to whole
    // Hz.
    EXPECT_DOUBLE_EQ(eq->band_frequency(u"Eq1"), std::trunc(50 * std::pow(2.0, 9.5)));
    EXPECT_DOUBLE_EQ(eq->band_gain(u"Eq1"), 20);
    eq->on_button_up({ 500, -50 }, 0);
    EXPECT_EQ(form->take(), std::vector<std::string>({ "click eq" }));
}

TEST_F(EqualizerTest, PressesThatTakeNoHandle)
{
    eq->set_band(u"Eq1", 200, 0, 0);
    const SkinPair centre = eq->bands().back().position();
    form->take();
    // Beside every handle: nothing grabbed, nothing sent.
    drag({ centre.first, centre.second + 20 }, { centre.first + 30, centre.second });
    EXPECT_EQ(eq->grabbed_band(), -1);
    // Shows that the move itself was ignored: its end, 30 pixels right of the centre, stands for
    // 1600 Hz.
    EXPECT_DOUBLE_EQ(eq->band_frequency(u"Eq1"), 200);
    EXPECT_TRUE(form->take().empty());
    // The second press of a double tap does not grab.
    eq->on_button_down({ centre.first + 10, centre.second }, 1);
    // The same point with a first press would take the right handle, as the side handle test
    // shows.
    EXPECT_EQ(eq->grabbed_band(), -1);

    // A band without pictures cannot be taken, and a skin without a base counts 50 Hz.
    ControlEqualizer bare(form.get(), u"bare", KIND_FORM_TEMPLATE);
    EXPECT_EQ(bare.frequency_base(), 50);
    EXPECT_EQ(bare.cell_width(), 10); // CellWidth 0 keeps the default
    EXPECT_EQ(bare.gain_at(0), 0.0); // one pixel high
    bare.set_band(u"Eq2", 50, 0, 1);
    const SkinPair c = bare.bands().back().position();
    bare.on_button_down(c, 0);
    EXPECT_EQ(bare.grabbed_band(), -1);
    // Its Eq1 has an icon but no handle: the centre is taken, the sides are not dragged.
    bare.set_band(u"Eq1", 50, 0, 0);
    // Both bands are at 50 Hz and gain 0, so their centres coincide. Eq2 has no pictures here and
    // is passed over, which leaves index 1, the Eq1 added after it.
    bare.on_button_down({ c.first + 1, c.second }, 0);
    ASSERT_EQ(bare.grabbed_band(), 1);
    EXPECT_EQ(bare.bands()[1].m_grabbed_part, EqBand::CENTRE);
}

// Points of the curve, one per column, computed from the same rules by python3.
std::vector<int> python_curve(const std::string& bands)
{
    // Each band adds a cosine bell that reaches its full height at the centre and falls to nothing
    // at r, the side handle's offset plus one handle width. For 200 Hz, gain 10 and half width
    // 0.5, r is 20 + 10 = 30 and the bell alone peaks 25 pixels above the middle, at y 35. The sum
    // is rounded half away from zero, since int() only cuts.
    const std::string script = "import math\n"
                               "L,T,W,H=10,10,100,100\n"
                               "def pos(f,g,hw,half):\n"
                               "  x=L+int(5*f/50) if f<50 else L+int(math.log2(f/50)*10+5)\n"
                               "  g=max(-1.0,min(1.0,g/20.0))\n"
                               "  y=T+H//2-int(H*g*0.5)\n"
                               "  off=int(hw*(1+2*max(0.0,min(1.0,half))))\n"
                               "  return x,y,off+hw\n"
                               "bands=["
        + bands
        + "]\n"
          "out=[]\n"
          "for c in range(L,L+W):\n"
          "  s=0.0\n"
          "  for (f,g,half) in bands:\n"
          "    x,y,r=pos(f,g,10,half)\n"
          "    d=c-x\n"
          "    if r>abs(d):\n"
          "      a=(y-T-H//2)/(H/2.0)\n"
          "      s+=(math.cos(3.1415*d/r)+1)*a*(H/2.0)*0.5\n"
          "  out.append(T+H//2+int(s+0.5 if s>=0 else s-0.5))\n"
          "print(' '.join(map(str,out)))\n";
    const std::string path = host("curve.py");
    skinc_test::write_text(path, script);
    // If the pipe cannot be opened or python3 prints nothing, the result is an empty list, which
    // the caller's size check turns into a failure.
    FILE* pipe = popen(("python3 " + path).c_str(), "r");
    std::string text;
    char buffer[4096];
    size_t n;
    while (pipe && (n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        text.append(buffer, n);
    if (pipe)
        pclose(pipe);
    std::filesystem::remove(path);
    std::istringstream in(text);
    std::vector<int> points;
    int y;
    while (in >> y)
        points.push_back(y);
    return points;
}

TEST_F(EqualizerTest, TheCurveSumsTheBellsOfTheBands)
{
    eq->set_band(u"Eq1", 200, 10, 1.0);
    eq->set_band(u"Eq2", 800, -15, 0.4);
    // The script takes half widths, so the widths 1.0 and 0.4 set above become 0.5 and 0.2.
    const std::vector<int> expected = python_curve("(200,10,0.5),(800,-15,0.2)");
    ASSERT_EQ(expected.size(), 100u);
    Painted p(240, 200);
    eq->paint(p.canvas, { 0, 0 }, { 240, 200 });
    int checked = 0;
    for (int column = 0; column + 1 < 100; ++column) {
        const int x = 10 + column, y = expected[size_t(column)];
        // Icons and handles are drawn at the band's height and can cover the curve. The icon is 6
        // pixels high, hence 3 either way; the test ignores x and so skips some visible points
        // too.
        bool under_a_handle = false;
        for (const EqBand& b : eq->bands())
            under_a_handle |= std::abs(y - b.position().second) <= 3;
        if (under_a_handle)
            continue;
        EXPECT_EQ(p.at(x, y), LINE) << "column " << column << " y " << y;
        ++checked;
    }
    // Keeps the test from passing with nearly every column skipped.
    EXPECT_GT(checked, 50);
}

TEST_F(EqualizerTest, WithoutBandsTheCurveIsTheMiddleLineOverTheGrid)
{
    Painted p(240, 200);
    eq->paint(p.canvas, { 0, 0 }, { 240, 200 });
    for (int x = 10; x < 10 + 99; ++x)
        EXPECT_EQ(p.at(x, 60), LINE) << x;
    // The six grid columns: x = 10 + 100 / 12 + k * 100 / 6.
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(p.at(10 + 8 + k * 100 / 6, 30), GRID) << k;
    EXPECT_EQ(p.at(10 + 9, 30), WHITE);
}

TEST_F(EqualizerTest, AWideControlDrawsEveryColumn)
{
    eq->set_rect({ 0, 0 }, { 1500, 40 });
    Painted p(1500, 40);
    eq->paint(p.canvas, { 0, 0 }, { 1500, 40 });
    // A curve cut off after 1024 columns would pass at 1023 and fail at 1024. Row 20 is the middle
    // of the 40-pixel height.
    for (int x : { 0, 1023, 1024, 1400, 1498 })
        EXPECT_EQ(p.at(x, 20), LINE) << x;
}

} // namespace
