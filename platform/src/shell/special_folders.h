// The device paths of the shell's special folders.
#pragma once

#include <string>

namespace platform {

// The device path of a CSIDL folder ("\My Documents" for 5); empty for one the device lacks.
std::u16string special_folder_path(int folder);

} // namespace platform
