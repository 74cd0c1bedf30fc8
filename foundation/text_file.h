// Reading a stream as text: UTF-16 when it begins with the signature FF FE, else 8-bit text.
#pragma once

#include "foundation/file.h"

#include <cstdint>
#include <string>

// Reads min(maximum, size - position) bytes from the stream's position. An even count of at
// least 2 that begins with FF FE goes, without the signature, to the wide text (result 1);
// anything else goes whole to the narrow text (result 0). An out text is assigned only when the
// whole count could be read.
int read_text_raw(ReadStream& stream, std::string& narrow, std::u16string& wide, uint32_t maximum);

// The stream's text: the UTF-16 text, or the 8-bit text widened byte by byte. 0x7FFFFFFF reads
// the whole rest of the stream.
std::u16string read_text(ReadStream& stream, uint32_t maximum);
