// A program started by the device's scheduler: appends its command line and start time to a file.
#include <cstdio>
#include <string>

#include "foundation/file.h"
#include "foundation/text.h"
#include "win/kernel.h"

int main(int argc, char** argv)
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    FILETIME file_time {};
    SystemTimeToFileTime(&now, &file_time);
    unsigned long long value
        = (static_cast<unsigned long long>(file_time.dwHighDateTime) << 32) | file_time.dwLowDateTime;
    std::string line = std::string(argc > 1 ? argv[1] : "") + "\t" + std::to_string(value) + "\n";
    File out(u"\\Temp\\timed_start.txt", File::mode_append);
    if (!out.is_open())
        return 1;
    out.write(line.data(), static_cast<uint32_t>(line.size()));
    return 0;
}
