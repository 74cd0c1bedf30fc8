// The fixture scripts make the same files on every run, so that a test sees the same input each time.
#include "temp_device.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Files whose bytes are meant to change: random junk, and Ogg streams (random serial numbers).
bool varies_by_design(const std::string& name)
{
    return name.rfind("junk", 0) == 0 || name.find(".ogg") != std::string::npos;
}

} // namespace

TEST(Fixtures, EachScriptMakesTheSameFilesOnEveryRun)
{
    for (const char* script : { "make_fixtures.sh", "make_codec_fixtures.sh" }) {
        std::string runs[2];
        for (std::string& folder : runs) {
            folder = test_support::make_temp_folder("fixtures");
            std::string command = std::string("sh '") + WAVORIUM_TEST_FIXTURES + "/" + script + "' '" + folder
                + "' >/dev/null 2>&1";
            ASSERT_EQ(std::system(command.c_str()), 0) << script;
        }
        int compared = 0;
        for (const auto& entry : std::filesystem::directory_iterator(runs[0])) {
            std::string name = entry.path().filename().string();
            if (varies_by_design(name))
                continue;
            EXPECT_TRUE(read_file(entry.path()) == read_file(runs[1] + "/" + name)) << script << ": " << name;
            ++compared;
        }
        EXPECT_GT(compared, 10) << script;
    }
}
