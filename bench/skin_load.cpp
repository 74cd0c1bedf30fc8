// Benchmark of loading a compiled skin of 40 forms, 600 controls and 60 bitmaps, and of its look-ups.
#include "skin/properties_impl.h"
#include "skin/skin.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Root of the temporary device folder. main() sets it before make_skin() runs, since make_skin()
// builds its paths from it.
std::string g_device;

// Writes an uncompressed 24-bit BMP: a 54-byte header followed by the pixel rows. A 64 by 32
// bitmap takes 54 + 192 * 32 = 6198 bytes.
void write_bmp(const std::string& path, int width, int height)
{
    // BMP rows are padded to a multiple of four bytes. A width of 64 gives 192, which needs no
    // padding, while 65 would give 195 and be rounded up to 196.
    int row = (width * 3 + 3) & ~3;
    // The fill value makes the pixels mid grey. The header bytes get it too, so each of them has
    // to be written below.
    std::vector<uint8_t> bytes(54 + row * height, 0x80);
    // BMP header fields are little-endian, so the lowest byte goes first whatever the host's byte
    // order.
    auto put32 = [&](std::size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = (v >> (8 * i)) & 0xFF;
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(2, static_cast<uint32_t>(bytes.size()));
    put32(6, 0);
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(width));
    put32(22, static_cast<uint32_t>(height));
    bytes[26] = 1;
    bytes[27] = 0;
    bytes[28] = 24;
    bytes[29] = 0;
    for (int i = 30; i < 54; ++i)
        bytes[i] = 0;
    // The image size lies inside the range the loop above clears, so it has to be written after
    // that loop.
    put32(34, static_cast<uint32_t>(row * height));
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Writes the source of the benchmark skin and compiles it with the tree's compiler.
bool make_skin()
{
    std::string folder = g_device + "/skins";
    std::filesystem::create_directories(folder);
    std::string source = "skin \"Wavorium_500\"\nworkarea 240 268\nworkarea 320 188\n";
    for (int b = 0; b < 60; ++b) {
        write_bmp(folder + "/bitmap" + std::to_string(b) + ".bmp", 64, 32);
        source += "bitmap bitmap" + std::to_string(b) + "\n";
    }
    source += "font small \"9 0 0 0 Tahoma\"\nfont bold \"9 1 0 0 Tahoma\"\n";
    for (int f = 0; f < 40; ++f) {
        source += "form Form" + std::to_string(f) + "\n  point Size 240 268\n";
        source += "  picture Background bitmap" + std::to_string(f % 60) + "\n";
        for (int c = 0; c < 15; ++c) {
            // The index runs on from form to form, so form 0 uses bitmaps 0 to 14, form 1 uses 15
            // to 29 and form 4 starts again at 0. Each bitmap ends up shared by ten controls.
            std::string b = "bitmap" + std::to_string((f * 15 + c) % 60);
            source += "  control btn" + std::to_string(c) + " Auto.Button\n";
            source += "    point Position " + std::to_string(c * 10) + " " + std::to_string(c * 12) + "\n";
            source += "    point Size 40 20\n    int Action " + std::to_string(c) + "\n";
            source += "    string Text \"text_" + std::to_string(f) + "_" + std::to_string(c) + "\"\n";
            source += "    picture Up " + b + " 0 0 4 4 60 28 64 32\n";
            source += "    picture Down " + b + " 0 0 4 4 60 28 64 32 stretch\n";
            source += "    color Color 10 20 30 255\n    font Font small\n  end\n";
        }
        source += "end\n";
    }
    // The stream is a temporary, so the source is flushed and closed at the end of this statement,
    // before the compiler reads it.
    std::ofstream(folder + "/bench.src") << source;
    // readlink() adds no terminator. The zeroed buffer and the byte held back in the size keep the
    // path terminated.
    char self[4096] = {};
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return false;
    // The first parent_path() drops the program's name and the second its folder, so
    // /build/bench/skin_load leads to /build/bin/skinc.
    std::string compiler = std::filesystem::path(self).parent_path().parent_path().string() + "/bin/skinc";
    std::string command = compiler + " " + folder + "/bench.src -o " + folder + "/bench.skin --no-asks -q";
    return std::system(command.c_str()) == 0;
}

// Builds a new database in each iteration, so the measured time covers its destruction as well as
// the load.
void skin_load(benchmark::State& state)
{
    for (auto _ : state) {
        PropertiesImpl database(u"\\skins\\bench.skin", { 240, 320 }, { 240, 268 });
        if (!database.is_valid()) {
            // SkipWithError() does not leave the loop by itself, hence the break.
            state.SkipWithError("the benchmark skin did not load");
            break;
        }
        benchmark::DoNotOptimize(database.scale());
    }
}
BENCHMARK(skin_load)->Unit(benchmark::kMillisecond);

// Loads the skin once, outside the timed loop, so that the look-ups alone are measured.
void skin_lookups(benchmark::State& state)
{
    Skin skin(u"\\skins\\bench.skin", { 240, 320 }, { 240, 268 });
    if (!skin.is_valid()) {
        state.SkipWithError("the benchmark skin did not load");
        return;
    }
    // Names from the start, middle and end of the skin, built before timing starts. Three forms,
    // three controls and three look-ups make 27 look-ups per iteration.
    static const std::u16string forms[] = { u"Form0", u"Form17", u"Form39" };
    static const std::u16string controls[] = { u"btn0", u"btn7", u"btn14" };
    int64_t n = 0;
    for (auto _ : state) {
        for (const auto& form : forms) {
            for (const auto& control : controls) {
                PictureRecord up;
                benchmark::DoNotOptimize(skin.point(form, control, u"Position", { 0, 0 }));
                benchmark::DoNotOptimize(skin.integer(form, control, u"Action", 0));
                benchmark::DoNotOptimize(skin.picture_record(form, control, u"Up", up));
                n += 3;
            }
        }
    }
    // Makes the library report a rate per look-up instead of per iteration.
    state.SetItemsProcessed(n);
}
BENCHMARK(skin_lookups);

} // namespace

int main(int argc, char** argv)
{
    // mkdtemp() replaces the X characters in place, so this has to be a writable array.
    char pattern[] = "/tmp/wavorium-bench-skin-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    g_device = pattern;
    setenv("WAVORIUM_DEVICE", g_device.c_str(), 1);
    // The last argument 0 keeps a presenter already chosen in the caller's environment, whereas
    // the device folder above is overwritten.
    setenv("WAVORIUM_PRESENTER", "headless", 0);
    if (!make_skin())
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(g_device);
    return 0;
}
