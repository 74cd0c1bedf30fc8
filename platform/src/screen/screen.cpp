// The device screen: window surfaces, window DCs, BeginPaint and EndPaint, erasing, and the
// compositor of windows, top bar, bottom bar and wait cursor.
#include "screen/screen.h"
#include "core/device.h"
#include "core/kernel_object.h"
#include "core/screen_profile.h"
#include "screen/shared_surface.h"
#include "screen/shell_link.h"
#include "shell_ui/shell_ui.h" // the shell menu bar hook
#include "user/window_manager.h"

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// Keeps the device's picture: programs draw into one surface per top-level window, and the
// compositor copies those surfaces and the bars into a single picture. attach_window_dc ties a DC
// to its window's surface, BeginPaint and EndPaint bracket a paint, and window_dc_done turns what
// was drawn into a dirty rectangle for screen_compose and a damage rectangle for the shell. A
// single recursive mutex guards this state, and compositor functions call one another while
// holding it. A change marks the state under that mutex, then calls the listener once its own lock
// scope has ended; the picture itself changes only when screen_compose runs.
struct ScreenState {
    std::recursive_mutex mutex; // guards the surface slots, the composition and the screen's pixels
    std::shared_ptr<Surface> picture;
    // Starts at the largest 64-bit value so that the first composition does not take the window
    // list for one it has already drawn.
    uint64_t drawn_generation = ~uint64_t(0);
    bool all_dirty = true;
    // The union of the changed areas in screen coordinates since the last composition; an empty
    // rectangle means nothing was marked.
    RECT dirty {};
    std::set<HWND> done_windows;
    // Where the last composition placed the "ok" button, in screen coordinates; empty when it
    // showed none.
    RECT done_rect {};
};

ScreenState& state()
{
    // Allocated once and never deleted, so a thread or static destructor that still runs while the
    // process exits finds a live mutex.
    static ScreenState* s = new ScreenState;
    return *s;
}

std::atomic<void (*)()> g_listener { nullptr };
std::atomic<bool> g_window_shown { false }; // a composed frame showed a painted window
std::atomic<int> g_painting { 0 }; // paints under way (BeginPaint to EndPaint)

void notify()
{
    // The pointer is loaded once, so a listener cleared by another thread between the test and the
    // call cannot turn into a call through null.
    if (auto listener = g_listener.load())
        listener();
}

// Empty rectangles are left out of the union. Without that, merging {0,0,0,0} with {100,50,120,60}
// would give {0,0,120,60} and recompose far more than changed.
RECT unite(const RECT& a, const RECT& b)
{
    if (rect_empty(a))
        return b;
    if (rect_empty(b))
        return a;
    return RECT { std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
        std::max(a.bottom, b.bottom) };
}

void mark_dirty(const RECT& r)
{
    {
        // The inner block ends before notify(), so this function's hold on the mutex is gone when
        // the listener runs.
        ScreenState& s = state();
        std::lock_guard lock(s.mutex);
        s.dirty = unite(s.dirty, r);
    }
    notify();
}

// The slot holds a heap copy of the shared pointer. The window manager releases it (perhaps
// under its own lock, perhaps while a composition reads it), so a released slot is freed only by
// a thread that holds the screen's lock, which every reader of slots holds. Live slots are kept
// in a list of their own, so slots of windows still open when the process ends are not lost.
using Slot = std::shared_ptr<Surface>;
std::mutex g_slots_mutex;
std::set<Slot*>* g_live_slots = new std::set<Slot*>;
std::vector<Slot*>* g_released = new std::vector<Slot*>;

// Call with the screen's lock held, since readers use slots under it. The list is swapped out
// under g_slots_mutex and the slots are deleted after that mutex is free, so destroying a surface
// does not hold up other releases.
void free_released()
{
    std::vector<Slot*> released;
    {
        std::lock_guard lock(g_slots_mutex);
        released.swap(*g_released);
        for (Slot* slot : released)
            g_live_slots->erase(slot);
    }
    for (Slot* slot : released)
        delete slot;
}

