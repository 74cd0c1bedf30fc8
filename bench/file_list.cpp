// The file list with 100 and with 10,000 entries: scrolling by a page and repainting must cost
// about the same per frame, and listing a folder about the same per entry.
#include "bench/bench_bitmaps.h"
#include "bench/bench_device.h"
#include "controls/control_list_files.h"
#include "skin/form.h"
#include "skin/skin.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string g_device;

// A form with a file list of the size of a handheld's screen, its bar, row looks and icons.
bool make_skin()
{
    const std::string folder = g_device + "/skins";
    std::filesystem::create_directories(folder);
    write_bmp(folder + "/row.bmp", 8, 8, 0xF0F0F0);
    write_bmp(folder + "/chosen.bmp", 8, 8, 0x3060C0);
    write_bmp(folder + "/thumb.bmp", 12, 12, 0x808080);
    write_bmp(folder + "/wav.bmp", 16, 16, 0x2040A0);
    std::ofstream(folder + "/files.src") << R"(skin "Bench"
workarea 240 268
bitmap row
bitmap chosen
bitmap thumb
bitmap wav
font small "9 0 0 0 Tahoma"
form Bench
  point Size 240 268
  control list Files
    point Position 0 0
    point Size 240 268
    int ItemHeight 18
    string KindScroll "Bar"
    int ScrollWidth 12
    picture ItemNormal row
    font ItemNormal small
    picture ItemSelection chosen
    font ItemCurrent small
    int IconWidth 18
    int NameWidth 110
    int DateWidth 50
    int SizeWidth -1
    int IndentWidth 2
    picture Iconwav wav
  end
end
)" << bench_scroll_bar_sections;
    return compile_bench_skin(folder, "files");
}

// A device folder "\countN" of N small sound files, made once.
std::u16string make_folder(int32_t count)
{
    const std::string name = "count" + std::to_string(count);
    const std::string host = g_device + "/" + name;
    if (!std::filesystem::exists(host)) {
        std::filesystem::create_directories(host);
        // Names of one length, so that both lists draw the same texts' work.
        for (int32_t i = 0; i < count; ++i) {
            char file[32];
            std::snprintf(file, sizeof file, "/take %05d.wav", int(i));
            std::ofstream(host + file) << "RIFF";
        }
    }
    return u"\\" + std::u16string(name.begin(), name.end());
}

// One frame: the list moves by a page (back to the top at the end) and is painted whole.
void file_list_scroll(benchmark::State& state)
{
    Skin skin(u"\\skins\\files.skin", { 240, 320 }, { 240, 268 });
    if (!skin.is_valid()) {
        state.SkipWithError("the benchmark skin did not load");
        return;
    }
    Form form(nullptr, skin, u"Bench", nullptr);
    ControlListFiles list(&form, u"list", KIND_FORM_TEMPLATE);
    add_sound_extensions(list);
    const int32_t rows = int32_t(state.range(0));
    list.set_sort_mode(1);
    list.set_folder(make_folder(rows));
    list.set_current_index(rows / 2);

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
    state.counters["rows"] = list.row_count();
    SelectObject(back_dc, old);
    DeleteDC(back_dc);
    DeleteObject(back);
    ReleaseDC(nullptr, screen);
}
BENCHMARK(file_list_scroll)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Listing the folder anew, sorted by name; the per-entry figure is the one to compare.
void file_list_set_folder(benchmark::State& state)
{
    Skin skin(u"\\skins\\files.skin", { 240, 320 }, { 240, 268 });
    if (!skin.is_valid()) {
        state.SkipWithError("the benchmark skin did not load");
        return;
    }
    Form form(nullptr, skin, u"Bench", nullptr);
    ControlListFiles list(&form, u"list", KIND_FORM_TEMPLATE);
    add_sound_extensions(list);
    list.set_sort_mode(1);
    const int32_t count = int32_t(state.range(0));
    const std::u16string folder = make_folder(count);
    for (auto _ : state) {
        list.set_folder(folder);
        benchmark::DoNotOptimize(list.row_count());
    }
    state.counters["entries"] = list.row_count();
    state.counters["per_entry"] = benchmark::Counter(
        double(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(file_list_set_folder)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    g_device = make_bench_device("files");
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
