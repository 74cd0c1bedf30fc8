// Text drawing: DrawTextW (alignment, single line, line breaks, word breaks, prefixes, measuring)
// and ExtTextOutW.
#include "core/host_text.h"
#include "core/kernel_object.h"
#include "gdi/font_face.h"
#include "screen/screen.h"

#include <climits>
#include <vector>

using namespace platform;

namespace {

// Lays out and draws text on a device context. One entry point turns a string into Line records,
// index ranges into the prefix-stripped text with their pixel widths, then either measures them or
// paints them in order: background, glyphs, underlines. The other places a single run at a given
// point without any layout. Both take font metrics from the DC's FontFace, hold a ScreenPixelsLock
// while painting, and keep their own fills inside the DC's visible rectangle.
struct Line {
    size_t start = 0;
    size_t end = 0;
    int width = 0;
};

// Removes the '&' prefix marks: "&x" shows x underlined, "&&" shows one '&'.
std::u16string strip_prefixes(std::u16string_view text, std::vector<size_t>& underlined)
{
    std::u16string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A lone '&' at the very end has nothing to mark and is kept as text. "A&&B&C" becomes
        // "A&BC" with index 3 marked, so the marks count positions in the output, not in the
        // input.
        if (text[i] == u'&' && i + 1 < text.size()) {
            ++i;
            if (text[i] != u'&')
                underlined.push_back(out.size());
        }
        out.push_back(text[i]);
    }
    return out;
}

int width_of(FontFace& face, std::u16string_view text, size_t start, size_t end)
{
    return face.text_width(text.substr(start, end - start));
}

// Breaks one paragraph [start, end) into lines no wider than the width, between words; a word
// wider than the width stands alone on its line.
void wrap(
    FontFace& face, std::u16string_view text, size_t start, size_t end, int width, std::vector<Line>& lines)
{
    size_t line_start = start;
    while (true) {
        // SIZE_MAX means no word has been accepted yet. An empty paragraph never enters the loop
        // below, so it still yields one empty line and blank lines keep their height.
        size_t best_end = SIZE_MAX, next = end;
        size_t i = line_start;
        while (i < end) {
            size_t word_end = i;
            while (word_end < end && text[word_end] != u' ')
                ++word_end;
            // Measured from the line's start, so the spaces between words count. With 10-pixel
            // characters and a width of 70, "one two three" accepts "one two" (70), rejects the
            // whole (130), and the next line starts at index 8.
            int w = width_of(face, text, line_start, word_end);
            if (w > width && best_end != SIZE_MAX)
                break;
            best_end = word_end;
            size_t after = word_end;
            while (after < end && text[after] == u' ')
                ++after;
            // The next line starts after the run of spaces, so the spaces at a break belong to
            // neither line, and trailing spaces add no extra line.
            next = after;
            if (w > width)
                break;
            i = after;
        }
        if (best_end == SIZE_MAX)
            best_end = end;
        lines.push_back(Line { line_start, best_end, width_of(face, text, line_start, best_end) });
        if (next >= end)
            break;
        line_start = next;
    }
}

} // namespace

