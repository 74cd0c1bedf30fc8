// A full repaint of a 480 x 640 form at skin scale 2: a stretched background, framed panels drawn
// with single-colour edges, buttons with 1-bit masks, icons with 8-bit alpha masks and texts,
// painted into a back buffer and blitted to the window's surface, as the form window paints.
#include "skin/font.h"
#include "skin/picture.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Host path of the device folder; main sets it before make_bitmaps writes there and before a Form
// is made.
std::string g_device;

// A 24-bit BMP of a generated picture, written into the bench's device folder.
void write_bmp(const std::string& name, int width, int height, uint32_t (*pixel)(int x, int y, int w, int h))
{
    // Rows of a BMP are padded to a multiple of four bytes: 3 pixels take 9 bytes and become 12,
    // 40 pixels take 120 and stay so. The pixels follow 14 + 40 = 54 bytes of headers, so the 3 x
    // 3 panel makes a file of 54 + 3 * 12 = 90 bytes.
    const uint32_t stride = (uint32_t(width) * 3 + 3) & ~3u, size = 54 + stride * uint32_t(height);
    std::vector<uint8_t> d(size, 0);
    // Stores the value low byte first, as the format wants, whatever the byte order of the host.
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            d[at + i] = uint8_t(v >> (8 * i));
    };
    d[0] = 'B';
    d[1] = 'M';
    // Only the fields that are not zero are written; the zeros left in the buffer stand for
    // uncompressed pixels, among others.
    put32(2, size);
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(width));
    put32(22, uint32_t(height));
    d[26] = 1;
    d[28] = 24;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint32_t p = pixel(x, y, width, height);
            // A positive height means that rows are stored bottom-up, so y = 0 goes last: in the 3
            // x 3 panel it starts at byte 54 + 2 * 12 = 78.
            uint8_t* out = &d[54 + size_t(height - 1 - y) * stride + size_t(x) * 3];
            // The colour is 0xRRGGBB and the file holds blue, green, red: 0x203040 is written as
            // 40 30 20.
            out[0] = uint8_t(p);
            out[1] = uint8_t(p >> 8);
            out[2] = uint8_t(p >> 16);
        }
    std::ofstream(g_device + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(d.data()), d.size());
}

// True within b pixels of an edge; for 3 x 3 and b = 1 only the centre pixel is false.
bool border(int x, int y, int w, int h, int b)
{
    return x < b || y < b || x >= w - b || y >= h - b;
}

void make_bitmaps()
{
    // The pattern adds 0 to 31 to the blue byte, at most 0x40 + 0x1F = 0x5F, so it does not carry
    // into green.
    write_bmp("background.bmp", 40, 40,
        [](int x, int y, int, int) { return 0x203040u + uint32_t((x * 3 + y * 5) & 0x1F); });
    write_bmp("panel.bmp", 3, 3,
        [](int x, int y, int w, int h) { return border(x, y, w, h, 1) ? 0x808080u : 0xF0F0F0u; });
    write_bmp("button.bmp", 24, 16, [](int x, int y, int w, int h) {
        return border(x, y, w, h, 2) ? 0xFFFFFFu : 0x3060C0u + uint32_t(y * 4);
    });
    // Black where the steps to a corner add up to less than 2, which is three pixels at each
    // corner; the rest is white.
    write_bmp("button_1.bmp", 24, 16, [](int x, int y, int w, int h) {
        return (x + y < 2 || (w - 1 - x) + y < 2 || x + (h - 1 - y) < 2 || (w - 1 - x) + (h - 1 - y) < 2)
            ? 0u
            : 0xFFFFFFu;
    });
    write_bmp("icon.bmp", 24, 24,
        [](int x, int y, int, int) { return 0xE08020u + uint32_t(x << 8) + uint32_t(y); });
    // A round fade: 255 in the centre, 0 from a radius of 12 on. At x = 18, y = 12, r is 36 and a
    // is 255 - 63 = 192. The multiplication copies a into all three colour bytes.
    write_bmp("icon_8.bmp", 24, 24, [](int x, int y, int, int) {
        int dx = x - 12, dy = y - 12, r = dx * dx + dy * dy;
        uint32_t a = r >= 144 ? 0 : uint32_t(255 - r * 255 / 144);
        return a * 0x010101u;
    });
}

// Built once before the timed loop, so the frames share its pictures and fonts. The bitmaps must
// be on the device by then.
struct Form {
    Picture background { u"\\background", true, 2 };
    Picture panel { u"\\panel", false, 2 };
    Picture button { u"\\button", false, 2 };
    Picture icon { u"\\icon", false, 2 };
    Font font;
    Font title;

