// Reading and writing the clipboard, and the text copy and paste of the text edit.
#pragma once

#include "win/types.h"

#include <cstdint>
#include <string>

// Format indices of the clipboard functions.
enum ClipboardFormat {
    clipboard_dib = 0,
    clipboard_riff = 1,
    clipboard_text = 2,
    clipboard_unicode_text = 3,
};

// The clipboard opened for reading one format; the data stays valid until it is closed.
class ClipboardReader {
public:
    bool has_data() const { return m_handle != nullptr; }
    uint32_t size() const { return m_size; }
    const void* data() const { return m_data; }

private:
    friend ClipboardReader open_clipboard_reader(int format_index);
    friend void close_clipboard_reader(ClipboardReader& reader);
    bool m_opened { false };
    HANDLE m_handle { nullptr };
    const void* m_data { nullptr };
    uint32_t m_size { 0 };
};

// The clipboard opened for writing: memory of the byte count to fill, handed over on close.
class ClipboardWriter {
public:
    bool has_memory() const { return m_memory != nullptr; }
    void* data() const { return m_memory; }
    uint32_t size() const { return m_size; }

private:
    friend ClipboardWriter open_clipboard_writer(int format_index, uint32_t byte_count, bool empty_first);
    friend void close_clipboard_writer(ClipboardWriter& writer);
    bool m_opened { false };
    HLOCAL m_memory { nullptr };
    UINT m_format { 0 };
    uint32_t m_size { 0 };
};

ClipboardReader open_clipboard_reader(int format_index);
void close_clipboard_reader(ClipboardReader& reader);
ClipboardWriter open_clipboard_writer(int format_index, uint32_t byte_count, bool empty_first);
void close_clipboard_writer(ClipboardWriter& writer);

// Copies the text with its terminator as Unicode text, emptying the clipboard first.
bool copy_text_to_clipboard(const std::u16string& text);
// The Unicode text on the clipboard, up to its first terminator; false when there is none
// (no data, or a size below 2 or odd).
bool paste_text_from_clipboard(std::u16string& text);
