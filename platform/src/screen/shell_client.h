// This process's side of the device shell: the surfaces of its windows as the shell knows them,
// given again to a new shell when the one it had has gone.
#pragma once

#include "shared_surface.h"
#include "shell_protocol.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace platform {

class ShellClient {
public:
    ShellClient() = default;
    ~ShellClient();
    ShellClient(const ShellClient&) = delete;
    ShellClient& operator=(const ShellClient&) = delete;

    // Gives the shell a window's surface (replacing the one it had) and keeps it for a new shell.
    bool set_surface(uint32_t window, std::shared_ptr<SharedSurface> surface);
    // The window's surface is no more (the window was destroyed).
    void drop_window(uint32_t window);
    // The rectangle of the window's surface changed.
    bool damage(uint32_t window, int left, int top, int right, int bottom);
    // The shell's "ok" button for the window.
    bool set_done_button(uint32_t window, bool shown);
    // The client's flags (client_answers_queries, client_wait_cursor), also for a new shell.
    bool set_state(uint32_t flags);
    // Any other message, to the shell connected now (none is started for it).
    bool send_if_connected(const ShellMessage& message);
    // Closes the connection (the shell hung up); the next message connects again.
    void disconnect();

    // The connection, for reading what the shell sends (-1 while there is none). It changes when
    // the shell is started again.
    int connection() const;

private:
    // Each call reconnects once when the shell has gone (starting it when none answers) and gives
    // it every surface and "ok" button again. Callers hold m_mutex.
    bool send_locked(const ShellMessage& message, int passed_fd = -1);
    bool connect_locked();

    mutable std::mutex m_mutex; // guards everything below; any thread that draws takes it
    int m_fd = -1;
    std::map<uint32_t, std::shared_ptr<SharedSurface>> m_surfaces;
    std::set<uint32_t> m_done_windows;
    uint32_t m_flags = 0;
};

} // namespace platform
