// The explorer panel over a folder of 5,000 sound files: opening the folder (listing, sorting and
// handing the play list to the Document), each of the six sort orders, and the End key.
#include "app/panel_file_explorer.h"
#include "bench/bench_bitmaps.h"
#include "bench/bench_device.h"
#include "controls/plain_controls.h"
#include "document/document.h"
#include "skin/canvas.h"
#include "skin/form.h"
#include "skin/key_codes.h"
#include "skin/skin.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

constexpr int32_t g_files = 5000;
std::string g_device;

bool make_skin()
{
    const std::string folder = g_device + "/skins";
    std::filesystem::create_directories(folder);
    write_bmp(folder + "/row.bmp", 8, 8, 0xF0F0F0);
    write_bmp(folder + "/chosen.bmp", 8, 8, 0x3060C0);
    write_bmp(folder + "/wav.bmp", 16, 16, 0x2040A0);
    std::ofstream(folder + "/explorer.src") << R"(skin "Bench"
workarea 240 268
bitmap row
bitmap chosen
bitmap wav
font small "9 0 0 0 Tahoma"
form Main
  point Size 240 268
  control PanelFileExplorer Explorer
    point Position 0 0
    point Size 240 268
    string FormTemplate "Explorer"
  end
end
form Explorer
  point Size 240 268
  control cmbFolder FolderCombo
    point Position 0 0
    point Size 200 20
    string ButtonKind "Plain"
    int ButtonWidth 20
    point DropdownSize 0 200
    string DropdownForm "Popup"
    string EditKind "FolderText"
    string TreeKind "PopupTree"
  end
  control btnFolderUp Auto.Button
    point Position 200 0
    point Size 40 20
  end
  control btnSortName State
    point Position 0 20
    point Size 80 20
  end
  control btnSortDate State
    point Position 80 20
    point Size 80 20
  end
  control btnSortSize State
    point Position 160 20
    point Size 80 20
  end
  control lstFilelist Files
    point Position 0 40
    point Size 240 228
    int ItemHeight 18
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
  control lstPlaylist Files
    point Position 0 40
    point Size 240 228
    int ItemHeight 18
  end
end
form Popup
  point Size 100 200
end
section Plain
  string Action "NOTHING"
end
section FolderText
  font Normal small
end
section PopupTree
  point Size 100 200
  int ItemHeight 20
end
)";
    return compile_bench_skin(folder, "explorer");
}

// "\big": the files, of sizes from 0 to 4,999 bytes in an order unlike their names'; "\small": one.
void make_folders()
{
    std::filesystem::create_directories(g_device + "/big");
    for (int32_t i = 0; i < g_files; ++i) {
        char file[32];
        std::snprintf(file, sizeof file, "/big/take %05d.wav", int(i));
        std::ofstream(g_device + file) << std::string(size_t((i * 7919) % g_files), 'x');
    }
    std::filesystem::create_directories(g_device + "/small");
    std::ofstream(g_device + "/small/one.wav") << "RIFF";
}

// The Document, the main skin's form and the panel, made once for all the benchmarks.
struct Program {
    Program()
        : skin(u"\\skins\\explorer.skin", { 240, 320 }, { 240, 268 })
    {
        Settings settings = document.settings();
        settings.explorer_folder = u"\\small";
        settings.sort = sort_name;
        document.set_settings(settings);
        if (skin.is_valid()) {
            form = std::make_unique<Form>(nullptr, skin, u"Main", nullptr);
            panel = std::make_unique<PanelFileExplorer>(form.get(), u"PanelFileExplorer");
        }
    }
    Document document;
    Skin skin;
    std::unique_ptr<Form> form;
    std::unique_ptr<PanelFileExplorer> panel;
};

Program* g_program = nullptr;

PanelFileExplorer* panel_or_skip(benchmark::State& state)
{
    if (!g_program->panel)
        state.SkipWithError("the benchmark skin did not load");
    return g_program->panel.get();
}