void release_surface(void* slot)
{
    {
        // Queued before the screen's lock is tried, so the slot is on the list whether or not the
        // lock can be had.
        std::lock_guard lock(g_slots_mutex);
        g_released->push_back(static_cast<Slot*>(slot));
    }
    ScreenState& s = state();
    // Only tries the lock: the caller may hold the window manager's lock, and waiting here could
    // deadlock with a thread that holds the screen's lock and wants the other. When the try fails,
    // the slot stays queued until a later release or the next screen_compose frees it.
    if (s.mutex.try_lock()) {
        free_released();
        s.mutex.unlock();
    }
}

Slot* new_slot(std::shared_ptr<Surface> surface)
{
    Slot* slot = new Slot(std::move(surface));
    std::lock_guard lock(g_slots_mutex);
    g_live_slots->insert(slot);
    return slot;
}

// Without create, returns whatever surface the window has, or null, and ignores width and height.
// With create, a surface of another size is replaced by a new one and its pixels are not carried
// over: a 240x268 surface asked for at 240x200 yields a fresh one. DCs that still hold the old
// shared pointer keep that surface alive.
std::shared_ptr<Surface> surface_for(HWND top_level, int width, int height, bool create)
{
    ScreenState& s = state();
    std::lock_guard lock(s.mutex);
    auto* slot = static_cast<std::shared_ptr<Surface>*>(window_surface(top_level));
    if (slot && *slot && (!create || ((*slot)->width == width && (*slot)->height == height)))
        return *slot;
    if (!create)
        return nullptr;
    // The pixels live in memory the device's shell maps; a process that cannot make it draws
    // into its own (and shows nothing).
    auto shared = std::make_shared<SharedSurface>(SharedSurface::create(uint32_t(width), uint32_t(height)));
    std::shared_ptr<Surface> made;
    if (shared->valid()) {
        made = std::make_shared<Surface>();
        made->width = width;
        made->height = height;
        made->pixels = shared->pixels();
        made->sequence = shared->drawing_sequence();
        // The surface holds on to the shared memory because pixels and sequence point into it.
        made->shared = shared;
    } else {
        made = std::make_shared<Surface>(width, height);
        // Cleared so that the test below does not announce a surface the shell cannot map.
        shared.reset();
    }
    // The slot is heap-allocated for the window manager, which gives it back through
    // release_surface.
    set_window_surface(top_level, new_slot(made), release_surface);
    if (shared)
        shell_link_surface(top_level, shared);
    return made;
}

// DefWindowProcW's WM_ERASEBKGND: the class background over the DC's clip.
LRESULT erase_background(HWND hwnd, HDC dc)
{
    WindowInfo info;
    if (!window_info(hwnd, info))
        return 0;
    RECT client {};
    GetClientRect(hwnd, &client);
    HBRUSH brush = info.background;
    if (!brush || !gdi_lookup(brush))
        brush = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)); // system colour brushes: white
    FillRect(dc, &client, brush);
    return 1;
}

HDC begin_paint_hook(HWND hwnd, void* paint)
{
    return BeginPaint(hwnd, static_cast<LPPAINTSTRUCT>(paint));
}
BOOL end_paint_hook(HWND hwnd, const void* paint)
{
    return EndPaint(hwnd, static_cast<const PAINTSTRUCT*>(paint));
}

void on_window_change()
{
    shell_link_windows_changed();
    notify();
}

// Its constructor runs during static initialization and plugs this file's erasing, painting and
// change handling into the window manager, so no explicit start-up call is needed.
struct Registration {
    Registration()
    {
        set_erase_handler(erase_background);
        set_paint_functions(begin_paint_hook, end_paint_hook);
        set_window_change_listener(on_window_change);
    }
} g_registration;

