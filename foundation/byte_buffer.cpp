// ByteBuffer: shared byte blocks with atomic counts and copy on write.
#include "foundation/byte_buffer.h"

#include <algorithm>
#include <atomic>
#include <cstring>

// Keeps bytes in heap blocks that several buffers can view at once, each through its own offset
// and size. Copying, slicing and assigning only raise the block's count; writing goes through
// writable_data(), which swaps a shared block for a private copy of the viewed bytes. A live
// buffer holds one count on a non-null block, and whoever gives up the last count in release()
// frees it. release() leaves the block pointer null, so a buffer that lives on must be given
// another block at once.
struct ByteBuffer::Block {
    std::atomic<long> count;
    uint8_t* data;
    std::size_t size;
};

ByteBuffer::Block* ByteBuffer::new_block(std::size_t size)
{
    // Even a block of size 0 has its own allocation, so data() is never null.
    return new Block { { 1 }, new uint8_t[size ? size : 1], size };
}

ByteBuffer::ByteBuffer()
    : ByteBuffer(new_block(0), 0, 0)
{
}

// Takes over a count that the caller already holds for it: new blocks start at 1, and slice() adds
// one first.
ByteBuffer::ByteBuffer(Block* block, std::size_t offset, std::size_t size)
    : m_block(block)
    , m_offset(offset)
    , m_size(size)
{
}

ByteBuffer ByteBuffer::with_size(std::size_t size)
{
    return ByteBuffer(new_block(size), 0, size);
}

ByteBuffer ByteBuffer::with_copy(std::size_t size, const void* source)
{
    Block* block = new_block(size);
    if (size)
        std::memcpy(block->data, source, size);
    return ByteBuffer(block, 0, size);
}

ByteBuffer ByteBuffer::slice(const ByteBuffer& other, std::size_t offset, std::size_t size)
{
    // The offset is cut first so that the subtraction cannot wrap: in a view of 10, offset 8 and
    // size 5 give 2 bytes, and offset 12 gives none.
    offset = std::min(offset, other.m_size);
    size = std::min(size, other.m_size - offset);
    other.m_block->count.fetch_add(1, std::memory_order_relaxed);
    return ByteBuffer(other.m_block, other.m_offset + offset, size);
}

ByteBuffer::ByteBuffer(const ByteBuffer& other)
    : m_block(other.m_block)
    , m_offset(other.m_offset)
    , m_size(other.m_size)
{
    m_block->count.fetch_add(1, std::memory_order_relaxed);
}

ByteBuffer& ByteBuffer::operator=(const ByteBuffer& other)
{
    assign(other);
    return *this;
}

ByteBuffer::~ByteBuffer()
{
    release();
}

void ByteBuffer::assign(const ByteBuffer& other)
{
    Block* block = other.m_block;
    std::size_t offset = other.m_offset;
    std::size_t size = other.m_size;
    // Counted before release(), and read out of the other buffer before that, so assigning a
    // buffer to itself neither frees the block nor reads a null pointer.
    block->count.fetch_add(1, std::memory_order_relaxed);
    release();
    m_block = block;
    m_offset = offset;
    m_size = size;
}

void ByteBuffer::release()
{
    // fetch_sub gives the count before the subtraction, so 1 means this was the last holder.
    if (m_block->count.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        delete[] m_block->data;
        delete m_block;
    }
    m_block = nullptr;
}

const uint8_t* ByteBuffer::data() const
{
    return m_block->data + m_offset;
}

uint8_t* ByteBuffer::writable_data()
{
    // The acquire pairs with the release in release(), so former holders are done with the bytes
    // before they are changed in place.
    if (m_block->count.load(std::memory_order_acquire) != 1) {
        // Only the view is copied: a 4-byte slice at offset 6 gets a 4-byte block and offset 0.
        Block* copy = new_block(m_size);
        if (m_size)
            std::memcpy(copy->data, m_block->data + m_offset, m_size);
        release();
        m_block = copy;
        m_offset = 0;
    }
    return m_block->data + m_offset;
}

void ByteBuffer::fill(uint8_t value)
{
    uint8_t* bytes = writable_data();
    if (m_size)
        std::memset(bytes, value, m_size);
}

std::size_t ByteBuffer::copy_in(std::size_t position, const ByteBuffer& other)
{
    if (position > m_size)
        return 0;
    // Runs before other.data() is read, since other may be this same buffer and its block may
    // change here. That case can also overlap, hence memmove.
    uint8_t* target = writable_data();
    std::size_t count = std::min(other.m_size, m_size - position);
    if (count)
        std::memmove(target + position, other.data(), count);
    return count;
}
