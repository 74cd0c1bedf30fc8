// A window surface in memory shared between the process that draws it and the device shell that
// composes it: a sealed memfd holding a small header (size and a drawing sequence) and the pixels.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

// The header at the start of the shared memory. The pixels follow at pixels_offset.
struct SharedSurfaceHeader {
    uint32_t magic;
    uint32_t width;
    uint32_t height;
    uint32_t reserved;
    // Odd while the owner draws, even when the pixels are whole; grows by 2 per drawing.
    std::atomic<uint64_t> sequence;
};
static_assert(std::atomic<uint64_t>::is_always_lock_free, "the sequence is shared between processes");

class SharedSurface {
public:
    static constexpr uint32_t magic = 0x53565657; // "WVVS"
    static constexpr size_t pixels_offset = 64;
    // The largest side a surface may have; larger ones are refused on both ends.
    static constexpr uint32_t max_side = 8192;

    // The bytes a surface of the size takes; 0 for a size outside 1..max_side.
    static size_t bytes_for(uint32_t width, uint32_t height);

    // The drawing side: a new memfd of the size, sealed so that it can never shrink or grow
    // (F_SEAL_SHRINK, F_SEAL_GROW, F_SEAL_SEAL) and mapped. Empty (not valid()) on failure.
    static SharedSurface create(uint32_t width, uint32_t height);
    // The composing side: maps a surface received from another process, read only. Refused
    // (empty) when the memory is not sealed against shrinking, is smaller than the size says, or
    // its header disagrees with the size announced with it: such a surface could make the reader
    // fault or read past its pixels.
    static SharedSurface map_received(int fd, uint32_t width, uint32_t height);

    SharedSurface() = default;
    ~SharedSurface();
    SharedSurface(SharedSurface&& other) noexcept;
    SharedSurface& operator=(SharedSurface&& other) noexcept;
    SharedSurface(const SharedSurface&) = delete;
    SharedSurface& operator=(const SharedSurface&) = delete;

    bool valid() const { return m_map != nullptr; }
    uint32_t width() const { return m_width; }
    uint32_t height() const { return m_height; }
    // The memfd (owned), to hand to the shell.
    int fd() const { return m_fd; }

    // The pixels (0x00RRGGBB, rows top-down); writable on the drawing side only.
    uint32_t* pixels() const;

    // The drawing sequence, on the drawing side (null on the composing side).
    std::atomic<uint64_t>* drawing_sequence() const { return m_writable ? &header()->sequence : nullptr; }

    // The drawing side brackets each change of the pixels with these (not nested).
    void begin_drawing();
    void end_drawing();

    // The composing side: copies the rectangle's rows into out (width * height of the rectangle,
    // clipped to the surface) while no drawing is under way. Tries a few times; false when the
    // owner was drawing each time (out then holds the last, possibly torn, copy, which the caller
    // may show until the next damage: the shell never waits for a client).
    bool copy_whole(int left, int top, int right, int bottom, std::vector<uint32_t>& out) const;

private:
    SharedSurfaceHeader* header() const { return static_cast<SharedSurfaceHeader*>(m_map); }

    void* m_map = nullptr;
    size_t m_bytes = 0;
    int m_fd = -1;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    bool m_writable = false;
};

} // namespace platform
