// A process's surfaces as its device's shell knows them, given again to a shell started anew.
#include "screen/shell_client.h"
#include "screen/shell_connection.h"
#include "screen/shell_protocol.h"

#include <unistd.h>

namespace platform {

namespace {

// Keeps a record of what this process shows (surfaces by window, "ok" buttons, flags) and sends
// each change to the shell. The setters change the record first and then call send_locked, all
// under m_mutex. When that send fails, connect_locked opens a new connection and replays the
// record, so the order of record and send matters. drop_window, send_if_connected and disconnect
// never start a shell.
constexpr int connect_timeout_ms = 5000;

ShellMessage surface_message(uint32_t window, const SharedSurface& surface)
{
    ShellMessage m;
    m.kind = ShellMessageKind::surface;
    m.window = window;
    m.width = surface.width();
    m.height = surface.height();
    return m;
}

ShellMessage done_message(uint32_t window, bool shown)
{
    ShellMessage m;
    m.kind = ShellMessageKind::done_button;
    m.window = window;
    m.shown = shown ? 1 : 0;
    return m;
}

} // namespace

ShellClient::~ShellClient()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool ShellClient::connect_locked()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = connect_device_shell(connect_timeout_ms, m_flags);
    if (m_fd < 0)
        return false;
    if (m_flags) {
        ShellMessage state;
        state.kind = ShellMessageKind::client_state;
        state.flags = m_flags;
        if (!send_shell_message(m_fd, state))
            return false;
    }
    // The memfd travels with its message, so the new shell can map the surface without anything
    // being drawn again.
    for (const auto& [window, surface] : m_surfaces)
        if (!send_shell_message(m_fd, surface_message(window, *surface), surface->fd()))
            return false;
    // The set holds only windows whose button is on; a hidden one is simply left out of the
    // replay.
    for (uint32_t window : m_done_windows)
        if (!send_shell_message(m_fd, done_message(window, true)))
            return false;
    return true;
}

bool ShellClient::send_locked(const ShellMessage& message, int passed_fd)
{
    if (m_fd >= 0 && send_shell_message(m_fd, message, passed_fd))
        return true;
    // The shell has gone: a new one gets everything this process shows, this message with it
    // where it is part of that.
    if (!connect_locked())
        return false;
    // These kinds were recorded before the send, so the replay has already covered them. A damage
    // message is not in the record and still has to go out on the new connection.
    if (message.kind == ShellMessageKind::surface || message.kind == ShellMessageKind::done_button
        || message.kind == ShellMessageKind::client_state)
        return true;
    return send_shell_message(m_fd, message, passed_fd);
}

bool ShellClient::set_surface(uint32_t window, std::shared_ptr<SharedSurface> surface)
{
    // Refused before it is recorded, so that each surface in the replay has a size and a
    // descriptor to pass.
    if (!surface || !surface->valid())
        return false;
    std::lock_guard lock(m_mutex);
    // The shared pointer keeps the memfd open for a later replay, even when the drawing code has
    // let go of the surface.
    m_surfaces[window] = surface;
    return send_locked(surface_message(window, *surface), surface->fd());
}

void ShellClient::drop_window(uint32_t window)
{
    std::lock_guard lock(m_mutex);
    // Erased even while there is no connection, so that a later replay does not bring the window
    // back.
    m_surfaces.erase(window);
    m_done_windows.erase(window);
    ShellMessage m;
    m.kind = ShellMessageKind::window_gone;
    m.window = window;
    if (m_fd >= 0)
        send_shell_message(m_fd, m); // a new shell never hears of it
}

bool ShellClient::damage(uint32_t window, int left, int top, int right, int bottom)
{
    ShellMessage m;
    m.kind = ShellMessageKind::damage;
    m.window = window;
    m.left = left;
    m.top = top;
    m.right = right;
    m.bottom = bottom;
    std::lock_guard lock(m_mutex);
    return send_locked(m);
}

bool ShellClient::set_done_button(uint32_t window, bool shown)
{
    std::lock_guard lock(m_mutex);
    if (shown)
        m_done_windows.insert(window);
    else
        m_done_windows.erase(window);
    return send_locked(done_message(window, shown));
}

bool ShellClient::set_state(uint32_t flags)
{
    std::lock_guard lock(m_mutex);
    // Must be set before the send, as connect_locked passes m_flags in its greeting.
    m_flags = flags;
    ShellMessage m;
    m.kind = ShellMessageKind::client_state;
    m.flags = flags;
    return send_locked(m);
}

bool ShellClient::send_if_connected(const ShellMessage& message)
{
    std::lock_guard lock(m_mutex);
    return m_fd >= 0 && send_shell_message(m_fd, message);
}

void ShellClient::disconnect()
{
    std::lock_guard lock(m_mutex);
    if (m_fd >= 0)
        ::close(m_fd);
    // The record stays as it is; with -1 here the next send_locked goes straight to connect_locked
    // and replays it.
    m_fd = -1;
}

// The descriptor stays owned by this object and is closed by a reconnect or by disconnect, so ask
// for it again rather than keep it.
int ShellClient::connection() const
{
    std::lock_guard lock(m_mutex);
    return m_fd;
}

} // namespace platform
