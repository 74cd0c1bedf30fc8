// Kernel services: handles, last error, processes, modules, time, memory and system queries.
#pragma once
#include "win/types.h"

WINBASEAPI DWORD GetLastError();
WINBASEAPI void SetLastError(DWORD error);
// Closes any kernel handle (file, find handle, event, mutex, thread, process, file mapping).
WINBASEAPI BOOL CloseHandle(HANDLE handle);
