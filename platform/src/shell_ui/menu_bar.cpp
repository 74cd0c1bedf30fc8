// The menu bar at the bottom of the screen: bars of buttons owned by windows, their tool-bar
// messages and image strips, taps and drop-down menus, and the painter the compositor calls.
#include "core/screen_profile.h"
#include "screen/screen.h"
#include "shell_ui/shell_ui.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace platform {

namespace {

// Keeps one record per bar window in a shared table and turns stylus input on it into commands for
// the owner window. SHCreateMenuBar makes the window and its record, the tool-bar messages and
// CommandBar_AddBitmap fill it, and WM_DESTROY removes it. Painting and hit-testing take a copy
// under the lock and lay that copy out after releasing it. A press stores the index of the button,
// and the release acts only if it lands on the same one, posting WM_COMMAND or opening the
// drop-down first.
struct BarButton {
    TBBUTTON button {};
    std::u16string text;
    RECT rect {}; // screen coordinates, laid out when painted or tapped
};

struct BarImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

// The owner is the window that must be in the foreground for this bar to show, and it receives the
// commands. A button's iBitmap indexes images.
struct Bar {
    HWND window = nullptr;
    HWND owner = nullptr;
    std::vector<BarButton> buttons;
    std::vector<BarImage> images;
    int pressed = -1;
};

struct Bars {
    // Guards the map and every record in it; being recursive, it may be taken again by the thread
    // that holds it.
    std::recursive_mutex mutex;
    std::map<HWND, Bar> bars; // by bar window
};

Bars& bars()
{
    static auto* b = new Bars;
    return *b;
}

const char16_t g_bar_class[] = u"menu_worker";

HFONT bar_font()
{
    return shell_font(std::max(10, shell_unit() * 12 / 26), false);
}

// Lays the buttons out from the left edge of the bar rectangle.
void layout(Bar& bar, const RECT& area)
{
    const int unit = area.bottom - area.top;
    const int pad = std::max(4, unit * 6 / 26);
    int x = area.left + 1;
    for (BarButton& b : bar.buttons) {
        int width;
        if (b.button.fsStyle & TBSTYLE_SEP) {
            width = std::max(3, unit / 4);
        } else {
            const bool image = b.button.iBitmap >= 0 && b.button.iBitmap < int(bar.images.size());
            const int text = shell_text_width(bar_font(), b.text);
            // With a unit of 26 the padding is 6, so an image alone takes 26, a text 40 wide takes
            // 52, and both together 78. A button with neither still gets one unit, which leaves it
            // something to tap.
            width = (image ? unit : 0) + (text ? text + 2 * pad : 0);
            if (width == 0)
                width = unit;
        }
        b.rect = RECT { x, area.top + 1, x + width, area.bottom };
        x += width;
    }
}

RECT bar_area()
{
    const ScreenProfile& screen = screen_profile();
    return RECT { 0, screen.height - screen.bar_height, screen.width, screen.height };
}

// The bar window that shows now: the one of the foreground window, when bar and window are
// visible. The window manager is asked without the bars' lock held.
HWND shown_bar_window()
{
    std::vector<std::pair<HWND, HWND>> list; // bar, owner
    {
        std::lock_guard lock(bars().mutex);
        for (auto& [window, bar] : bars().bars)
            list.emplace_back(window, bar.owner);
    }
    HWND foreground = GetForegroundWindow();
    if (!foreground || !IsWindowVisible(foreground))
        return nullptr;
    for (auto& [window, owner] : list)
        if (owner == foreground && IsWindowVisible(window))
            return window;
    return nullptr;
}

// A copy of the bar of a window; false when it has none.
bool bar_copy(HWND window, Bar& out)
{
    std::lock_guard lock(bars().mutex);
    auto it = bars().bars.find(window);
    if (it == bars().bars.end())
        return false;
    out = it->second;
    return true;
}

void draw_image(HDC dc, const BarImage& image, int x, int y)
{
    for (int row = 0; row < image.height; ++row)
        for (int column = 0; column < image.width; ++column) {
            const uint32_t pixel = image.pixels[size_t(row) * size_t(image.width) + size_t(column)];
            if ((pixel & 0xFFFFFF) == 0xFF00FF)
                continue; // magenta is transparent in the strips
            SetPixel(dc, x + column, y + row, RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF));
        }
}

