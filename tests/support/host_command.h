// The output of a host command, for the tests that run real tools beside our code.
#pragma once

#include <cstdio>
#include <string>

namespace test_support {

inline std::string run_command(const std::string& command)
{
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return output;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    ::pclose(pipe);
    return output;
}

} // namespace test_support