void fill(Surface& surface, RECT r, uint32_t pixel)
{
    // Clipped to the surface first, so callers may pass rectangles that reach past its edges.
    r = intersect(r, RECT { 0, 0, surface.width, surface.height });
    for (int y = r.top; y < r.bottom; ++y)
        std::fill(surface.row(y) + r.left, surface.row(y) + r.right, pixel);
}

void draw_text_on_screen(const RECT& box, const std::u16string& text, int height, bool bold, COLORREF colour,
    UINT format, const RECT& clip)
{
    HDC dc = GetDC(nullptr);
    LOGFONTW log {};
    // A negative height asks for the character height rather than the cell height, which includes
    // internal leading.
    log.lfHeight = -height;
    log.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    // sizeof counts the terminating null, so the face name is copied complete.
    std::memcpy(log.lfFaceName, u"Tahoma", sizeof(u"Tahoma"));
    HFONT font = CreateFontIndirectW(&log);
    HGDIOBJ previous = font ? SelectObject(dc, font) : nullptr;
    IntersectClipRect(dc, clip.left, clip.top, clip.right, clip.bottom);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, colour);
    RECT r = box;
    // DT_NOPREFIX shows an ampersand in a window title as it is instead of underlining the next
    // letter.
    DrawTextW(dc, text.c_str(), int(text.size()), &r, format | DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER);
    // The old font goes back first, because a font must not be deleted while it is selected into a
    // DC.
    if (previous)
        SelectObject(dc, previous);
    if (font)
        DeleteObject(font);
    ReleaseDC(nullptr, dc);
}

// A small hourglass at the centre of the screen.
void draw_wait_cursor(Surface& picture)
{
    // Integer division scales in whole steps: 96 dpi gives 16 pixels, 144 still 16, and 192 gives
    // 32.
    const int size = 16 * std::max(1, screen_profile().dpi / 96);
    const int x0 = (picture.width - size) / 2, y0 = (picture.height - size) / 2;
    for (int y = 0; y < size; ++y) {
        // For size 16, half runs from 8 at y = 0 down to 1 at y = 7, then from 1 at y = 8 back up
        // to 8 at y = 15.
        int half = y < size / 2 ? size / 2 - y : y - size / 2 + 1; // the glass narrows towards the middle
        int from = x0 + size / 2 - half, to = x0 + size / 2 + half;
        for (int x = from; x < to; ++x) {
            if (x < 0 || y0 + y < 0 || x >= picture.width || y0 + y >= picture.height)
                continue;
            bool edge = x == from || x == to - 1 || y == 0 || y == size - 1;
            picture.row(y0 + y)[x] = edge ? 0x000000 : (y > size / 2 ? 0xC08000 : 0xFFFFFF);
        }
    }
}

} // namespace

// Takes the screen's lock only when at least one DC is not a memory DC, so drawing between memory
// DCs does not wait for the compositor.
ScreenPixelsLock::ScreenPixelsLock(const DcObject* first, const DcObject* second)
{
    auto on_screen = [](const DcObject* dc) { return dc && dc->kind != DcKind::memory; };
    if (on_screen(first) || on_screen(second)) {
        state().mutex.lock();
        m_held = true;
        // A window's shared pixels are being written: the shell's copy waits for the end.
        for (const DcObject* dc : { first, second }) {
            Surface* surface = on_screen(dc) ? dc->surface.get() : nullptr;
            // The last test keeps a copy within one surface from counting it twice when both DCs
            // share it.
            if (!surface || !surface->sequence || surface == m_drawn[0])
                continue;
            // Locks on the same surface can nest. Only the step from 0 to 1 changes the sequence,
            // and only the step back to 0 changes it again, so a whole nested drawing looks like
            // one write to the shell.
            if (surface->drawing++ == 0)
                surface->sequence->fetch_add(1, std::memory_order_acq_rel);
            m_drawn[m_drawn[0] ? 1 : 0] = surface;
        }
    }
}

