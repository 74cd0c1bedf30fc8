// Saving files so that what was there survives a failed write: write beside, flush, rename over.
#pragma once

#include <string>

#include "foundation/xml_node.h"

// Puts the file at temporary in place of target (both in one folder). The old target is moved
// aside first and put back when the move fails; false when the target could not be replaced.
bool replace_file(const std::u16string& temporary, const std::u16string& target);
// Writes the bytes to a new file beside the path, flushes it and puts it in place of the path.
bool save_bytes_safely(const std::u16string& path, const std::string& bytes);
// Saves the document to a new file beside the path, checks that it reads back, and puts it in
// place of the path.
bool save_xml_safely(const XmlNode& document, const std::u16string& path);
