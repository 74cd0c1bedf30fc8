// Threads and synchronisation: threads, locks, events, mutexes, waits, interlocked calls, mappings.
#pragma once
#include "win/types.h"

// Threads ------------------------------------------------------------------------------------

typedef DWORD(WINAPI* PTHREAD_START_ROUTINE)(LPVOID parameter);
typedef PTHREAD_START_ROUTINE LPTHREAD_START_ROUTINE;

#ifndef CREATE_SUSPENDED
#define CREATE_SUSPENDED 0x00000004
#endif
#ifndef STILL_ACTIVE
#define STILL_ACTIVE 259L
#endif

// The device's priority numbers: smaller is more urgent.
#define THREAD_PRIORITY_TIME_CRITICAL 0
#define THREAD_PRIORITY_HIGHEST 1
#define THREAD_PRIORITY_ABOVE_NORMAL 2
#define THREAD_PRIORITY_NORMAL 3
#define THREAD_PRIORITY_BELOW_NORMAL 4
#define THREAD_PRIORITY_LOWEST 5
#define THREAD_PRIORITY_ABOVE_IDLE 6
#define THREAD_PRIORITY_IDLE 7
#define THREAD_PRIORITY_ERROR_RETURN 0x7FFFFFFF

// Every thread has a message queue from its start (see user.h). The handle is a kernel handle:
// close it with CloseHandle; wait on it for the thread's end. CREATE_SUSPENDED holds the thread
// before its routine until ResumeThread.
WINBASEAPI HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stack_size,
    LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD flags, LPDWORD thread_id);
// Thread ids are the host's thread ids: unique on the device at any one time.
WINBASEAPI DWORD GetCurrentThreadId();
// A pseudo handle that stands for the calling thread in the calls that take a thread handle.
WINBASEAPI HANDLE GetCurrentThread();
// GetCurrentProcessId is in kernel.h.
// Best effort: a priority above normal that the host refuses gives FALSE (ERROR_ACCESS_DENIED)
// and keeps the old priority.
WINBASEAPI BOOL SetThreadPriority(HANDLE thread, int priority);
WINBASEAPI int GetThreadPriority(HANDLE thread);
// Suspension is cooperative: a thread suspends only itself (SuspendThread of its own handle or
// of GetCurrentThread()); it then sleeps until ResumeThread. A ResumeThread that comes before
// the thread suspends itself is kept as a permit, so the thread's next SuspendThread returns at
// once. SuspendThread of another thread takes effect before that thread's routine starts (when
// it has not started yet), else fails with ERROR_NOT_SUPPORTED. Both return the previous
// suspend count, 0xFFFFFFFF on failure; ResumeThread of a running thread returns 0.
WINBASEAPI DWORD SuspendThread(HANDLE thread);
WINBASEAPI DWORD ResumeThread(HANDLE thread);
WINBASEAPI void ExitThread(DWORD exit_code);
// STILL_ACTIVE while the thread runs.
WINBASEAPI BOOL GetExitCodeThread(HANDLE thread, LPDWORD exit_code);

// Critical sections -----------------------------------------------------------------------------

// Re-entrant for the owning thread. The record holds a pointer to the platform's lock.
struct CRITICAL_SECTION {
    void* impl;
    DWORD reserved[4];
};
typedef CRITICAL_SECTION* LPCRITICAL_SECTION;

WINBASEAPI void InitializeCriticalSection(LPCRITICAL_SECTION section);
WINBASEAPI void DeleteCriticalSection(LPCRITICAL_SECTION section);
WINBASEAPI void EnterCriticalSection(LPCRITICAL_SECTION section);
WINBASEAPI void LeaveCriticalSection(LPCRITICAL_SECTION section);
WINBASEAPI BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section);

// Events and mutexes ------------------------------------------------------------------------------

// A name makes the object device-wide: every process of the device that creates the same name
// (case-sensitive, at most MAX_PATH units, no "\") opens the same object, and the call sets the
// last error to ERROR_ALREADY_EXISTS (0 for a new object). A named object lives until the last
// handle to it in any process is closed.
WINBASEAPI HANDLE CreateEventW(
    LPSECURITY_ATTRIBUTES attributes, BOOL manual_reset, BOOL initial_state, LPCWSTR name);
WINBASEAPI BOOL SetEvent(HANDLE event);
WINBASEAPI BOOL ResetEvent(HANDLE event);
// Releases the threads waiting at that moment (one of them for an auto-reset event), then the
// event is not signalled.
WINBASEAPI BOOL PulseEvent(HANDLE event);

// A mutex whose owning thread (or process) ended without releasing it is abandoned: the next
// waiter owns it and gets WAIT_ABANDONED (+ index).
WINBASEAPI HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES attributes, BOOL initial_owner, LPCWSTR name);
// FALSE with ERROR_NOT_OWNER when the calling thread does not own it.
WINBASEAPI BOOL ReleaseMutex(HANDLE mutex);

// Waits -----------------------------------------------------------------------------------------

#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_ABANDONED_0 WAIT_ABANDONED
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu
#define MAXIMUM_WAIT_OBJECTS 64

// Waits on events, mutexes, threads and processes. Times are milliseconds, INFINITE for none.
WINBASEAPI DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
WINBASEAPI DWORD WaitForMultipleObjects(
    DWORD count, const HANDLE* handles, BOOL wait_all, DWORD milliseconds);

// Interlocked operations -----------------------------------------------------------------------

// Each returns the new value (Increment, Decrement) or the previous value (Exchange,
// CompareExchange).
WINBASEAPI LONG InterlockedIncrement(LONG volatile* value);
WINBASEAPI LONG InterlockedDecrement(LONG volatile* value);
WINBASEAPI LONG InterlockedExchange(LONG volatile* target, LONG value);
WINBASEAPI LONG InterlockedCompareExchange(LONG volatile* target, LONG exchange, LONG comparand);
WINBASEAPI LONG InterlockedExchangeAdd(LONG volatile* target, LONG value);

// File mappings (shared memory) ------------------------------------------------------------------

#define PAGE_READONLY 0x02u
#define PAGE_READWRITE 0x04u
#define SEC_COMMIT 0x08000000u
#define FILE_MAP_COPY 0x0001u
#define FILE_MAP_WRITE 0x0002u
#define FILE_MAP_READ 0x0004u
#define FILE_MAP_ALL_ACCESS 0x000F001Fu

// Only memory backing (file INVALID_HANDLE_VALUE) is offered. A new mapping starts zeroed; a
// named one is shared by every process of the device (ERROR_ALREADY_EXISTS when it existed, and
// the existing size is kept) and vanishes when the last handle and view of it are gone.
WINBASEAPI HANDLE CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES attributes, DWORD protect,
    DWORD maximum_size_high, DWORD maximum_size_low, LPCWSTR name);
// bytes 0 maps from the offset to the end. A view keeps its mapping alive after CloseHandle.
WINBASEAPI LPVOID MapViewOfFile(
    HANDLE mapping, DWORD desired_access, DWORD offset_high, DWORD offset_low, SIZE_T bytes);
WINBASEAPI BOOL UnmapViewOfFile(LPCVOID base);