ScreenPixelsLock::~ScreenPixelsLock()
{
    if (!m_held)
        return;
    // The sequence moves on before the mutex is released, and with release order, so a reader that
    // acquires the new value also sees the pixels written before it.
    for (Surface* surface : m_drawn)
        if (surface && --surface->drawing == 0)
            surface->sequence->fetch_add(1, std::memory_order_release);
    state().mutex.unlock();
}

std::shared_ptr<Surface> screen_surface()
{
    ScreenState& s = state();
    std::lock_guard lock(s.mutex);
    // Created on first use with the profile's size at that moment; later calls return the same
    // picture.
    if (!s.picture) {
        const ScreenProfile& profile = screen_profile();
        s.picture = std::make_shared<Surface>(profile.width, profile.height);
    }
    return s.picture;
}

std::vector<uint32_t> screen_snapshot(int& width, int& height)
{
    ScreenState& s = state();
    std::lock_guard lock(s.mutex);
    // Takes the mutex a second time on this thread, which works because it is recursive.
    std::shared_ptr<Surface> picture = screen_surface();
    width = picture->width;
    height = picture->height;
    if (display_power_state() != VideoPowerOn)
        return std::vector<uint32_t>(picture->storage.size(), 0); // the display is dark
    return std::vector<uint32_t>(picture->pixels, picture->pixels + picture->storage.size());
}

