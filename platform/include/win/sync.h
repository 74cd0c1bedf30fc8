// Threads and synchronisation: threads, critical sections, events, mutexes, waits, interlocked operations, file mappings.
#pragma once
#include "win/types.h"