void paint(HDC dc, Bar& bar, const RECT& area)
{
    layout(bar, area);
    const int unit = area.bottom - area.top;
    shell_fill(dc, area, RGB(0xD8, 0xD8, 0xD8));
    shell_fill(dc, RECT { area.left, area.top, area.right, area.top + 1 }, RGB(0x80, 0x80, 0x80));
    for (size_t i = 0; i < bar.buttons.size(); ++i) {
        const BarButton& b = bar.buttons[i];
        if (b.button.fsStyle & TBSTYLE_SEP) {
            const int x = (b.rect.left + b.rect.right) / 2;
            shell_fill(dc, RECT { x, b.rect.top + unit / 5, x + 1, b.rect.bottom - unit / 5 },
                RGB(0x90, 0x90, 0x90));
            continue;
        }
        const bool enabled = (b.button.fsState & TBSTATE_ENABLED) != 0;
        const bool pressed = int(i) == bar.pressed;
        if (pressed)
            shell_fill(dc, b.rect, RGB(0x1F, 0x3F, 0x7F));
        int text_left = b.rect.left;
        if (b.button.iBitmap >= 0 && b.button.iBitmap < int(bar.images.size())) {
            const BarImage& image = bar.images[size_t(b.button.iBitmap)];
            // Centres the image in a square one unit wide. The height is one less because the
            // buttons start below the top line: with a unit of 26, a 16 by 16 image is offset 5
            // across and 4 down.
            draw_image(dc, image, b.rect.left + (unit - image.width) / 2,
                b.rect.top + (unit - 1 - image.height) / 2);
            text_left += unit;
        }
        if (!b.text.empty())
            shell_text(dc, RECT { text_left, b.rect.top, b.rect.right, b.rect.bottom }, b.text, bar_font(),
                !enabled      ? RGB(0x90, 0x90, 0x90)
                    : pressed ? RGB(255, 255, 255)
                              : RGB(0, 0, 0),
                DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
}

// The button under a screen point; measures texts, so never called with the bars' lock held (the
// compositor holds the screen's lock while it takes the bars').
int button_at(Bar bar, POINT screen_point)
{
    // The bar arrives by value, so these rectangles are lost to the caller; tap_up lays its own
    // copy out again to get them.
    layout(bar, bar_area());
    for (size_t i = 0; i < bar.buttons.size(); ++i) {
        const RECT& r = bar.buttons[i].rect;
        if (!(bar.buttons[i].button.fsStyle & TBSTYLE_SEP) && screen_point.x >= r.left
            && screen_point.x < r.right && screen_point.y >= r.top && screen_point.y < r.bottom)
            return int(i);
    }
    return -1;
}

// Asks for a repaint of both the bar window and the screen. Callers release the bars' lock before
// it, which keeps to the lock order described at button_at.
void changed(HWND window)
{
    InvalidateRect(window, nullptr, FALSE);
    screen_invalidate_all();
}

// Finishes a tap. The hit-test runs on a copy without the lock, then the live record is looked up
// again under the lock, because the bar may have changed or gone in between. What the action needs
// is copied to locals so that no message is sent and no menu runs while the lock is held.
void tap_up(HWND, POINT screen_point)
{
    HWND shown = shown_bar_window();
    Bar copy;
    if (!shown || !bar_copy(shown, copy))
        return;
    const int at = button_at(copy, screen_point);
    layout(copy, bar_area());
    HWND owner = nullptr;
    int command = 0;
    HMENU menu = nullptr;
    RECT rect {};
    bool act = false;
    {
        std::lock_guard lock(bars().mutex);
        auto it = bars().bars.find(shown);
        if (it == bars().bars.end())
            return;
        Bar& bar = it->second;
        const int pressed = bar.pressed;
        bar.pressed = -1;
        // Down on button 1 and up on button 2 does nothing. The index came from the copy, so it is
        // checked against the live list as well.
        if (at >= 0 && at == pressed && size_t(at) < bar.buttons.size()
            && (bar.buttons[size_t(at)].button.fsState & TBSTATE_ENABLED)) {
            const BarButton& b = bar.buttons[size_t(at)];
            owner = bar.owner;
            command = b.button.idCommand;
            if (size_t(at) < copy.buttons.size())
                rect = copy.buttons[size_t(at)].rect;
            // A drop-down button without a menu in dwData leaves this null and acts as a plain
            // command button.
            if (b.button.fsStyle & TBSTYLE_DROPDOWN)
                menu = reinterpret_cast<HMENU>(b.button.dwData);
            act = true;
        }
    }
    changed(shown);
    if (!act)
        return;
    if (!menu) {
        PostMessageW(owner, WM_COMMAND, WPARAM(command), 0);
        return;
    }
    // The owner describes the drop-down afresh, then it opens above the button.
    SendMessageW(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), MAKELPARAM(command, 0));
    // The message above is sent, not posted, so the owner's edits are done before this call copies
    // the entries. The bottom alignment puts the menu's lower edge at the button's top, and
    // TPM_RETURNCMD gives the choice back, 0 for none.
    const int chosen = TrackPopupMenuEx(
        menu, TPM_LEFTALIGN | TPM_BOTTOMALIGN | TPM_RETURNCMD, rect.left, rect.top, owner, nullptr);
    if (chosen)
        PostMessageW(owner, WM_COMMAND, WPARAM(chosen), 0);
}

LRESULT CALLBACK bar_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        Bar copy;
        if (dc && bar_copy(window, copy)) {
            RECT client {};
            GetClientRect(window, &client);
            paint(dc, copy, client);
        }
        EndPaint(window, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_WININICHANGE: {
        // The screen turned: the bar stays at its bottom.
        const RECT area = bar_area();
        SetWindowPos(window, nullptr, area.left, area.top, area.right - area.left, area.bottom - area.top,
            SWP_NOZORDER | SWP_NOACTIVATE);
        changed(window);
        return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        POINT p { int16_t(LOWORD(lparam)), int16_t(HIWORD(lparam)) };
        ClientToScreen(window, &p);
        Bar copy;
        // The rectangles are in screen coordinates, so the point was converted first. A press that
        // hits no button stores -1, and the release then triggers nothing.
        if (HWND shown = shown_bar_window(); shown && bar_copy(shown, copy)) {
            const int at = button_at(copy, p);
            {
                std::lock_guard lock(bars().mutex);
                auto it = bars().bars.find(shown);
                if (it != bars().bars.end())
                    it->second.pressed = at;
            }
            changed(shown);
        }
        return 0;
    }
    case WM_LBUTTONUP: {
        POINT p { int16_t(LOWORD(lparam)), int16_t(HIWORD(lparam)) };
        ClientToScreen(window, &p);
        tap_up(window, p);
        return 0;
    }
    case TB_BUTTONCOUNT: {
        std::lock_guard lock(bars().mutex);
        auto it = bars().bars.find(window);
        return it == bars().bars.end() ? 0 : LRESULT(it->second.buttons.size());
    }
    case TB_INSERTBUTTON: {
        const auto* button = reinterpret_cast<const TBBUTTON*>(lparam);
        {
            std::lock_guard lock(bars().mutex);
            auto it = bars().bars.find(window);
            if (!button || it == bars().bars.end())
                return FALSE;
            BarButton b;
            b.button = *button;
            // A value that is a resource number and not a pointer must not be dereferenced; such a
            // button has no text. A real string is copied, so the sender may free its own.
            if (button->iString && !IS_INTRESOURCE(reinterpret_cast<LPCWSTR>(button->iString)))
                b.text = reinterpret_cast<LPCWSTR>(button->iString);
            auto& list = it->second.buttons;
            // An index past the end appends: with 3 buttons, 99 becomes 3.
            const size_t at = std::min<size_t>(wparam, list.size());
            list.insert(list.begin() + ptrdiff_t(at), b);
        }
        changed(window);
        return TRUE;
    }
    case TB_DELETEBUTTON: {
        BarButton gone;
        {
            std::lock_guard lock(bars().mutex);
            auto it = bars().bars.find(window);
            if (it == bars().bars.end() || wparam >= it->second.buttons.size())
                return FALSE;
            auto& list = it->second.buttons;
            gone = list[wparam];
            list.erase(list.begin() + ptrdiff_t(wparam));
        }
        if ((gone.button.fsStyle & TBSTYLE_DROPDOWN) && gone.button.dwData)
            DestroyMenu(reinterpret_cast<HMENU>(gone.button.dwData)); // the bar owns its drop-downs
        changed(window);
        return TRUE;
    }
    case TB_GETBUTTON: {
        auto* out = reinterpret_cast<TBBUTTON*>(lparam);
        std::lock_guard lock(bars().mutex);
        auto it = bars().bars.find(window);
        if (!out || it == bars().bars.end() || wparam >= it->second.buttons.size())
            return FALSE;
        BarButton& b = it->second.buttons[wparam];
        *out = b.button;
        // The string is lent, not copied: it points into the stored button and must not be used
        // after the buttons change.
        out->iString = b.text.empty() ? 0 : reinterpret_cast<INT_PTR>(b.text.c_str());
        return TRUE;
    }
    case WM_DESTROY: {
        std::vector<HMENU> menus;
        {
            std::lock_guard lock(bars().mutex);
            auto it = bars().bars.find(window);
            if (it != bars().bars.end()) {
                // The handles are collected under the lock and destroyed after it, so the menu
                // table's lock is never taken inside this one.
                for (const BarButton& b : it->second.buttons)
                    if ((b.button.fsStyle & TBSTYLE_DROPDOWN) && b.button.dwData)
                        menus.push_back(reinterpret_cast<HMENU>(b.button.dwData));
                bars().bars.erase(it);
            }
        }
        for (HMENU menu : menus)
            DestroyMenu(menu);
        screen_invalidate_all();
        return 0;
    }
    default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
}

} // namespace