// The power state is the device's, kept in a runtime file that every process sees: absent while
// the display is on, else holding the state's digit.
ULONG display_power_state()
{
    int fd = ::open(runtime_path("display_power").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return VideoPowerOn;
    char digit = 0;
    ssize_t got = ::read(fd, &digit, 1);
    ::close(fd);
    // An empty file or a character outside '2' to '4' counts as on; '4' gives 4.
    return got == 1 && digit >= '2' && digit <= '4' ? ULONG(digit - '0') : VideoPowerOn;
}

void set_display_power_state(ULONG power)
{
    std::string path = runtime_path("display_power");
    if (power == VideoPowerOn) {
        ::unlink(path.c_str());
    } else {
        // Written beside the file and renamed over it, so another process reads the old digit or
        // the new one, never an empty file in between. If the write or the rename fails, the old
        // state stays.
        std::string temp = path + ".new";
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return;
        char digit = char('0' + power);
        bool written = ::write(fd, &digit, 1) == 1;
        ::close(fd);
        if (!written || ::rename(temp.c_str(), path.c_str()) != 0)
            ::unlink(temp.c_str());
    }
    screen_invalidate_all();
}

std::shared_ptr<Surface> window_surface_of(HWND top_level)
{
    // The zero sizes are ignored because create is false; a window without a surface gives null.
    return surface_for(top_level, 0, 0, false);
}

namespace {

// Saves what the visible children of a window show under its DC; restore_children puts it back.
void keep_children(HWND hwnd, DcObject& dc)
{
    dc.kept_children.clear();
    RECT window_rect {};
    if (!dc.surface || !dc.surface->pixels || !GetWindowRect(hwnd, &window_rect))
        return;
    const std::vector<WindowInfo> children = child_windows(hwnd);
    std::lock_guard lock(state().mutex);
    for (const WindowInfo& child : children) {
        if (!child.visible)
            continue;
        // Child rectangles are in screen coordinates. With the window at {0,26}, a child at
        // {20,40,60,60} becomes {20,14,60,34}, which is then cut to the DC's bounds.
        RECT r = intersect(dc.bounds,
            RECT { child.rect.left - window_rect.left, child.rect.top - window_rect.top,
                child.rect.right - window_rect.left, child.rect.bottom - window_rect.top });
        if (rect_empty(r))
            continue;
        DcObject::KeptPixels kept;
        kept.rect = r;
        kept.pixels.reserve(size_t(r.right - r.left) * size_t(r.bottom - r.top));
        for (int y = r.top; y < r.bottom; ++y) {
            // DC coordinates plus the origin give surface coordinates; r.left is added when the
            // row is copied.
            const uint32_t* row = dc.surface->row(y + dc.origin.y) + dc.origin.x;
            kept.pixels.insert(kept.pixels.end(), row + r.left, row + r.right);
        }
        dc.kept_children.push_back(std::move(kept));
    }
}

void restore_children(const DcObject& dc)
{
    if (dc.kept_children.empty() || !dc.surface || !dc.surface->pixels)
        return;
    // Writing the pixels back is drawing too, so it needs the same lock and sequence step as other
    // drawing on the surface.
    ScreenPixelsLock lock(&dc);
    for (const DcObject::KeptPixels& kept : dc.kept_children) {
        const int width = kept.rect.right - kept.rect.left;
        const uint32_t* in = kept.pixels.data();
        for (int y = kept.rect.top; y < kept.rect.bottom; ++y, in += width)
            std::memcpy(
                dc.surface->row(y + dc.origin.y) + dc.origin.x + kept.rect.left, in, size_t(width) * 4);
    }
}

} // namespace

// A child window has no surface of its own: its DC draws into the top-level window's surface,
// shifted by origin. Returns false, with the DC unchanged, when the window has no known top-level
// window.
bool attach_window_dc(HWND hwnd, DcObject& dc)
{
    WindowInfo top;
    HWND top_level = top_level_of(hwnd);
    if (!top_level || !window_info(top_level, top))
        return false;
    // At least 1 each way, so a window of zero size still gets a surface.
    const int width = std::max<LONG>(top.rect.right - top.rect.left, 1);
    const int height = std::max<LONG>(top.rect.bottom - top.rect.top, 1);
    dc.surface = surface_for(top_level, width, height, true);
    dc.top_level = top_level;
    POINT origin { 0, 0 };
    ClientToScreen(hwnd, &origin);
    // With the top-level window at (0,26) and this client area at (10,50) on the screen, the
    // origin is (10,24).
    dc.origin = POINT { origin.x - top.rect.left, origin.y - top.rect.top };
    RECT client {};
    GetClientRect(hwnd, &client);
    // The client area, within the surface.
    dc.bounds
        = intersect(client, RECT { -dc.origin.x, -dc.origin.y, width - dc.origin.x, height - dc.origin.y });
    // Comes last because it reads the surface, origin and bounds set above.
    keep_children(hwnd, dc);
    return true;
}

void window_dc_done(const DcObject& dc)
{
    // The children's pixels go back before the damage is reported, so nobody is told to copy an
    // area that is still to change.
    restore_children(dc);
    WindowInfo top;
    if (!dc.top_level || !window_info(dc.top_level, top))
        return;
    // The same area is reported twice in different coordinates. With origin (10,24), the window at
    // (0,26) and reach {0,0,50,20}, the shell gets {10,24,60,44} within the surface, while the
    // compositor marks {10,50,60,70} on the screen.
    RECT reach = dc.visible();
    if (dc.surface) {
        const RECT drawn = intersect(RECT { dc.origin.x + reach.left, dc.origin.y + reach.top,
                                         dc.origin.x + reach.right, dc.origin.y + reach.bottom },
            RECT { 0, 0, dc.surface->width, dc.surface->height });
        if (!rect_empty(drawn))
            shell_link_damage(dc.top_level, drawn);
    }
    mark_dirty(RECT { top.rect.left + dc.origin.x + reach.left, top.rect.top + dc.origin.y + reach.top,
        top.rect.left + dc.origin.x + reach.right, top.rect.top + dc.origin.y + reach.bottom });
}

void screen_invalidate_all()
{
    {
        ScreenState& s = state();
        std::lock_guard lock(s.mutex);
        // Makes the next composition ignore the dirty rectangle and redraw the whole picture.
        s.all_dirty = true;
    }
    shell_link_windows_changed();
    notify();
}

void set_screen_change_listener(void (*listener)())
{
    g_listener.store(listener);
}

void set_done_button(HWND window, bool shown)
{
    {
        ScreenState& s = state();
        std::lock_guard lock(s.mutex);
        if (shown)
            s.done_windows.insert(window);
        else
            s.done_windows.erase(window);
        s.all_dirty = true;
    }
    shell_link_done_button(window, shown);
    notify();
}

bool done_button_shown(HWND window)
{
    ScreenState& s = state();
    std::lock_guard lock(s.mutex);
    return s.done_windows.count(window) != 0;
}

RECT done_button_rect()
{
    ScreenState& s = state();
    std::lock_guard lock(s.mutex);
    return s.done_rect;
}

bool screen_painting()
{
    return g_painting.load() > 0;
}

bool screen_showed_a_window()
{
    return g_window_shown.load();
}

// Redraws the changed part of the picture and returns true, or returns false when nothing changed.
// Layers go from back to front: desktop, windows, top bar, bottom bar, wait cursor.
bool screen_compose()
{
    ScreenState& s = state();
    std::lock_guard lock(s.mutex);
    free_released();
    std::shared_ptr<Surface> picture = screen_surface();
    const RECT whole { 0, 0, picture->width, picture->height };
    // Read before the windows are listed, so a change that arrives while composing leaves a
    // different generation and causes another full redraw.
    const uint64_t generation = window_generation();
    RECT area;
    if (s.all_dirty || generation != s.drawn_generation)
        area = whole;
    else
        area = intersect(s.dirty, whole);
    s.all_dirty = false;
    s.dirty = RECT {};
    s.drawn_generation = generation;
    if (rect_empty(area))
        return false;

    const ScreenProfile& profile = screen_profile();
    fill(*picture, area, 0xFFFFFF); // the desktop
    std::vector<WindowInfo> windows = process_top_level_windows();
    // Walks the list backwards, so windows nearer its start are copied later and cover the others.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        if (!it->visible)
            continue;
        RECT on_screen = intersect(it->rect, area);
        if (rect_empty(on_screen))
            continue;
        auto* slot = static_cast<std::shared_ptr<Surface>*>(window_surface(it->hwnd));
        std::shared_ptr<Surface> surface = slot ? *slot : nullptr;
        // A window that has not been drawn yet shows as white instead of letting the windows
        // behind it show through.
        if (!surface) {
            fill(*picture, on_screen, 0xFFFFFF);
            continue;
        }
        g_window_shown = true;
        for (int y = on_screen.top; y < on_screen.bottom; ++y) {
            // The surface can differ in size from the window until its next DC is attached, so
            // rows and columns outside the surface are skipped.
            int sy = y - it->rect.top;
            if (sy < 0 || sy >= surface->height)
                continue;
            int from = std::max<int>(on_screen.left, it->rect.left);
            int to = std::min<int>(on_screen.right, it->rect.left + surface->width);
            if (to > from)
                std::memcpy(
                    picture->row(y) + from, surface->row(sy) + (from - it->rect.left), size_t(to - from) * 4);
        }
    }

    // The top bar: the foreground window's title and, while it asks for it, the "ok" button.
    const int bar = profile.bar_height;
    const RECT top_bar { 0, 0, picture->width, bar };
    s.done_rect = RECT {};
    if (!rect_empty(intersect(top_bar, area))) {
        fill(*picture, intersect(top_bar, area), 0x1F3F7F);
        WindowInfo foreground;
        HWND fg = GetForegroundWindow();
        // A 26-pixel bar gets 12-pixel text, a 52-pixel bar 24-pixel text.
        const int text_height = bar * 12 / 26;
        if (fg && window_info(fg, foreground))
            draw_text_on_screen(RECT { bar / 4, 0, picture->width - bar * 2, bar }, foreground.text,
                text_height, true, RGB(255, 255, 255), DT_LEFT, area);
        if (fg && s.done_windows.count(fg)) {
            // For a 240-pixel picture and a 26-pixel bar the button starts at 240 - 39 = 201 and
            // is {201,0,240,26}; its face, inset below, is {203,3,237,23}.
            s.done_rect = RECT { picture->width - bar * 3 / 2, 0, picture->width, bar };
            fill(*picture, intersect(RECT { s.done_rect.left + 2, 3, s.done_rect.right - 3, bar - 3 }, area),
                0x2F5F9F);
            draw_text_on_screen(s.done_rect, u"ok", text_height, true, RGB(255, 255, 255), DT_CENTER, area);
        }
    } else if (GetForegroundWindow() && s.done_windows.count(GetForegroundWindow())) {
        // The bar was not redrawn, but done_rect was cleared above and must be set again, or
        // done_button_rect would report no button while one is on the screen.
        s.done_rect = RECT { picture->width - bar * 3 / 2, 0, picture->width, bar };
    }
    // The bottom menu bar: the shell's painter draws the foreground window's bar; without one it is empty.
    const RECT bottom_bar { 0, picture->height - bar, picture->width, picture->height };
    bool bar_drawn = false;
    if (!rect_empty(intersect(bottom_bar, area))) { // -- shell menu bar hook (shell_ui)
        HDC dc = GetDC(nullptr);
        const RECT clip = intersect(bottom_bar, area);
        // Keeps the shell's painter inside the area being redrawn; it still gets the whole bar's
        // rectangle to lay out its contents.
        IntersectClipRect(dc, clip.left, clip.top, clip.right, clip.bottom);
        bar_drawn = shell_paint_menu_bar(dc, bottom_bar);
        ReleaseDC(nullptr, dc);
    } // -- end of the shell menu bar hook
    if (!bar_drawn) {
        fill(*picture, intersect(bottom_bar, area), 0xD8D8D8);
        fill(*picture, intersect(RECT { 0, bottom_bar.top, picture->width, bottom_bar.top + 1 }, area),
            0x808080);
    }
    if (wait_cursor_shown())
        draw_wait_cursor(*picture);
    return true;
}

} // namespace platform

