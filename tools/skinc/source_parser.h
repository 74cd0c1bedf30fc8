// Reader of the skin source text format (described in README.md) into a SkinSource.
#pragma once
#include "diagnostics.h"
#include "skin_model.h"

#include <string>

namespace skinc {

// Parses the text of one skin source. Syntax errors go to the diagnostics; the result is then
// incomplete and must not be written.
SkinSource parse_source(const std::string& text, const std::string& path, Diagnostics& diagnostics);

} // namespace skinc
