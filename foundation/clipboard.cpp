// The clipboard reader and writer and the text copy and paste over the system clipboard.
#include "foundation/clipboard.h"

#include "win/user.h"

#include <cstring>

namespace {

// Opens the system clipboard for one format chosen by index and offers either its data or fresh
// memory to fill. An open function records in a holder what it obtained, and the matching close
// function undoes just that and resets the holder, so a second close does nothing. The holders do
// not close themselves: every open needs its close. Written memory reaches the clipboard only in
// close_clipboard_writer().
const UINT g_formats[4] = { CF_DIB, CF_RIFF, CF_TEXT, CF_UNICODETEXT };

// An index out of range gives 0, on which both open functions return before touching the
// clipboard.
UINT format_of(int index)
{
    return index >= 0 && index < 4 ? g_formats[index] : 0;
}

} // namespace

ClipboardReader open_clipboard_reader(int format_index)
{
    ClipboardReader reader;
    UINT format = format_of(format_index);
    if (!format || !OpenClipboard(nullptr))
        return reader;
    // Set before the data is requested, so that closing works even when the format is absent.
    reader.m_opened = true;
    reader.m_handle = GetClipboardData(format);
    if (reader.m_handle) {
        reader.m_data = LocalLock(reader.m_handle);
        reader.m_size = static_cast<uint32_t>(LocalSize(reader.m_handle));
        // Without a lock there are no bytes to read, so the size must not promise any; has_data()
        // still says true.
        if (!reader.m_data)
            reader.m_size = 0;
    }
    return reader;
}

void close_clipboard_reader(ClipboardReader& reader)
{
    if (reader.m_opened)
        CloseClipboard();
    reader = ClipboardReader();
}

ClipboardWriter open_clipboard_writer(int format_index, uint32_t byte_count, bool empty_first)
{
    ClipboardWriter writer;
    UINT format = format_of(format_index);
    if (!format || !OpenClipboard(nullptr))
        return writer;
    writer.m_opened = true;
    writer.m_format = format;
    if (empty_first)
        EmptyClipboard();
    // A count of 0 leaves the writer without memory, and closing it then places nothing.
    if (byte_count > 0) {
        writer.m_memory = LocalAlloc(LMEM_MOVEABLE, byte_count);
        if (writer.m_memory)
            writer.m_size = byte_count;
    }
    return writer;
}

void close_clipboard_writer(ClipboardWriter& writer)
{
    // Must come before CloseClipboard(), because data can be set only while the clipboard is open.
    if (writer.m_memory && !SetClipboardData(writer.m_format, writer.m_memory))
        LocalFree(writer.m_memory); // refused: still ours
    if (writer.m_opened)
        CloseClipboard();
    writer = ClipboardWriter();
}

bool copy_text_to_clipboard(const std::u16string& text)
{
    // The terminator counts too: "ab" takes 3 units, 6 bytes.
    uint32_t bytes = static_cast<uint32_t>((text.size() + 1) * sizeof(char16_t));
    ClipboardWriter writer = open_clipboard_writer(clipboard_unicode_text, bytes, true);
    bool written = writer.has_memory();
    if (written)
        std::memcpy(writer.data(), text.c_str(), bytes);
    close_clipboard_writer(writer);
    return written;
}

bool paste_text_from_clipboard(std::u16string& text)
{
    ClipboardReader reader = open_clipboard_reader(clipboard_unicode_text);
    bool accepted = reader.has_data() && reader.size() > 1 && reader.size() % 2 == 0 && reader.data();
    if (accepted) {
        // Units up to the first terminator, never beyond the data.
        const auto* units = static_cast<const char16_t*>(reader.data());
        // The block may be larger than the text: 10 bytes give a count of 5, yet "ab" with its
        // terminator ends at length 2.
        std::size_t count = reader.size() / 2;
        std::size_t length = 0;
        while (length < count && units[length] != u'\0')
            ++length;
        text.assign(units, length);
    }
    close_clipboard_reader(reader);
    return accepted;
}
