// A process's connection to its device's shell, which is started on demand.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The shell program: WAVORIUM_SHELL when set, else "shell" beside the platform library or the
// program (also in bin/ there, or in ../bin/); empty when there is none.
std::string find_shell_program();

// Connects to the device's shell and greets it (with the client's flags, as client_state has them), starting
// the shell first when none answers (several processes may race: the shell's lock lets one of them run). The
// connected socket, or -1 when no shell answered within the time.
int connect_device_shell(int timeout_ms, uint32_t flags = 0);

} // namespace platform