// Draws the shown bar into the given area and returns false when there is none. It draws from a
// copy, so the bars' lock is not held during the drawing.
bool shell_paint_menu_bar(HDC dc, const RECT& area)
{
    HWND shown = shown_bar_window();
    Bar copy;
    if (!shown || !bar_copy(shown, copy))
        return false;
    paint(dc, copy, area);
    return true;
}

} // namespace platform

using namespace platform;

BOOL SHCreateMenuBar(SHMENUBARINFO* info)
{
    if (!info || !IsWindow(info->hwndParent))
        return FALSE;
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASSW window_class {};
        window_class.lpfnWndProc = bar_proc;
        window_class.lpszClassName = g_bar_class;
        RegisterClassW(&window_class);
    });
    std::vector<std::pair<UINT, std::u16string>> resource;
    // Checked before the window is created, so a failure here leaves nothing to undo. An empty bar
    // skips the lookup and starts without buttons.
    if (!(info->dwFlags & SHCMBF_EMPTYBAR) && !resource_menu_bar(info->nToolBarId, resource))
        return FALSE; // the program has no menu bar of that number
    const RECT area = bar_area();
    // Messages sent during creation arrive before the record exists, so bar_proc has to cope with
    // a window it can't find.
    HWND window = CreateWindowExW(WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, g_bar_class, u"",
        WS_POPUP, area.left, area.top, area.right - area.left, area.bottom - area.top, info->hwndParent,
        nullptr, nullptr, nullptr);
    if (!window)
        return FALSE;
    {
        std::lock_guard lock(bars().mutex);
        Bar& bar = bars().bars[window];
        bar.window = window;
        bar.owner = info->hwndParent;
        for (const auto& [command, text] : resource) {
            BarButton b;
            b.button.iBitmap = I_IMAGENONE;
            b.button.idCommand = int(command);
            b.button.fsState = TBSTATE_ENABLED;
            b.button.fsStyle = TBSTYLE_AUTOSIZE;
            b.text = text;
            bar.buttons.push_back(b);
        }
    }
    info->hwndMB = window;
    // Shown without activation: the parent has to stay in the foreground for shown_bar_window to
    // pick this bar.
    if (!(info->dwFlags & SHCMBF_HIDDEN))
        ShowWindow(window, SW_SHOWNA);
    screen_invalidate_all();
    return TRUE;
}