// Opening the folder from another one, as a tap on its entry does.
void explorer_open(benchmark::State& state)
{
    PanelFileExplorer* panel = panel_or_skip(state);
    if (!panel)
        return;
    panel->set_sort(1);
    for (auto _ : state) {
        state.PauseTiming();
        panel->navigate(u"\\small", false);
        state.ResumeTiming();
        panel->navigate(u"\\big", false);
        benchmark::DoNotOptimize(panel->file_list().row_count());
    }
    state.counters["entries"] = panel->file_list().row_count();
}
BENCHMARK(explorer_open)->Unit(benchmark::kMillisecond);

// A sort order chosen on the open folder, as its sort button does; the panel starts each round from
// the order before it so that every round really sorts.
void explorer_sort(benchmark::State& state)
{
    PanelFileExplorer* panel = panel_or_skip(state);
    if (!panel)
        return;
    panel->navigate(u"\\big", false);
    const int32_t order = int32_t(state.range(0));
    const int32_t other = order == 1 ? 4 : 1;
    for (auto _ : state) {
        state.PauseTiming();
        panel->set_sort(other);
        state.ResumeTiming();
        panel->set_sort(order);
        panel->file_list().refresh();
    }
}
BENCHMARK(explorer_sort)->DenseRange(1, 6)->Unit(benchmark::kMillisecond);

// Going to the end of the open folder: the last entry is selected and scrolled into view, the
// panel hands the Document the new selection, and the list is painted at its end. (The file list
// takes no End key of its own: Up and Down move its selection.)
void explorer_end(benchmark::State& state)
{
    PanelFileExplorer* panel = panel_or_skip(state);
    if (!panel)
        return;
    panel->navigate(u"\\big", false);
    panel->set_sort(1);
    ControlListFiles& list = panel->file_list();
    const std::u16string last = list.entries().back().entry.path;
    HDC screen = GetDC(nullptr);
    HBITMAP back = CreateCompatibleBitmap(screen, 240, 268);
    HDC back_dc = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(back_dc, back);
    for (auto _ : state) {
        state.PauseTiming();
        list.select_path(list.entries().front().entry.path);
        list.scroll_to(0);
        state.ResumeTiming();
        list.select_path(last);
        panel->on_selection_changed(&list);
        Canvas canvas(back_dc, { 0, 0 }, { 240, 268 });
        list.paint(canvas, { 0, 0 }, { 240, 268 });
        benchmark::ClobberMemory();
    }
    state.counters["first_row_shown"] = list.first_visible_row();
    SelectObject(back_dc, old);
    DeleteDC(back_dc);
    DeleteObject(back);
    ReleaseDC(nullptr, screen);
}
BENCHMARK(explorer_end)->Unit(benchmark::kMicrosecond);

// Beside it: the host's own listing of the same folder, a whole `ls -l` process with its output
// thrown away.
void ls_l_same_folder(benchmark::State& state)
{
    const std::string command = "ls -l '" + g_device + "/big' > /dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("ls failed");
}
BENCHMARK(ls_l_same_folder)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    g_device = make_bench_device("explorer");
    if (g_device.empty())
        return 1;
    setenv("WAVORIUM_AUDIO", "null", 0);
    if (!make_skin())
        return 1;
    make_folders();
    std::filesystem::create_directories(g_device + "/Program Files/Tesmar/Wavorium");
    register_plain_controls();
    benchmark::Initialize(&argc, argv);
    {
        Program program;
        g_program = &program;
        benchmark::RunSpecifiedBenchmarks();
        g_program = nullptr;
    }
    benchmark::Shutdown();
    if (!getenv("WAVORIUM_BENCH_KEEP"))
        std::filesystem::remove_all(g_device);
    else
        std::fprintf(stderr, "device kept: %s\n", g_device.c_str());
    return 0;
}
