// The report for a broken invariant: one log line, then the process ends at once.
#pragma once

#include <string>

// Writes "Gluck: " + what + " @ " + where and a line feed to the log, flushes it and ends the
// process with exit code 3, running no destructors.
[[noreturn]] void fatal_error(const std::u16string& where, const std::u16string& what);
