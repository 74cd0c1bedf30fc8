// The folder tree over a folder of 5,000 files and 100 sub-folders: expanding it against one bare
// walk of the folder, and repainting the tree at its end against its top.
#include "bench/bench_bitmaps.h"
#include "bench/bench_device.h"
#include "controls/control_tree.h"
#include "skin/form.h"
#include "skin/skin.h"
#include "win/files.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Host path of this bench's own device folder. main sets it before make_skin and make_folder,
// which build below it, and deletes the whole folder after the last benchmark.
std::string g_device;

// A form with a folder tree of the size of a handheld's screen, its bar, branch pictures and icons.
bool make_skin()
{
    const std::string folder = g_device + "/skins";
    std::filesystem::create_directories(folder);
    write_bmp(folder + "/row.bmp", 8, 8, 0xF0F0F0);
    write_bmp(folder + "/chosen.bmp", 8, 8, 0x3060C0);
    write_bmp(folder + "/thumb.bmp", 12, 12, 0x808080);
    write_bmp(folder + "/branch.bmp", 8, 18, 0x404040);
    write_bmp(folder + "/icon.bmp", 16, 16, 0xC0A020);
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // source before compile_bench_skin is called on the folder.
    std::ofstream(folder + "/tree.src") << R"(skin "Bench"
workarea 240 268
bitmap row
bitmap chosen
bitmap thumb
bitmap branch
bitmap icon
font small "9 0 0 0 Tahoma"
form Bench
  point Size 240 268
  control tree Tree
    point Position 0 0
    point Size 240 268
    int ItemHeight 18
    string KindScroll "Bar"
    int ScrollWidth 12
    picture ItemNormal row
    font ItemNormal small
    picture ItemSelection chosen
    int BranchWidth 8
    picture Cross branch
    picture Branch branch
    picture Line branch
    picture Space branch
    picture Opened branch
    picture Closed branch
    picture IconFolder icon
    picture IconRoot icon
    int IconFolderWidth 18
  end
end
)" << bench_scroll_bar_sections;
    return compile_bench_skin(folder, "tree");
}

// The device's spelling of the host folder g_device + "/big" that make_folder fills; the two names
// must change together.
const std::u16string g_folder = u"\\big";

// 5,000 files and 100 sub-folders.
void make_folder()
{
    const std::string host = g_device + "/big";
    std::filesystem::create_directories(host);
    for (int i = 0; i < 5000; ++i) {
        char file[32];
        // Padding to five digits gives names of one length: i = 42 makes "/take 00042.wav", 15
        // characters and the terminator, well inside the 32 bytes.
        std::snprintf(file, sizeof file, "/take %05d.wav", i);
        std::ofstream(host + file) << "RIFF";
    }
    for (int i = 0; i < 100; ++i) {
        char sub[32];
        std::snprintf(sub, sizeof sub, "/folder %03d", i);
        std::filesystem::create_directory(host + sub);
    }
}

// The yardstick: one walk of the folder through the platform's listing.
void bare_walk(benchmark::State& state)
{
    for (auto _ : state) {
        WIN32_FIND_DATAW data {};
        int entries = 0;
        HANDLE find = FindFirstFileW((g_folder + u"\\*").c_str(), &data);
        // On failure the count stays 0 and there is no handle to close. On success the first entry
        // is already in data, hence a do loop that counts before it asks for the next one.
        if (find != INVALID_HANDLE_VALUE) {
            do
                ++entries;
            while (FindNextFileW(find, &data));
            FindClose(find);
        }
        // Keeps the compiler from dropping the count, which nothing else reads.
        benchmark::DoNotOptimize(entries);
    }
}
BENCHMARK(bare_walk)->Unit(benchmark::kMillisecond);

// Closing and opening the folder's node: the second reads its sub-folders again.
void tree_expand(benchmark::State& state)
{
    // Declared in the order skin, form, tree, so that they are destroyed in reverse and the tree
    // goes before the form and skin it was built on.
    Skin skin(u"\\skins\\tree.skin", { 240, 320 }, { 240, 268 });
    if (!skin.is_valid()) {
        state.SkipWithError("the benchmark skin did not load");
        return;
    }
    Form form(nullptr, skin, u"Bench", nullptr);
    ControlTreeFolders tree(&form, u"tree", KIND_FORM_TEMPLATE);
    tree.set_root(g_folder);
    // Fetched once and used for all passes, so it relies on the top node staying the same object
    // while it is closed and opened.
    TreeNode* top = tree.node_at_row(0);
    for (auto _ : state) {
        // Closing first gives the next call an expansion to do in each pass; the time reported
        // covers both calls.
        top->set_expanded(false);
        top->set_expanded(true);
    }
    // Read after the last pass has left the node open, so this counts the rows of the expanded
    // tree.
    state.counters["rows"] = tree.row_count();
}
BENCHMARK(tree_expand)->Unit(benchmark::kMillisecond);

// One frame of the open tree painted whole, scrolled to its top (0) or its end (1).
void tree_repaint(benchmark::State& state)
{
    Skin skin(u"\\skins\\tree.skin", { 240, 320 }, { 240, 268 });
    if (!skin.is_valid()) {
        state.SkipWithError("the benchmark skin did not load");
        return;
    }
    Form form(nullptr, skin, u"Bench", nullptr);
    ControlTreeFolders tree(&form, u"tree", KIND_FORM_TEMPLATE);
    tree.set_root(g_folder);
    // The last scroll position is the bar's maximum less one page: a maximum of 101 with a page of
    // 14 would give 87.
    if (state.range(0) == 1)
        tree.scroll_to(tree.vertical_bar().maximum() - tree.vertical_bar().page());
    HDC screen = GetDC(nullptr);
    HBITMAP back = CreateCompatibleBitmap(screen, 240, 268);
    HDC back_dc = CreateCompatibleDC(screen);
    // The bitmap selected before is kept, because ours has to be deselected before it can be
    // deleted.
    HGDIOBJ old = SelectObject(back_dc, back);
    for (auto _ : state) {
        Canvas canvas(back_dc, { 0, 0 }, { 240, 268 });
        tree.paint(canvas, { 0, 0 }, { 240, 268 });
        // Makes the compiler treat the painted memory as read, so the drawing counts as having an
        // effect.
        benchmark::ClobberMemory();
    }
    // Shows in the report which end was painted: the two runs should differ here.
    state.counters["first_row"] = tree.first_visible_row();
    SelectObject(back_dc, old);
    DeleteDC(back_dc);
    DeleteObject(back);
    ReleaseDC(nullptr, screen);
}
BENCHMARK(tree_repaint)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    g_device = make_bench_device("tree");
    if (g_device.empty())
        return 1;
    if (!make_skin())
        return 1;
    make_folder();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(g_device);
    return 0;
}
