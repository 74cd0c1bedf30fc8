// Saving files so that a kill or a failed write at any moment leaves the old file or the new one:
// write beside under a name fixed per file, flush, check, and put it in place in one step.
#pragma once

#include <string>

#include "foundation/xml_node.h"

// The one temporary name of a file's saves: the path + ".new". Only the program's one instance
// writes it, so no two saves of one file meet.
std::u16string temporary_save_name(const std::u16string& path);
// Puts the file at temporary in place of target (both in one folder) in one step: the target is
// the old file or the new one at every moment. False, with both left as they were, when the
// target is read-only, open, a folder or could not be replaced.
bool replace_file(const std::u16string& temporary, const std::u16string& target);
// Writes the bytes to the temporary file beside the path, flushes it and puts it in place of the
// path. On failure the path keeps what it had and the temporary file is removed.
bool save_bytes_safely(const std::u16string& path, const std::string& bytes);
// Saves the document to the temporary file beside the path, checks that it reads back, and puts
// it in place of the path. On failure the path keeps what it had.
bool save_xml_safely(const XmlNode& document, const std::u16string& path);
// Before a load of the program's own file: when the path is missing, the newest whole file that
// an interrupted save left beside it (the temporary file or, from older saves, a file moved
// aside) takes its place; then whatever else such saves left beside it is removed. True when
// the path exists afterwards.
bool recover_saved_file(const std::u16string& path);
