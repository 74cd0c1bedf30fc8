// Child processes behind process handles: starting, waiting, exit codes and reaping.
#pragma once

#include "core/kernel_object.h"
#include "win/kernel.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform {

// A started host process. Each one has a reaper thread that waits for exactly its own pid, so no
// zombie is left and no other waitpid of the process (or of another library) is disturbed.
class ProcessObject : public KernelObject {
public:
    explicit ProcessObject(pid_t pid)
        : m_pid(pid)
    {
    }
    KernelType type() const override { return KernelType::process; }

    pid_t pid() const { return m_pid; }
    // True when the process ended within the time (INFINITE waits for ever).
    bool wait(DWORD milliseconds);
    bool ended();
    // STILL_ACTIVE while it runs.
    DWORD exit_code();
    bool terminate(UINT exit_code);

    // Called by the reaper thread: the child has ended and is about to be collected (from here
    // on its pid may be reused, so it is never signalled again), then collected with its status.
    void set_collecting();
    void set_ended(int status);

private:
    pid_t m_pid;
    std::mutex m_mutex;
    std::condition_variable m_ended_signal;
    bool m_ended = false;
    bool m_collecting = false;
    bool m_terminated = false;
    DWORD m_exit_code = STILL_ACTIVE;
    DWORD m_terminate_code = 0;
};

// Starts a host program with exactly these arguments (argv[0] is the program) and the
// environment of this process plus WAVORIUM_DEVICE; null when it cannot be started (last error
// set). search_path looks the program up in PATH (for host tools such as xdg-open).
std::shared_ptr<ProcessObject> spawn_host_process(const std::vector<std::string>& argv, bool search_path);

// For the wait functions: the process behind a handle.
bool process_wait(HANDLE process, DWORD milliseconds);
DWORD process_exit_code(HANDLE process);

} // namespace platform
