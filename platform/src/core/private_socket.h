// Listening sockets in the runtime folder that only their user may reach.
#pragma once

#include <string>

namespace platform {

// Binds the stream socket fd to path with mode 0600 and listens, without touching the process's
// umask (which other threads' new files depend on): it is bound under a name of its own beside
// the path (path + "~"), made private, then renamed into place, replacing a socket left there.
// Nothing can connect before it is private. False (errno set) when the path does not fit the
// host's limit or a step fails; nothing is left beside the path then.
bool listen_private_socket(int fd, const std::string& path, int backlog);

} // namespace platform
