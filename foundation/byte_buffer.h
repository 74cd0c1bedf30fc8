// ByteBuffer: a view on a shared, reference-counted byte block with copy on write.
#pragma once

#include <cstddef>
#include <cstdint>

// Copies share the block; every writing access first makes the block private to the buffer.
// Blocks may pass between threads: the count changes only by atomic operations.
class ByteBuffer {
public:
    ByteBuffer();
    static ByteBuffer with_size(std::size_t size);
    static ByteBuffer with_copy(std::size_t size, const void* source);
    // A view of size bytes beginning offset bytes into the other's view, sharing its block; the
    // view is cut to what the other's view holds.
    static ByteBuffer slice(const ByteBuffer& other, std::size_t offset, std::size_t size);

    ByteBuffer(const ByteBuffer& other);
    ByteBuffer& operator=(const ByteBuffer& other);
    ~ByteBuffer();

    void assign(const ByteBuffer& other);

    const uint8_t* data() const;
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }

    // The first byte of the view, after the block has been made private.
    uint8_t* writable_data();
    void fill(uint8_t value);
    // Copies what fits of the other view to position in this one; returns the count copied.
    std::size_t copy_in(std::size_t position, const ByteBuffer& other);

private:
    struct Block;
    static Block* new_block(std::size_t size);
    explicit ByteBuffer(Block* block, std::size_t offset, std::size_t size);
    void release();

    Block* m_block;
    std::size_t m_offset;
    std::size_t m_size;
};
