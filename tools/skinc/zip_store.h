// Writer of ZIP archives whose entries are stored (not compressed), in the given order.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace skinc {

struct ZipEntry {
    std::string name; // 8-bit entry name
    std::vector<uint8_t> data;
};

std::vector<uint8_t> make_stored_zip(const std::vector<ZipEntry>& entries);

} // namespace skinc
