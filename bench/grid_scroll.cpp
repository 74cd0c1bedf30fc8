// Scrolling a string list by one page and repainting it, with 100 and with 10,000 rows: a frame
// must cost about the same, whatever the number of rows.
#include "bench/bench_bitmaps.h"
#include "bench/bench_device.h"
#include "controls/control_grid.h"
#include "skin/form.h"
#include "skin/skin.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string g_device;

// A form with a list of the size of a handheld's screen, its vertical bar and row looks.
bool make_skin()
{
    const std::string folder = g_device + "/skins";
    std::filesystem::create_directories(folder);
    write_bmp(folder + "/row.bmp", 8, 8, 0xF0F0F0);
    write_bmp(folder + "/chosen.bmp", 8, 8, 0x3060C0);
    write_bmp(folder + "/thumb.bmp", 12, 12, 0x808080);
    std::ofstream(folder + "/grid.src") << R"(skin "Bench"
workarea 240 268
bitmap row
bitmap chosen
bitmap thumb
font small "9 0 0 0 Tahoma"
form Bench
  point Size 240 268
  control list List
    point Position 0 0
    point Size 240 268
    int ItemHeight 18
    string KindScroll "Bar"
    int ScrollWidth 12
    picture ItemNormal row
    font ItemNormal small
    picture ItemSelection chosen
  end
end
)" << bench_scroll_bar_sections;
    return compile_bench_skin(folder, "grid");
}

// One frame: the list moves by a page (back to the top at the end) and is painted whole into a
// back buffer, as the form window paints.
void grid_scroll(benchmark::State& state)
{
    Skin skin(u"\\skins\\grid.skin", { 240, 320 }, { 240, 268 });
    if (!skin.is_valid()) {
        state.SkipWithError("the benchmark skin did not load");
        return;
    }
    Form form(nullptr, skin, u"Bench", nullptr);
    ControlListStrings list(&form, u"list", KIND_FORM_TEMPLATE);
    const int32_t rows = int32_t(state.range(0));
    for (int32_t i = 0; i < rows; ++i)
        list.strings.push_back(u"Recording " + std::u16string(1, char16_t(u'A' + i % 26)) + u" number "
            + std::u16string(1, char16_t(u'0' + i % 10)));
    list.refresh();
    list.set_current(rows / 2);

    HDC screen = GetDC(nullptr);
    HBITMAP back = CreateCompatibleBitmap(screen, 240, 268);
    HDC back_dc = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(back_dc, back);
    const int32_t page = list.vertical_bar().page();
    const int32_t last = list.vertical_bar().maximum() - page;
    for (auto _ : state) {
        const int32_t next = list.first_visible_row() + page;
        list.scroll_to(next > last ? 0 : next);
        Canvas canvas(back_dc, { 0, 0 }, { 240, 268 });
        list.paint(canvas, { 0, 0 }, { 240, 268 });
        benchmark::ClobberMemory();
    }
    state.counters["rows"] = rows;
    SelectObject(back_dc, old);
    DeleteDC(back_dc);
    DeleteObject(back);
    ReleaseDC(nullptr, screen);
}
BENCHMARK(grid_scroll)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    g_device = make_bench_device("grid");
    if (g_device.empty())
        return 1;
    if (!make_skin())
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(g_device);
    return 0;
}
