// Skins for the skin tests: sources compiled by skinc into the test's device folder.
#pragma once
#include "../tools/skinc_support.h"
#include "temp_device.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace skin_test {

using skinc_test::read_bytes;
using skinc_test::run_compiler;
using skinc_test::write_bmp;
using skinc_test::write_text;

// The host path of a device path below the test device's root ("skins/a.skin").
inline std::string host(const std::string& device_relative)
{
    return test_support::temp_device_root() + "/" + device_relative;
}

// The device path of the same file ("\skins\a.skin").
inline std::u16string device(const std::string& device_relative)
{
    std::u16string out = u"\\";
    for (char c : device_relative)
        out.push_back(c == '/' ? u'\\' : static_cast<char16_t>(c));
    return out;
}

// Compiles a source into the device folder "skins" under the given file name (without coverage
// checks); fails the test when the compiler refuses it. Extra arguments go to the compiler.
inline void compile_skin(const std::string& name, const std::string& source, const std::string& extra = "")
{
    std::filesystem::create_directories(host("skins"));
    write_text(host("skins/" + name + ".src"), source);
    auto run = run_compiler(
        host("skins/" + name + ".src") + " -o " + host("skins/" + name) + " --no-asks " + extra);
    ASSERT_EQ(run.status, 0) << run.output;
}

// Exit after a fatal error (the report ends the process at once).
inline bool exited(int status)
{
    return WIFEXITED(status);
}

} // namespace skin_test
