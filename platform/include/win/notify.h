// The run-at-time service: asking the device to start a program at a local time.
#pragma once
#include "win/types.h"

// Asks the device to start the program (its device path) at the local time, with the command
// line "AppRunAtTime". One request is kept per program: a new one replaces the earlier, and a
// null time withdraws it. Requests survive the end of the calling process and a restart of the
// device's scheduler (they are kept in \Windows\notify.dat). The program is never started before
// the requested time. FALSE when the scheduler could not be reached.
//
// The scheduler is the device program "scheduler", started on demand by the first request. It is
// looked up as the host file named by WAVORIUM_SCHEDULER, else as "scheduler" (or
// "bin/scheduler", "../bin/scheduler") beside the platform library, else beside (or in "bin"
// above) the calling program's host file. It ends by itself when no request is left.
WINBASEAPI BOOL CeRunAppAtTime(LPCWSTR app, SYSTEMTIME* time);
