// The shell's look: its unit, fonts and drawing helpers.
#include "core/screen_profile.h"
#include "shell_ui/shell_ui.h"

#include <cstring>
#include <map>
#include <mutex>

namespace platform {

// Supplies the measure that the shell's layout scales from, the screen profile's bar height,
// together with cached fonts and small GDI helpers. The helpers put the DC's previous font back,
// but shell_text leaves its text colour and background mode set.
int shell_unit()
{
    return screen_profile().bar_height;
}

HFONT shell_font(int pixel_height, bool bold)
{
    static std::mutex mutex;
    static auto* fonts = new std::map<std::pair<int, bool>, HFONT>;
    std::lock_guard lock(mutex);
    // A new key starts as a null handle, so a font that could not be created is tried again at the
    // next call.
    auto& font = (*fonts)[{ pixel_height, bold }];
    if (!font) {
        LOGFONTW log {};
        // Negative asks for the height of the characters; a positive value would mean the cell
        // height, including internal leading.
        log.lfHeight = -pixel_height;
        log.lfWeight = bold ? FW_BOLD : FW_NORMAL;
        std::memcpy(log.lfFaceName, u"Tahoma", sizeof(u"Tahoma"));
        font = CreateFontIndirectW(&log);
    }
    return font;
}

int shell_text_width(HFONT font, const std::u16string& text)
{
    if (text.empty())
        return 0;
    HDC dc = GetDC(nullptr);
    HGDIOBJ previous = SelectObject(dc, font);
    RECT r { 0, 0, 0, 0 };
    // DT_NOPREFIX matches shell_text, so an ampersand is measured as the character that gets
    // drawn.
    DrawTextW(dc, text.c_str(), int(text.size()), &r, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, previous);
    ReleaseDC(nullptr, dc);
    return r.right - r.left;
}

void shell_fill(HDC dc, const RECT& r, COLORREF colour)
{
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

void shell_text(HDC dc, const RECT& r, const std::u16string& text, HFONT font, COLORREF colour, UINT format)
{
    HGDIOBJ previous = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, colour);
    RECT box = r;
    DrawTextW(dc, text.c_str(), int(text.size()), &box, format | DT_NOPREFIX);
    SelectObject(dc, previous);
}

} // namespace platform
