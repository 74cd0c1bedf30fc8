// The device error codes of the host's errno values.
#pragma once

#include "win/types.h"

namespace platform {

// exists_error is what EEXIST means for the caller: ERROR_FILE_EXISTS for a new file,
// ERROR_ALREADY_EXISTS for a new folder or a move.
DWORD error_from_errno(int error, DWORD exists_error = ERROR_ALREADY_EXISTS);

} // namespace platform