    Form()
    {
        panel.set_b({ 2, 2 });
        panel.set_c({ 4, 4 });
        button.set_b({ 8, 8 });
        button.set_c({ 40, 24 });
        // One spec serves both fonts, so the plain one has to be built before the spec turns bold
        // and grows to 12.
        FontSpec spec(2);
        spec.size = 9;
        font = Font(spec);
        spec.bold = true;
        spec.size = 12;
        title = Font(spec);
    }

    // Draws from back to front: what comes later covers what is already on the canvas, so the
    // background has to stay first.
    void paint(Canvas& canvas) const
    {
        background.draw(canvas, { 0, 0 }, { 480, 640 });
        title.draw_text(canvas, SkinColor { 255, 255, 255, 0 }, u"Recordings", { 16, 8 }, { 448, 48 }, 0, 1);
        panel.draw(canvas, { 16, 64 }, { 448, 300 });
        // Rows are 46 apart and icons 48 high, so neighbours overlap by two pixels. The last icon
        // ends at 80 + 5 * 46 + 48 = 358, still inside the panel, which ends at 364.
        for (int row = 0; row < 6; ++row) {
            icon.draw(canvas, { 32, 80 + row * 46 }, { 48, 48 });
            // Lives for one pass of the loop, so it is gone before the next row's icon, which lies
            // left of this rectangle, is drawn.
            ClipScope clip(canvas, { 88, 80 + row * 46 }, { 360, 44 });
            font.draw_text_end_ellipsis(canvas, SkinColor { 0, 0, 0, 0 },
                u"Memo " + std::u16string(1, char16_t(u'1' + row))
                    + u" - a long recording title from the microphone",
                { 88, 80 + row * 46 }, { 360, 44 }, 0, 1);
        }
        for (int i = 0; i < 8; ++i) {
            // Four columns and two rows: i = 5 lands in column 1, row 1, at 132, 456.
            const SkinPair at { 16 + (i % 4) * 116, 380 + (i / 4) * 76 };
            button.draw(canvas, at, { 108, 64 });
            font.draw_text(canvas, SkinColor { 255, 255, 255, 0 }, u"Play", at, { 108, 64 }, 1, 1);
        }
        font.draw_text_start_ellipsis(canvas, SkinColor { 255, 255, 0, 0 },
            u"\\My Documents\\Recordings\\2024\\Interview with the band.wav", { 16, 560 }, { 448, 40 }, 2, 1);
    }
};

void BM_FormRepaint(benchmark::State& state)
{
    Form form;
    for (const Picture* picture : { &form.background, &form.panel, &form.button, &form.icon })
        if (!picture->bitmap()->is_loaded()) {
            state.SkipWithError("the form's bitmaps did not load");
            return;
        }
    BITMAPINFO info {};
    // The negative height asks for a top-down bitmap, with the first row of the screen first in
    // memory.
    info.bmiHeader = BITMAPINFOHEADER { sizeof(BITMAPINFOHEADER), 480, -640, 1, 32, BI_RGB, 0, 0, 0, 0, 0 };
    void* bits = nullptr;
    HBITMAP window = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC screen = GetDC(nullptr);
    HBITMAP back = CreateCompatibleBitmap(screen, 480, 640);
    HDC back_dc = CreateCompatibleDC(screen), window_dc = CreateCompatibleDC(screen);
    HGDIOBJ old_back = SelectObject(back_dc, back), old_window = SelectObject(window_dc, window);
    for (auto _ : state) {
        Canvas canvas(back_dc, { 0, 0 }, { 480, 640 });
        form.paint(canvas);
        BitBlt(window_dc, 0, 0, 480, 640, back_dc, 0, 0, SRCCOPY);
        benchmark::DoNotOptimize(bits);
    }
    // Both bitmaps must leave their contexts before they are deleted below.
    SelectObject(back_dc, old_back);
    SelectObject(window_dc, old_window);
    DeleteDC(back_dc);
    DeleteDC(window_dc);
    DeleteObject(back);
    DeleteObject(window);
    ReleaseDC(nullptr, screen);
}
BENCHMARK(BM_FormRepaint)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // A device of its own in the temporary folder, with the form's bitmaps.
    g_device = (std::filesystem::temp_directory_path() / ("wavorium-bench-" + std::to_string(std::rand())))
                   .string();
    std::filesystem::create_directories(g_device);
    // Must be set before the first Picture is loaded, since Form names its bitmaps by device paths
    // such as "\background".
    setenv("WAVORIUM_DEVICE", g_device.c_str(), 1);
    make_bitmaps();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    // The overload with an error code does not throw, so a failed clean-up leaves the exit code at
    // 0.
    std::filesystem::remove_all(g_device, ec);
    return 0;
}
