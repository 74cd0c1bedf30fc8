// Tests of ByteBuffer sharing, slicing and copy on write.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "foundation/byte_buffer.h"

namespace {

// Checks that buffers share one block until a write, and that a write is then seen through the
// writing buffer alone. The tests build buffers with make, compare contents with text_of, and
// compare data pointers to tell sharing from copying. Slices are views into the same block and
// follow the same rule. The last test does all this from several threads at once.
std::string text_of(const ByteBuffer& buffer)
{
    return std::string(reinterpret_cast<const char*>(buffer.data()), buffer.size());
}

// The terminator is not copied, so the size equals the number of visible characters.
ByteBuffer make(const char* text)
{
    return ByteBuffer::with_copy(std::strlen(text), text);
}

TEST(ByteBuffer, EmptyBufferHasABlock)
{
    ByteBuffer empty;
    EXPECT_EQ(empty.size(), 0u);
    EXPECT_NE(empty.data(), nullptr);
    empty.fill(7);
    EXPECT_EQ(empty.copy_in(0, make("abc")), 0u);
}

TEST(ByteBuffer, CopiesShareUntilOneWrites)
{
    ByteBuffer original = make("abcdef");
    ByteBuffer copy(original);
    // Equal pointers show that copying the buffer copied no bytes.
    EXPECT_EQ(copy.data(), original.data());
    copy.writable_data()[0] = 'X';
    EXPECT_EQ(text_of(copy), "Xbcdef");
    EXPECT_EQ(text_of(original), "abcdef");
    EXPECT_NE(copy.data(), original.data());
    // The sole owner writes in place.
    const uint8_t* before = original.data();
    original.fill('z');
    EXPECT_EQ(original.data(), before);
    EXPECT_EQ(text_of(original), "zzzzzz");
}

TEST(ByteBuffer, SliceThatOutlivesItsSourceWritesItsOwnFirstByte)
{
    ByteBuffer slice;
    {
        // The source and the nested slice end with this block, leaving the slice as the last
        // holder. A write to its byte 0 must then land on the '3', not on the start of the old
        // block.
        ByteBuffer source = make("0123456789");
        slice = ByteBuffer::slice(source, 3, 4);
        EXPECT_EQ(text_of(slice), "3456");
        // Positions count from the start of the slice: 1 within "3456" is the '4'.
        ByteBuffer nested = ByteBuffer::slice(slice, 1, 2);
        EXPECT_EQ(text_of(nested), "45");
    }
    slice.writable_data()[0] = 'A';
    EXPECT_EQ(text_of(slice), "A456");
}

TEST(ByteBuffer, SliceOfASharedBlockCopiesOnlyItsView)
{
    ByteBuffer source = make("0123456789");
    ByteBuffer slice = ByteBuffer::slice(source, 2, 3);
    slice.fill('-');
    EXPECT_EQ(text_of(slice), "---");
    EXPECT_EQ(text_of(source), "0123456789");
}

TEST(ByteBuffer, SliceIsCutToTheSourceView)
{
    ByteBuffer source = make("abc");
    // Two bytes follow position 1, so a length of 10 is cut to 2. A start beyond the end gives an
    // empty slice.
    EXPECT_EQ(text_of(ByteBuffer::slice(source, 1, 10)), "bc");
    EXPECT_EQ(ByteBuffer::slice(source, 5, 1).size(), 0u);
}

TEST(ByteBuffer, CopyInCopiesWhatFits)
{
    struct Case {
        std::size_t position;
        const char* source;
        std::size_t copied;
        const char* result;
    };
    // At position 4 of 6 bytes two are left, so "1234" is cut to "12". Position 7 lies past the
    // end, where an unsigned "size minus position" would wrap to a huge count.
    const Case cases[] = {
        { 0, "xy", 2, "xycdef" },
        { 4, "1234", 2, "abcd12" },
        { 6, "zz", 0, "abcdef" },
        { 7, "zz", 0, "abcdef" },
        { 2, "", 0, "abcdef" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        ByteBuffer target = make("abcdef");
        // A second holder makes each copy_in write to a shared block, and its text must not
        // change.
        ByteBuffer shared(target);
        EXPECT_EQ(target.copy_in(c.position, make(c.source)), c.copied);
        EXPECT_EQ(text_of(target), c.result);
        EXPECT_EQ(text_of(shared), "abcdef");
    }
}

TEST(ByteBuffer, CopyInFromAnOverlappingView)
{
    ByteBuffer buffer = make("abcdef");
    ByteBuffer tail = ByteBuffer::slice(buffer, 2, 4);
    EXPECT_EQ(buffer.copy_in(0, tail), 4u);
    EXPECT_EQ(text_of(buffer), "cdefef");
    EXPECT_EQ(text_of(tail), "cdef");
    // Source and target are the same bytes one apart. Five fit after position 1, so "cdefef"
    // becomes "c" plus "cdefe"; a plain forward byte loop would repeat the first 'c' all the way.
    EXPECT_EQ(buffer.copy_in(1, buffer), 5u);
    EXPECT_EQ(text_of(buffer), "ccdefe");
}

TEST(ByteBuffer, AssignToItselfIsSafe)
{
    ByteBuffer buffer = make("keep");
    ByteBuffer& same = buffer;
    // Releasing the old block before taking the new one would lose the text here, as both are the
    // same block.
    buffer = same;
    buffer.assign(same);
    EXPECT_EQ(text_of(buffer), "keep");
}

TEST(ByteBuffer, CountsHoldAcrossThreads)
{
    ByteBuffer shared = make("shared block");
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // The capture by value gives each thread its own buffer object, so the threads share the
        // block and its count but no object.
        threads.emplace_back([shared, t] {
            for (int i = 0; i < 2000; ++i) {
                ByteBuffer copy(shared);
                ByteBuffer slice = ByteBuffer::slice(copy, 1, 5);
                // The remainder runs from 0 to 6, so threads 0 to 6 write about every seventh
                // round and thread 7 only copies and slices.
                if (i % 7 == t)
                    slice.writable_data()[0] = 'x';
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(text_of(shared), "shared block");
}

} // namespace
