// Tests of the clipboard reader and writer and of text copy and paste.
#include "foundation/clipboard.h"
#include "foundation/thread.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "win/sync.h"

namespace {

// Puts raw bytes on the clipboard as Unicode text.
void put_bytes(const std::vector<unsigned char>& bytes)
{
    // The size is in bytes, not characters, which lets the tests store odd lengths too.
    ClipboardWriter writer
        = open_clipboard_writer(clipboard_unicode_text, static_cast<uint32_t>(bytes.size()), true);
    if (!bytes.empty()) {
        ASSERT_TRUE(writer.has_memory());
        std::memcpy(writer.data(), bytes.data(), bytes.size());
    } else {
        // A size of 0 gives a writer without memory, and it is closed like the others.
        EXPECT_FALSE(writer.has_memory());
    }
    close_clipboard_writer(writer);
}

TEST(Clipboard, CopiedTextPastesBack)
{
    ASSERT_TRUE(copy_text_to_clipboard(u"Gr\u00FC\u00DFe \u263A"));
    ClipboardReader reader = open_clipboard_reader(clipboard_unicode_text);
    ASSERT_TRUE(reader.has_data());
    // Seven UTF-16 units and the terminator make 8 units, or 16 bytes.
    EXPECT_EQ(reader.size(), 8u * 2u); // with the terminator
    close_clipboard_reader(reader);
    std::u16string text;
    EXPECT_TRUE(paste_text_from_clipboard(text));
    EXPECT_EQ(text, u"Gr\u00FC\u00DFe \u263A");
}

TEST(Clipboard, PasteRules)
{
    // Text is accepted when its size is even and not 0, and it ends at the first zero unit or at
    // the end of the data. Each character is two bytes, low byte first. A refused paste must leave
    // the caller's string alone, which the starting value "unchanged" shows.
    const struct {
        const char* name;
        std::vector<unsigned char> bytes;
        bool accepted;
        std::u16string text;
    } cases[] = {
        { "size 0", {}, false, u"unchanged" },
        { "odd size", { 'a', 0, 'b' }, false, u"unchanged" },
        { "size 1", { 'a' }, false, u"unchanged" },
        { "terminated", { 'a', 0, 'b', 0, 0, 0 }, true, u"ab" },
        { "no terminator", { 'a', 0, 'b', 0 }, true, u"ab" },
        { "stops at the first terminator", { 'a', 0, 0, 0, 'b', 0, 0, 0 }, true, u"a" },
        { "terminator only", { 0, 0 }, true, u"" },
    };
    for (const auto& c : cases) {
        put_bytes(c.bytes);
        std::u16string text = u"unchanged";
        EXPECT_EQ(paste_text_from_clipboard(text), c.accepted) << c.name;
        EXPECT_EQ(text, c.text) << c.name;
    }
}

TEST(Clipboard, FormatsAreKeptApart)
{
    const char bytes[] = "RIFF";
    // The array holds five bytes with its terminator, but only the four letters are stored.
    ClipboardWriter writer = open_clipboard_writer(clipboard_riff, 4, true);
    ASSERT_TRUE(writer.has_memory());
    std::memcpy(writer.data(), bytes, 4);
    close_clipboard_writer(writer);

    ClipboardReader riff = open_clipboard_reader(clipboard_riff);
    ASSERT_TRUE(riff.has_data());
    EXPECT_EQ(riff.size(), 4u);
    EXPECT_EQ(std::memcmp(riff.data(), "RIFF", 4), 0);
    close_clipboard_reader(riff);

    // Text from an earlier copy must not remain beside the new data, and the RIFF bytes must not
    // be offered as text.
    ClipboardReader text = open_clipboard_reader(clipboard_unicode_text);
    EXPECT_FALSE(text.has_data());
    close_clipboard_reader(text);
    std::u16string pasted = u"unchanged";
    EXPECT_FALSE(paste_text_from_clipboard(pasted));

    ClipboardReader unknown = open_clipboard_reader(7);
    EXPECT_FALSE(unknown.has_data());
    close_clipboard_reader(unknown);
}

// Tries to write the clipboard from another thread.
class OtherWriter : public Thread {
public:
    // Set on the other thread and read after wait has returned, so it needs no lock.
    bool got_memory { false };

protected:
    void run() override
    {
        ClipboardWriter writer = open_clipboard_writer(clipboard_unicode_text, 4, true);
        got_memory = writer.has_memory();
        close_clipboard_writer(writer);
    }
};

TEST(Clipboard, OpenClipboardExcludesOtherThreads)
{
    // Whether there is text to read does not matter here; holding the clipboard open is what must
    // keep the other thread out.
    ClipboardReader reader = open_clipboard_reader(clipboard_unicode_text);
    OtherWriter blocked;
    ASSERT_TRUE(blocked.start());
    ASSERT_TRUE(blocked.wait(INFINITE));
    EXPECT_FALSE(blocked.got_memory);
    close_clipboard_reader(reader);
    // The same attempt succeeds once the reader is closed, which shows that the open reader caused
    // the refusal.
    OtherWriter free_writer;
    ASSERT_TRUE(free_writer.start());
    ASSERT_TRUE(free_writer.wait(INFINITE));
    EXPECT_TRUE(free_writer.got_memory);
}

} // namespace
