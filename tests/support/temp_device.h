// A device folder of its own for each test process.
#pragma once
#include <string>

namespace test_support {

// The host folder of this test process's device. Before main runs, every test program points
// WAVORIUM_DEVICE at a new empty folder under the temporary directory (removed at exit), so
// tests never touch a user's device; peer programs a test starts inherit the variable.
const std::string& temp_device_root();

// A new empty host folder under the temporary directory, removed when the process exits.
std::string make_temp_folder(const std::string& stem);

} // namespace test_support
