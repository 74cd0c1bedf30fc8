// The request line between CeRunAppAtTime and the device's scheduler, and the scheduler's files.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// One request: the program's device path and its local start time as a file time; time 0
// withdraws the program's request.
struct RunRequest {
    std::u16string app;
    uint64_t time = 0;
};

// "SET <time>\t<app in UTF-8>\n" or "DEL\t<app>\n".
std::string format_run_request(const RunRequest& request);
// False for a line that is not a request (no tab, an unknown verb, a bad number, an empty app
// or one with control characters).
bool parse_run_request(const std::string& line, RunRequest& request);

// Runtime objects of the scheduler.
std::string scheduler_socket_path();
std::string scheduler_lock_path();

} // namespace platform
