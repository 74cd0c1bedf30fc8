// Private listening sockets: bound beside their name, made 0600, then renamed into place.
#include "core/private_socket.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

bool listen_private_socket(int fd, const std::string& path, int backlog)
{
    std::string bound = path + "~";
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (bound.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(address.sun_path, bound.c_str(), bound.size() + 1);
    ::unlink(bound.c_str()); // left by a process killed at this step
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return false;
    if (::chmod(bound.c_str(), 0600) != 0 || ::listen(fd, backlog) != 0
        || ::rename(bound.c_str(), path.c_str()) != 0) {
        int e = errno;
        ::unlink(bound.c_str());
        errno = e;
        return false;
    }
    return true;
}

} // namespace platform
