// The device clipboard and the movable memory it takes and gives.
#include "win/kernel.h"
#include "win/user.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace {

// The caller owns the block until SetClipboardData accepts it. With size 0 the copy is skipped.
HLOCAL block_of(const void* data, size_t size)
{
    HLOCAL memory = LocalAlloc(LMEM_MOVEABLE, size);
    if (size)
        std::memcpy(LocalLock(memory), data, size);
    LocalUnlock(memory);
    return memory;
}

TEST(LocalMemory, HandleIsTheAddressAndKnowsItsSize)
{
    HLOCAL memory = LocalAlloc(LMEM_MOVEABLE | LMEM_ZEROINIT, 10);
    ASSERT_NE(memory, nullptr);
    // Other tests rely on this equality when they read or fill a block through its handle without
    // locking it.
    EXPECT_EQ(LocalLock(memory), memory);
    EXPECT_EQ(LocalSize(memory), 10u);
    EXPECT_EQ(static_cast<unsigned char*>(memory)[9], 0);
    // FALSE here means that the lock count has reached zero, not that the call failed.
    EXPECT_FALSE(LocalUnlock(memory));
    EXPECT_EQ(LocalFree(memory), nullptr);
    HGLOBAL global = GlobalAlloc(GMEM_MOVEABLE, 0);
    EXPECT_NE(global, nullptr);
    EXPECT_EQ(GlobalSize(global), 0u);
    EXPECT_EQ(GlobalFree(global), nullptr);
}

// The size is given apart from the data because the bytes contain zeros; strlen would stop after
// the first byte of "h\0i".
struct FormatCase {
    UINT format;
    const char* data;
    size_t size;
};

class ClipboardFormats : public testing::TestWithParam<FormatCase> { };

TEST_P(ClipboardFormats, WhatIsSetIsReadBackWithItsSize)
{
    const FormatCase& c = GetParam();
    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(EmptyClipboard());
    EXPECT_FALSE(IsClipboardFormatAvailable(c.format));
    // On success the clipboard owns the block, so the test does not free it.
    EXPECT_NE(SetClipboardData(c.format, block_of(c.data, c.size)), nullptr);
    EXPECT_TRUE(IsClipboardFormatAvailable(c.format));
    HANDLE data = GetClipboardData(c.format);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(LocalSize(data), c.size);
    EXPECT_EQ(std::memcmp(data, c.data, c.size), 0);
    EXPECT_TRUE(CloseClipboard());
    EXPECT_TRUE(IsClipboardFormatAvailable(c.format)) << "kept after closing";
}

// Size 5 for "text" counts the terminator. The last row stores one byte as 2-byte text, so a size
// rounded to whole characters would show.
INSTANTIATE_TEST_SUITE_P(Table, ClipboardFormats,
    testing::Values(FormatCase { CF_UNICODETEXT, "h\0i\0\0\0", 6 }, FormatCase { CF_TEXT, "text", 5 },
        FormatCase { CF_DIB, "\x28\0\0\0\x01\x02", 6 }, FormatCase { CF_RIFF, "RIFF\0\0\0\0WAVE", 12 },
        FormatCase { CF_UNICODETEXT, "\x41", 1 }));

TEST(Clipboard, OneOpenerAtATimeAndCallsNeedItOpen)
{
    EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr) << "not open";
    EXPECT_FALSE(EmptyClipboard());
    EXPECT_FALSE(CloseClipboard());
    ASSERT_TRUE(OpenClipboard(nullptr));
    // The clipboard is held by a thread, so a second thread of the same process is refused as
    // well.
    std::thread other([] {
        EXPECT_FALSE(OpenClipboard(nullptr));
        HLOCAL memory = LocalAlloc(LMEM_MOVEABLE, 1);
        EXPECT_EQ(SetClipboardData(CF_TEXT, memory), nullptr);
        LocalFree(memory); // refused: still the caller's
    });
    // Joined before the clipboard is closed, or the other thread could find it free.
    other.join();
    EXPECT_TRUE(EmptyClipboard());
    EXPECT_EQ(CountClipboardFormats(), 0);
    EXPECT_EQ(GetClipboardData(CF_UNICODETEXT), nullptr) << "nothing of that format";
    EXPECT_TRUE(CloseClipboard());
    std::thread after([] {
        EXPECT_TRUE(OpenClipboard(nullptr));
        EXPECT_TRUE(CloseClipboard());
    });
    after.join();
}

TEST(Clipboard, AThreadThatEndedWithItOpenDoesNotBlockIt)
{
    std::thread holder([] { EXPECT_TRUE(OpenClipboard(nullptr)); });
    // After the join the holder has ended without calling CloseClipboard.
    holder.join();
    EXPECT_TRUE(OpenClipboard(nullptr));
    EXPECT_TRUE(CloseClipboard());
}

} // namespace