using namespace platform;

HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT paint)
{
    if (!paint) {
        set_error(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Cleared before the window is checked, so the caller finds a null hdc after a failure.
    std::memset(paint, 0, sizeof *paint);
    auto dc = std::make_shared<DcObject>();
    dc->kind = DcKind::window;
    dc->hwnd = hwnd;
    if (!attach_window_dc(hwnd, *dc)) {
        set_error(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    RECT update {};
    bool erase = false;
    begin_paint_update(hwnd, update, erase);
    dc->has_clip = true;
    // Drawing is limited to the part of the update rectangle that lies within the client area and
    // the surface.
    dc->clip = intersect(update, dc->bounds);
    dc->painting = true;
    HDC handle = dc_create(dc);
    // Counted only once nothing above can return early; the matching EndPaint takes it off again.
    ++g_painting;
    paint->hdc = handle;
    paint->rcPaint = dc->clip;
    paint->fErase = FALSE;
    // A nonzero answer means the background was erased, so fErase stays TRUE only when the program
    // still has to do it.
    if (erase && !rect_empty(dc->clip))
        paint->fErase = SendMessageW(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(handle), 0) ? FALSE : TRUE;
    // The clip may have been changed while erasing; painting keeps to the update rectangle.
    dc->has_clip = true;
    dc->clip = paint->rcPaint;
    return handle;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint)
{
    if (!paint)
        return FALSE;
    auto dc = dc_get(paint->hdc);
    // Only a DC made by BeginPaint for this same window is accepted; otherwise the paint count and
    // the DC are left alone.
    if (!dc || !dc->painting || dc->hwnd != hwnd)
        return FALSE;
    dc->has_clip = true;
    // The program may have narrowed the clip while painting. Setting it back makes window_dc_done
    // report the whole update rectangle.
    dc->clip = paint->rcPaint;
    window_dc_done(*dc);
    // Lowered after the area is marked dirty, so once screen_painting turns false the finished
    // paint is already known to the compositor.
    --g_painting;
    return dc_destroy(paint->hdc) ? TRUE : FALSE;
}