// Cuts a bitmap strip into images of equal size and appends them to the bar. The result is the
// index of the first new image, the base for the iBitmap values of buttons that use the strip, or
// -1 on failure.
int CommandBar_AddBitmap(HWND bar_window, HINSTANCE, int bitmap_id, int count, int width, int height)
{
    ResourcePicture strip;
    if (count <= 0 || width <= 0 || height <= 0 || !resource_bitmap(UINT(bitmap_id), strip))
        return -1;
    int first;
    {
        std::lock_guard lock(bars().mutex);
        auto it = bars().bars.find(bar_window);
        if (it == bars().bars.end())
            return -1;
        Bar& bar = it->second;
        first = int(bar.images.size());
        for (int i = 0; i < count; ++i) {
            BarImage image;
            image.width = width;
            image.height = height;
            // Starts as all magenta, so a cell the strip doesn't cover stays transparent. With a
            // strip 40 wide and cells of 16, image 2 gets columns 32 to 39 and its other 8 columns
            // stay clear.
            image.pixels.assign(size_t(width) * size_t(height), 0xFF00FF);
            for (int y = 0; y < height && y < strip.height; ++y)
                for (int x = 0; x < width && i * width + x < strip.width; ++x)
                    image.pixels[size_t(y) * size_t(width) + size_t(x)]
                        = strip.pixels[size_t(y) * size_t(strip.width) + size_t(i * width + x)];
            bar.images.push_back(std::move(image));
        }
    }
    changed(bar_window);
    return first;
}

BOOL CommandBar_Destroy(HWND bar)
{
    // DestroyWindow sends WM_DESTROY, where bar_proc drops the record and destroys the drop-down
    // menus.
    return DestroyWindow(bar);
}
