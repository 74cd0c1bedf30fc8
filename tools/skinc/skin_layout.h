// Lays a checked skin source out as the compiled skin file: header, texts, name list, nodes and tables.
#pragma once
#include "diagnostics.h"
#include "skin_model.h"

#include <cstdint>
#include <vector>

namespace skinc {

constexpr std::size_t header_size = 540;
constexpr std::size_t node_size = 60;
constexpr std::size_t max_work_areas = 32;
constexpr std::size_t max_header_text = 31; // units before the terminator in a 32-unit field

// The positions of a sorted array of count names in pre-order of the balanced tree built from them
// (root in the middle, then the left half, then the right half): the order the loader visits them.
std::vector<std::size_t> balanced_preorder(std::size_t count);

// Builds the compiled file of a source that passed the checks. Fails (with an error) only when
// texts that need 16-bit offsets do not fit into the first 64 KiB.
bool build_image(const SkinSource& skin, Diagnostics& diagnostics, std::vector<uint8_t>& image);

} // namespace skinc
