// Small helpers of the document tests: host paths of device files, whole-file reads and writes.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "foundation/text.h"
#include "host_command.h"
#include "temp_device.h"

namespace document_test {

// The host path of a device path ("\My Documents\a.m3u").
inline std::string host_path(const std::u16string& device_path)
{
    std::string narrow = to_narrow(device_path);
    for (char& c : narrow) {
        if (c == '\\')
            c = '/';
    }
    return test_support::temp_device_root() + narrow;
}

inline std::string read_host_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

inline void write_host_file(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::u16string wide(const std::string& text)
{
    std::u16string result;
    append_narrow_text(result, text.c_str());
    return result;
}

using test_support::run_command;

} // namespace document_test