int DrawTextW(HDC handle, LPCWSTR text, int length, LPRECT rect, UINT format)
{
    auto dc = dc_get(handle);
    // Null text passes only with length 0; a negative length means null-terminated text and needs
    // a real pointer.
    if (!dc || !rect || (!text && length != 0)) {
        set_error(ERROR_INVALID_PARAMETER);
        return 0;
    }
    FontFace* face = dc_font_face(*dc);
    if (!face)
        return 0;
    std::u16string_view given = length < 0 ? text_view(text) : std::u16string_view(text, size_t(length));
    if (given.empty()) {
        if (format & DT_CALCRECT) {
            rect->right = rect->left;
            rect->bottom = rect->top;
        }
        return 0;
    }
    std::vector<size_t> underlined;
    std::u16string shown = (format & DT_NOPREFIX) ? std::u16string(given) : strip_prefixes(given, underlined);
    // Lines and underline marks are indexes into this view, so the string behind it must live
    // until drawing ends.
    std::u16string_view view(shown);

    std::vector<Line> lines;
    const int box_width = rect->right - rect->left;
    if (format & DT_SINGLELINE) {
        lines.push_back(Line { 0, view.size(), face->text_width(view) });
    } else {
        size_t start = 0;
        while (true) {
            size_t end = start;
            while (end < view.size() && view[end] != u'\r' && view[end] != u'\n')
                ++end;
            if (format & DT_WORDBREAK)
                wrap(*face, view, start, end, box_width, lines);
            else
                lines.push_back(Line { start, end, width_of(*face, view, start, end) });
            if (end >= view.size())
                break;
            // "\r\n" counts as one break: in "a\r\nb" end is 1 and the next start is 3.
            start = end + (view[end] == u'\r' && end + 1 < view.size() && view[end + 1] == u'\n' ? 2 : 1);
            if (start >= view.size())
                break; // a final line break starts no new line
        }
    }

    const int line_height = face->height();
    const int total = line_height * int(lines.size());
    // Measuring returns before any pixel is touched; left and top stay, while right and bottom
    // move to fit the text.
    if (format & DT_CALCRECT) {
        int widest = 0;
        for (const Line& line : lines)
            widest = std::max(widest, line.width);
        rect->right = rect->left + widest;
        rect->bottom = rect->top + total;
        return total;
    }

    int y = rect->top;
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER)
            y = rect->top + (rect->bottom - rect->top - line_height) / 2;
        else if (format & DT_BOTTOM)
            y = rect->bottom - line_height;
    }
    // Halving the limits keeps right minus left within an int: 1073741823 + 1073741824 is exactly
    // INT_MAX.
    const RECT clip
        = (format & DT_NOCLIP) ? RECT { INT_MIN / 2, INT_MIN / 2, INT_MAX / 2, INT_MAX / 2 } : *rect;
    const uint32_t colour = pixel_of(dc->text_colour);
    ScreenPixelsLock pixels(dc.get());
    for (const Line& line : lines) {
        std::u16string text_line(view.substr(line.start, line.end - line.start));
        int width = line.width;
        if ((format & DT_END_ELLIPSIS) && width > box_width) {
            const std::u16string dots = u"...";
            // Drops characters from the end until the rest fits together with the dots. If the
            // dots alone are too wide, they are still drawn.
            while (!text_line.empty() && face->text_width(text_line + dots) > box_width)
                text_line.pop_back();
            text_line += dots;
            width = face->text_width(text_line);
        }
        int x = rect->left;
        if (format & DT_CENTER)
            x = rect->left + (box_width - width) / 2;
        else if (format & DT_RIGHT)
            x = rect->right - width;
        if (dc->bk_mode == OPAQUE) {
            // Only the text's own cell is filled, not the whole rectangle. An empty intersection
            // becomes all zeros, so the loops do nothing.
            RECT cell = intersect(intersect(dc->visible(), clip), RECT { x, y, x + width, y + line_height });
            uint32_t bk = pixel_of(dc->bk_colour);
            for (int py = cell.top; py < cell.bottom; ++py)
                for (int px = cell.left; px < cell.right; ++px)
                    dc->surface->row(py + dc->origin.y)[px + dc->origin.x] = bk;
        }
        face->draw(*dc, x, y, text_line, colour, clip);
        for (size_t mark : underlined) {
            // Marks index the whole text, so each line draws just those in its half-open range.
            if (mark < line.start || mark >= line.end)
                continue;
            int from = x + width_of(*face, view, line.start, mark);
            int to = from + face->advance(view[mark]);
            RECT bar = intersect(intersect(dc->visible(), clip),
                RECT { from, y + face->ascent() + 1, to, y + face->ascent() + 2 });
            for (int py = bar.top; py < bar.bottom; ++py)
                for (int px = bar.left; px < bar.right; ++px)
                    dc->surface->row(py + dc->origin.y)[px + dc->origin.x] = colour;
        }
        y += line_height;
    }
    // y is now below the line, so this is the distance from the rectangle's top to the text's
    // bottom: a 10-pixel line centred in a height of 30 gives 20.
    if ((format & DT_SINGLELINE) && (format & (DT_VCENTER | DT_BOTTOM)))
        return y - rect->top;
    return total;
}

BOOL ExtTextOutW(
    HDC handle, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT length, const int*)
{
    auto dc = dc_get(handle);
    if (!dc || (length > 0 && !text)) {
        set_error(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    FontFace* face = dc_font_face(*dc);
    if (!face)
        return FALSE;
    RECT clip = (rect && (options & ETO_CLIPPED))
        ? *rect
        : RECT { INT_MIN / 2, INT_MIN / 2, INT_MAX / 2, INT_MAX / 2 };
    ScreenPixelsLock pixels(dc.get());
    uint32_t bk = pixel_of(dc->bk_colour);
    auto fill = [&](RECT area) {
        // Clipping to the visible rectangle comes before adding the origin, which turns DC
        // coordinates into surface ones.
        area = intersect(dc->visible(), area);
        for (int py = area.top; py < area.bottom; ++py)
            for (int px = area.left; px < area.right; ++px)
                dc->surface->row(py + dc->origin.y)[px + dc->origin.x] = bk;
    };
    // This fill depends on the option alone, not on the background mode, and comes first so that
    // the text lands on top of it.
    if (rect && (options & ETO_OPAQUE))
        fill(*rect);
    std::u16string_view view(text ? text : u"", length);
    int width = face->text_width(view);
    if (dc->bk_mode == OPAQUE)
        fill(intersect(clip, RECT { x, y, x + width, y + face->height() }));
    face->draw(*dc, x, y, view, pixel_of(dc->text_colour), clip);
    return TRUE;
}
