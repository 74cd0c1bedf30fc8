// Sealed memfd surfaces: made and drawn by a window's process, mapped read only by the shell.
#include "screen/shared_surface.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {

// Makes window surfaces as sealed memfds in the drawing process and maps them read only in the
// composing one, after checking seals, size and header. Both sides share the sequence in the
// header: begin_drawing makes it odd, end_drawing makes it even again, and copy_whole accepts a
// copy only when the value was even and unchanged around it. The size rule here serves create and
// map_received alike, so a result of 0 stops either. A surface owns its mapping and its
// descriptor, and a move hands both over.
size_t SharedSurface::bytes_for(uint32_t width, uint32_t height)
{
    if (width < 1 || height < 1 || width > max_side || height > max_side)
        return 0;
    // A 240 x 320 surface takes 64 + 240 * 320 * 4 = 307264 bytes.
    return pixels_offset + size_t(width) * size_t(height) * 4;
}

SharedSurface SharedSurface::create(uint32_t width, uint32_t height)
{
    SharedSurface surface;
    const size_t bytes = bytes_for(width, height);
    if (!bytes)
        return surface;
    int fd = ::memfd_create("wavorium-surface", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0)
        return surface;
    // The size has to be set first, because ftruncate fails once F_SEAL_GROW is on. F_SEAL_SEAL
    // then fixes the set of seals for good.
    if (::ftruncate(fd, off_t(bytes)) != 0
        || ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) {
        ::close(fd);
        return surface;
    }
    void* map = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) {
        ::close(fd);
        return surface;
    }
    // Only the header is written: the pixels after it are still the zeroes ftruncate gave, so a
    // new surface is black.
    auto* head = new (map) SharedSurfaceHeader {};
    head->magic = magic;
    head->width = width;
    head->height = height;
    head->sequence.store(0, std::memory_order_release);
    surface.m_map = map;
    surface.m_bytes = bytes;
    surface.m_fd = fd;
    surface.m_width = width;
    surface.m_height = height;
    surface.m_writable = true;
    return surface;
}

// Takes over fd whatever the outcome: it is closed on each refusal and otherwise kept by the
// returned surface, so the caller must not close it. m_writable stays false, which turns
// begin_drawing and end_drawing into no-ops here.
SharedSurface SharedSurface::map_received(int fd, uint32_t width, uint32_t height)
{
    SharedSurface surface;
    const size_t bytes = bytes_for(width, height);
    struct stat info;
    const int seals = fd >= 0 ? ::fcntl(fd, F_GET_SEALS) : -1;
    // A file that cannot carry seals gives -1 for them and is refused. The shrink seal is what
    // keeps the fstat size true after this check; without it the memory could be cut under the
    // mapping and a read would fault.
    if (!bytes || fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || seals < 0
        || !(seals & F_SEAL_SHRINK) || info.st_size < 0 || size_t(info.st_size) < bytes) {
        if (fd >= 0)
            ::close(fd);
        return surface;
    }
    void* map = ::mmap(nullptr, bytes, PROT_READ, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) {
        ::close(fd);
        return surface;
    }
    const auto* head = static_cast<const SharedSurfaceHeader*>(map);
    if (head->magic != magic || head->width != width || head->height != height) {
        ::munmap(map, bytes);
        ::close(fd);
        return surface;
    }
    surface.m_map = map;
    surface.m_bytes = bytes;
    surface.m_fd = fd;
    surface.m_width = width;
    surface.m_height = height;
    return surface;
}

SharedSurface::~SharedSurface()
{
    if (m_map)
        ::munmap(m_map, m_bytes);
    if (m_fd >= 0)
        ::close(m_fd);
}

SharedSurface::SharedSurface(SharedSurface&& other) noexcept
{
    *this = std::move(other);
}

// The exchanges leave other empty, so its destructor releases nothing. The test for
// self-assignment keeps a surface from unmapping its own memory.
SharedSurface& SharedSurface::operator=(SharedSurface&& other) noexcept
{
    if (this != &other) {
        this->~SharedSurface();
        m_map = std::exchange(other.m_map, nullptr);
        m_bytes = std::exchange(other.m_bytes, 0);
        m_fd = std::exchange(other.m_fd, -1);
        m_width = std::exchange(other.m_width, 0);
        m_height = std::exchange(other.m_height, 0);
        m_writable = std::exchange(other.m_writable, false);
    }
    return *this;
}

uint32_t* SharedSurface::pixels() const
{
    return m_map ? reinterpret_cast<uint32_t*>(static_cast<char*>(m_map) + pixels_offset) : nullptr;
}

void SharedSurface::begin_drawing()
{
    if (m_writable)
        header()->sequence.fetch_add(1, std::memory_order_acq_rel);
}

// The release order makes the pixel writes visible before the even value that declares them whole.
void SharedSurface::end_drawing()
{
    if (m_writable)
        header()->sequence.fetch_add(1, std::memory_order_release);
}

bool SharedSurface::copy_whole(int left, int top, int right, int bottom, std::vector<uint32_t>& out) const
{
    out.clear();
    if (!m_map)
        return false;
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min<int>(right, int(m_width));
    bottom = std::min<int>(bottom, int(m_height));
    // Nothing is left after clipping, which counts as a whole copy with an empty out.
    if (right <= left || bottom <= top)
        return true;
    // Rows are packed at the clipped width, so a caller must work out the same width to step
    // through out.
    const size_t row_length = size_t(right - left);
    out.resize(row_length * size_t(bottom - top));
    const uint32_t* source = pixels();
    for (int attempt = 0; attempt < 4; ++attempt) {
        const uint64_t before = header()->sequence.load(std::memory_order_acquire);
        uint32_t* to = out.data();
        for (int y = top; y < bottom; ++y, to += row_length)
            std::memcpy(to, source + size_t(y) * m_width + size_t(left), row_length * 4);
        // Keeps the pixel reads ahead of the second load of the sequence.
        std::atomic_thread_fence(std::memory_order_acquire);
        // With 6 before and 6 after, the copy is whole; 7 before means a drawing was under way,
        // and 6 then 8 means one ran during the copy.
        if (!(before & 1) && header()->sequence.load(std::memory_order_relaxed) == before)
            return true;
    }
    return false;
}

} // namespace platform
