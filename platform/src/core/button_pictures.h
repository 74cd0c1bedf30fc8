// The pictures of the device's application buttons that the shell's button list names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// A 16 x 16 24-bit ".bmp" file of the button (1 to 5): a coloured square with a framed dot.
std::vector<uint8_t> make_button_picture(int button);

// The file name of a button's picture in \Windows ("appbutton1.bmp").
std::string button_picture_name(int button);

// Writes the five pictures into a host folder (\Windows of the device) where they are missing.
bool write_button_pictures(const std::string& host_folder);

} // namespace platform
