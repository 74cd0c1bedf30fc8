// The device's own programs in \Windows: the mail programs "Tmail.exe" and "pmail.exe", copies of
// the platform's "mail" program that lies beside the platform library.
#pragma once

#include <string>

namespace platform {

// The host path of one of the platform's own programs ("shell", "scheduler", "mail"): the program
// the variable names when it is set, else the first executable of that name beside the platform
// library or the running program, in its bin/ or in ../bin/; empty when none is found.
std::string find_platform_program(const char* name, const char* variable);

// The host path of the platform's mail program (WAVORIUM_MAIL when set); empty when none is found.
std::string find_mail_program();

// Puts the mail programs into a host folder (\Windows of the device) where they are missing or
// differ from the built program (size or time); each is written beside its place and renamed onto
// it. False when the program is not found or a copy failed; the device works on without them.
bool place_platform_programs(const std::string& windows_host_folder);

} // namespace platform
