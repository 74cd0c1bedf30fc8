// The device folder a benchmark process works in, and the build's skin compiler for the skins the
// benchmarks make in it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

// Makes "/tmp/wavorium-bench-NAME-XXXXXX" the process's device, shown headless unless the caller's
// environment says otherwise; empty when the folder cannot be made.
inline std::string make_bench_device(const std::string& name)
{
    std::string pattern = "/tmp/wavorium-bench-" + name + "-XXXXXX";
    if (!mkdtemp(pattern.data()))
        return {};
    setenv("WAVORIUM_DEVICE", pattern.c_str(), 1);
    setenv("WAVORIUM_PRESENTER", "headless", 0);
    return pattern;
}

// The vertical scroll bar of the benchmarks' list skins ("KindScroll" "Bar"): its sections, drawn from
// the skin's "row" and "thumb" pictures.
inline const char* const bench_scroll_bar_sections = R"(section Bar
  int Vertical 1
  string KindMin "Part"
  string KindMax "Part"
  string KindSpace "Part"
  string KindTrack "Thumb"
  int MinButtonSize 12
  int MaxButtonSize 12
end
section Part
  string Action "NOTHING"
  picture Normal row
end
section Thumb
  string Action "NOTHING"
  picture Normal thumb 0 0 4 4 8 8 12 12
end
)";

// Compiles FOLDER/NAME.src to FOLDER/NAME.skin with the skinc of the build the benchmark belongs to.
inline bool compile_bench_skin(const std::string& folder, const std::string& name)
{
    char self[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return false;
    const std::string compiler
        = std::filesystem::path(self).parent_path().parent_path().string() + "/bin/skinc";
    const std::string command
        = compiler + " " + folder + "/" + name + ".src -o " + folder + "/" + name + ".skin --no-asks -q";
    return std::system(command.c_str()) == 0;
}
