// The native window of a form: its window class, message handling, double-buffered painting,
// OK buttons, command-line hand-over, and the thread's loops, screen size and work area.
#include "skin/form_impl.h"

#include "foundation/application.h"
#include "foundation/log.h"
#include "foundation/registry.h"
#include "foundation/screen_info.h"
#include "skin/bitmap.h"
#include "skin/button_impl.h"
#include "skin/control.h"
#include "skin/form.h"
#include "skin/key_codes.h"
#include "skin/menu.h"
#include "skin/skin.h"
#include "win/gdi.h"
#include "win/imm.h"
#include "win/menu.h"
#include "win/shell.h"

#include <algorithm>

namespace {

// The name comes from the running application, or is a fixed one when there is none. Registration
// and window creation both ask here, so the two must get the same answer for CreateWindowExW to
// find the class.
std::u16string form_class_name()
{
    if (Application* application = Application::instance())
        return application->window_class_name();
    return u"FaceterClass_";
}

HINSTANCE program_instance()
{
    Application* application = Application::instance();
    return application ? application->instance_handle() : nullptr;
}

// The coordinates are signed 16-bit halves. A drag that leaves the window on the left or top while
// the mouse is captured gives negative values: a low word of 0xFFFB becomes x = -5, not 65531.
SkinPair point_of(LPARAM lparam)
{
    return { int16_t(LOWORD(lparam)), int16_t(HIWORD(lparam)) };
}

} // namespace

// Called by the constructor that creates its own window, before the creation.
void register_form_class()
{
    const std::u16string name = form_class_name();
    WNDCLASSW window_class {};
    // CS_DBLCLKS is what makes WM_LBUTTONDBLCLK arrive; window_proc turns it into a press with tap
    // 1.
    window_class.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    // The class itself has only default handling. A form's messages reach window_proc after
    // attach() has been called on the window.
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.hInstance = program_instance();
    window_class.hIcon = LoadIconW(program_instance(), MAKEINTRESOURCEW(116));
    window_class.lpszClassName = name.c_str();
    RegisterClassW(&window_class); // a repeated registration fails harmlessly
}

// A missing or unreadable registry value counts as off. Each constructor reads it once, so a
// change affects only windows created afterwards.
bool is_flicker_debug()
{
    uint32_t value = 0;
    return reg_get_dword(u"HKEY_CURRENT_USER\\Software\\Tesmar", u"Flicker", value) && value != 0;
}

// Creates the native window and then attaches to it, so messages sent during CreateWindowExW get
// the class's default handling. With a parent, the window is a pop-up owned by the parent's
// window; without one, it has the WS_SYSMENU style.
FormImpl::FormImpl(Form* parent, Skin& skin, const std::u16string& name, bool popup, bool visible)
    : m_popup(popup)
{
    register_form_class();
    Application* application = Application::instance();
    const std::u16string program = application ? application->name() : std::u16string();
    // The title is looked up first under the form's name with "_caption", then under
    // skin_ProgramName, and last falls back to the application's name.
    const std::u16string title = skin.text_or(name + u"_caption", skin.text_or(u"skin_ProgramName", program));
    DWORD style = (parent ? WS_POPUP : WS_SYSMENU) | WS_CLIPCHILDREN;
    if (visible)
        style |= WS_VISIBLE;
    const std::u16string class_name = form_class_name();
    HWND window = CreateWindowExW(0, class_name.c_str(), title.c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT,
        CW_USEDEFAULT, CW_USEDEFAULT, parent ? parent->hwnd() : nullptr, nullptr, program_instance(),
        nullptr);
    UpdateWindow(window);
    attach(window);
    m_menu_manager = std::make_unique<MenuManagerImplPocket>(window);
    m_flicker = is_flicker_debug();
}

// Takes over a window that already exists. Ownership passes with it: the destructor destroys this
// window just as it does one made by the other constructor.
FormImpl::FormImpl(HWND window, bool popup)
    : m_popup(popup)
{
    attach(window);
    m_menu_manager = std::make_unique<MenuManagerImplPocket>(window);
    m_flicker = is_flicker_debug();
}

FormImpl::~FormImpl()
{
    // The handle is kept in a local because it is still needed after detach(). Detaching first
    // keeps the messages of DestroyWindow out of window_proc, and the menu manager, which was
    // built on this window, goes while the window still exists.
    HWND window = this->window();
    detach();
    m_menu_manager.reset();
    if (window)
        DestroyWindow(window);
    if (m_back_buffer)
        DeleteObject(m_back_buffer);
    m_back_buffer = nullptr;
}

// OK buttons ------------------------------------------------------------------------------------

void FormImpl::register_button_ok(ButtonHost* button)
{
    m_ok_buttons.push_back(button);
    get_log() << u"FormImpl::register_button_ok size=" << int(m_ok_buttons.size()) << u"\n";
    // The OK button of the title bar is shared by the registered buttons, so only the first
    // registration shows it, and only the removal of the last one hides it.
    if (m_ok_buttons.size() == 1)
        SHDoneButton(window(), SHDB_SHOW);
}

void FormImpl::unregister_button_ok(ButtonHost* button)
{
    // A button that is not in the list is ignored and leaves the title bar alone. If a button was
    // registered twice, one call removes one entry.
    auto at = std::find(m_ok_buttons.begin(), m_ok_buttons.end(), button);
    if (at == m_ok_buttons.end())
        return;
    m_ok_buttons.erase(at);
    get_log() << u"FormImpl::register_button_ok size=" << int(m_ok_buttons.size()) << u"\n";
    if (m_ok_buttons.empty())
        SHDoneButton(window(), SHDB_HIDE);
}

void FormImpl::set_focus_if_activated()
{
    get_log() << u"FormImpl::set_focus_if_activated\n";
    SetFocus(window());
}

// Invalidation ----------------------------------------------------------------------------------

void FormImpl::invalidate(SkinPair position, SkinPair size)
{
    if (m_dirty_size.first == 0 && m_dirty_size.second == 0) {
        m_dirty_position = position;
        m_dirty_size = size;
    } else {
        const int32_t left = std::min(m_dirty_position.first, position.first);
        const int32_t top = std::min(m_dirty_position.second, position.second);
        const int32_t right
            = std::max(m_dirty_position.first + m_dirty_size.first, position.first + size.first);
        const int32_t bottom
            = std::max(m_dirty_position.second + m_dirty_size.second, position.second + size.second);
        m_dirty_position = { left, top };
        m_dirty_size = { right - left, bottom - top };
    }
    const RECT r { m_dirty_position.first, m_dirty_position.second,
        m_dirty_position.first + m_dirty_size.first, m_dirty_position.second + m_dirty_size.second };
    // No erase is requested, since paint() covers the area itself and WM_ERASEBKGND is answered
    // without drawing.
    InvalidateRect(window(), &r, FALSE);
}

// Drops the off-screen bitmap, whose size is fixed when it is made, so that the next paint()
// creates one for the current client area. The whole form becomes pending because the old pixels
// are gone.
void FormImpl::reset_back_buffer()
{
    const SkinPair whole = m_owner ? m_owner->size() : SkinPair { 0, 0 };
    m_dirty_position = { 0, 0 };
    m_dirty_size = whole;
    if (m_back_buffer)
        DeleteObject(m_back_buffer);
    m_back_buffer = nullptr;
    InvalidateRect(window(), nullptr, FALSE);
    invalidate({ 0, 0 }, whole);
}

// Painting --------------------------------------------------------------------------------------

void FormImpl::paint()
{
    PAINTSTRUCT ps {};
    HDC dc = BeginPaint(window(), &ps);
    if (!dc)
        return;
    RECT client {};
    GetClientRect(window(), &client);
    const SkinPair form_size = m_owner->size();
    if (!m_flicker) {
        bool created = false;
        // A new bitmap has no valid pixels, so the pending rectangle is widened to the whole form,
        // whatever was pending before.
        if (!m_back_buffer) {
            m_back_buffer
                = CreateCompatibleBitmap(dc, client.right - client.left, client.bottom - client.top);
            m_dirty_position = { 0, 0 };
            m_dirty_size = form_size;
            created = true;
        }
        {
            HDCSelector memory(dc, m_back_buffer);
            if (memory.dc()) {
                if (created) {
                    // Colours a new bitmap, so any part that neither the background nor a control
                    // covers shows up as cyan.
                    HBRUSH cyan = CreateSolidBrush(RGB(0, 255, 255));
                    FillRect(memory.dc(), &client, cyan);
                    DeleteObject(cyan);
                }
                // With nothing pending, for example when another window has merely uncovered this
                // one, the drawing is skipped and the kept bitmap is copied as it is.
                if (m_dirty_size.first != 0 || m_dirty_size.second != 0) {
                    Canvas canvas(memory.dc(), m_dirty_position, m_dirty_size);
                    const SkinPair position = m_dirty_position, size = m_dirty_size;
                    m_owner->background().draw(canvas, { 0, 0 }, form_size);
                    m_owner->paint(canvas, position, size);
                    // Cleared only after drawing. If no memory context could be had, the rectangle
                    // stays pending for the next paint.
                    m_dirty_size = { 0, 0 };
                }
                BitBlt(dc, 0, 0, client.right - client.left, client.bottom - client.top, memory.dc(), 0, 0,
                    SRCCOPY);
            }
        }
    } else {
        int32_t left = ps.rcPaint.left, top = ps.rcPaint.top, right = ps.rcPaint.right,
                bottom = ps.rcPaint.bottom;
        // There is no stored image to copy from here, so the area Windows wants repainted must be
        // drawn as well as the pending one; the bounding rectangle of both is used.
        if (m_dirty_size.first != 0 || m_dirty_size.second != 0) {
            left = std::min(left, m_dirty_position.first);
            top = std::min(top, m_dirty_position.second);
            right = std::max(right, m_dirty_position.first + m_dirty_size.first);
            bottom = std::max(bottom, m_dirty_position.second + m_dirty_size.second);
        }
        Canvas canvas(dc, { left, top }, { right - left, bottom - top });
        canvas.fill_rect({ left, top }, { right - left, bottom - top }, SkinColor { 255, 0, 255, 255 });
        m_owner->background().draw(canvas, { 0, 0 }, form_size);
        m_owner->paint(canvas, { left, top }, { right - left, bottom - top });
        m_dirty_size = { 0, 0 };
    }
    EndPaint(window(), &ps);
}

// Mouse -----------------------------------------------------------------------------------------

namespace {

// Index 0 is the main button, 1 the second button and any other value the hold gesture. The same
// numbers index m_button_down and m_tap, which limits them to 0 to 2.
void form_down(Form& form, int index, SkinPair point, int32_t flag)
{
    if (index == 0)
        form.on_button_down(point, flag);
    else if (index == 1)
        form.on_second_button_down(point, flag);
    else
        form.on_hold_down(point, flag);
}

void form_up(Form& form, int index, SkinPair point, int32_t flag)
{
    if (index == 0)
        form.on_button_up(point, flag);
    else if (index == 1)
        form.on_second_button_up(point, flag);
    else
        form.on_hold_up(point, flag);
}

} // namespace

// Starts a press and records its tap value, which the matching release passes on again. An
// ordinary form captures the mouse on the first button down, so the release arrives even outside
// the window; a pop-up does not capture here.
void FormImpl::press(int index, SkinPair point, uint8_t tap)
{
    if (!m_button_down[0] && !m_button_down[1] && !m_button_down[2] && !m_popup)
        SetCapture(window());
    // Until a real release sets a position, a lost capture reports its button-up at (-1, -1), a
    // point outside the client area.
    m_last_mouse = { -1, -1 };
    m_button_down[index] = true;
    m_tap[index] = tap;
    if (m_popup) {
        POINT screen { point.first, point.second };
        ClientToScreen(window(), &screen);
        RECT r {};
        GetWindowRect(window(), &r);
        // A press outside the pop-up's window closes it and is not passed to its controls. The
        // right and bottom edges are exclusive, as in any RECT.
        if (screen.x < r.left || screen.y < r.top || screen.x >= r.right || screen.y >= r.bottom) {
            m_owner->close();
            return;
        }
    }
    form_down(*m_owner, index, point, tap);
}

// Ends a press. A release without a recorded press, such as the one after a recognised hold
// gesture, sends nothing to the form.
void FormImpl::release(int index, SkinPair point)
{
    if (!m_popup) {
        // Must be set before ReleaseCapture, which sends WM_CAPTURECHANGED at once. That handler
        // delivers the button-up at this point and clears the flag, so the check below then finds
        // the button already up and does not deliver it twice.
        m_last_mouse = point;
        bool other_down = false;
        for (int i = 0; i < 3; ++i)
            if (i != index && m_button_down[i])
                other_down = true;
        // The capture is kept while another button is still down, so that its release is not lost.
        if (!other_down)
            ReleaseCapture();
    }
    if (m_owner && m_button_down[index]) {
        m_button_down[index] = false;
        form_up(*m_owner, index, point, m_tap[index]);
    }
}

// Messages --------------------------------------------------------------------------------------

LRESULT FormImpl::window_proc(UINT message, WPARAM wparam, LPARAM lparam, bool& pass_on)
{
    Form* form = m_owner;
    if (!form)
        return 0; // during construction and destruction the message goes on untouched
    LRESULT result = 0;
    switch (message) {
    case WM_LBUTTONDOWN: {
        const SkinPair point = point_of(lparam);
        if (form->wants_gesture_at(point)) {
            SHRGINFO info {};
            info.cbSize = sizeof info;
            info.hwndClient = window();
            info.ptDown = POINT { point.first, point.second };
            info.dwFlags = SHRG_RETURNCMD;
            // A recognised hold is delivered as a complete down and up pair, and press() is not
            // called, so no button state is left behind for the later WM_LBUTTONUP.
            if (SHRecognizeGesture(&info) == GN_CONTEXTMENU) {
                form->on_hold_down(point, 0);
                form->on_hold_up(point, 0);
                break;
            }
        }
        press(0, point, 0);
        break;
    }
    case WM_LBUTTONDBLCLK:
        press(0, point_of(lparam), 1);
        break;
    case WM_LBUTTONUP:
        release(0, point_of(lparam));
        break;
    case WM_MOUSEMOVE:
        form->on_mouse_move(point_of(lparam));
        break;
    case WM_CAPTURECHANGED:
        get_log() << u"WM_CAPTURECHANGED\n";
        // Ends the presses still recorded as down, so that controls do not stay pressed once the
        // capture has gone elsewhere. The flag is cleared before the call, so a nested message
        // cannot deliver the same button-up again.
        for (int index = 0; index < 3; ++index) {
            if (m_button_down[index]) {
                m_button_down[index] = false;
                form_up(*form, index, m_last_mouse, m_tap[index]);
            }
        }
        // lparam is the window that gains the capture. When it is not the pop-up itself, the user
        // has moved on and the pop-up closes.
        if (m_popup && reinterpret_cast<HWND>(lparam) != window()) {
            get_log() << u"ComboForm WM_CLOSE sent\n";
            SendMessageW(window(), WM_CLOSE, 0, 0);
        }
        break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        form->on_key_up(key_from_virtual_key(uint32_t(wparam)));
        break;
    case WM_KEY_WITH_CHAR: {
        bool handled = false;
        // The character is offered as text first; the key event follows only if no text was there
        // or the form did not take it. A letter typed into an edit field thus does not also act as
        // a key.
        if (lparam != 0)
            handled = form->on_text(std::u16string(1, char16_t(lparam)));
        if (!handled)
            form->on_key_down(key_from_virtual_key(uint32_t(wparam)));
        break;
    }
    // Nothing is done for the raw messages, because dispatch_message sends WM_KEY_WITH_CHAR for
    // them; handling them here too would process each key twice.
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_CHAR:
        break;
    case WM_IME_COMPOSITION:
        if (lparam & GCS_RESULTSTR) {
            std::u16string text;
            if (HIMC context = ImmGetContext(window())) {
                // The first call only asks for the length in bytes, the second reads the text. A
                // result of 8 bytes gives 4 UTF-16 units, and the string is then cut to what was
                // really read.
                const LONG bytes = ImmGetCompositionStringW(context, GCS_RESULTSTR, nullptr, 0);
                if (bytes > 0) {
                    text.resize(size_t(bytes) / sizeof(char16_t));
                    const LONG read = ImmGetCompositionStringW(
                        context, GCS_RESULTSTR, text.data(), DWORD(text.size() * sizeof(char16_t)));
                    text.resize(read > 0 ? size_t(read) / sizeof(char16_t) : 0);
                }
                ImmReleaseContext(window(), context);
            }
            form->on_text(text);
            return 1; // the menu bar is not brought up to date for this message
        }
        break;
    case WM_TIMER:
        form->on_timer(uint32_t(wparam));
        break;
    case WM_SIZE:
        // A minimised window keeps its layout and its bitmap, since its reported size is not one
        // to lay controls out in.
        if (wparam != SIZE_MINIMIZED) {
            form->layout({ 0, 0 }, { LOWORD(lparam), HIWORD(lparam) });
            reset_back_buffer();
        }
        break;
    case WM_ACTIVATE:
        if (LOWORD(wparam) != 0) {
            form->on_activate();
            form->set_has_focus(true);
            form->place();
            if (IsWindowVisible(window()))
                m_menu_manager->set_visible(*form, true);
        } else {
            form->on_deactivate();
            form->set_has_focus(false);
        }
        break;
    case WM_SETFOCUS:
        pass_on = false;
        break;
    case WM_ERASEBKGND:
        pass_on = false;
        result = 1;
        break;
    case WM_PAINT:
        paint();
        pass_on = false;
        break;
    case WM_CLOSE: {
        get_log() << uint32_t(GetTickCount()) << u" WM_CLOSE received\n";
        // Default handling would destroy the window. Instead an ordinary form that agrees to close
        // is hidden and its message loop is ended by WM_END_LOOP; the window lives until the
        // destructor.
        pass_on = false;
        if (!m_popup) {
            if (form->can_close()) {
                PostMessageW(window(), WM_END_LOOP, 0, 0);
                // The owner is brought forward before this window is hidden, so that activation
                // goes to it rather than to some other program's window.
                if (HWND owner = GetWindow(window(), GW_OWNER))
                    SetForegroundWindow(owner);
                ShowWindow(window(), SW_HIDE);
            }
        } else {
            // A pop-up is not asked through can_close() here; the focus goes back to its parent
            // and its loop ends.
            SetFocus(form->parent() ? form->parent()->hwnd() : nullptr);
            PostMessageW(window(), WM_END_LOOP, 0, 0);
        }
        return 0;
    }
    case WM_COMMAND:
        if (LOWORD(wparam) == IDOK) {
            get_log() << u"FormImpl::window_proc WM_COMMAND IDOK\n";
            // Works on a copy because a click may register or unregister buttons. Only the first
            // enabled and visible button, in order of registration, is clicked.
            const std::vector<ButtonHost*> buttons = m_ok_buttons;
            for (ButtonHost* button : buttons) {
                Control& control = button->button_control();
                if (control.is_enabled() && control.is_visible()) {
                    get_log() << u"Button found!!!\n";
                    button->click();
                    break;
                }
            }
        }
        // Checked again because the click above may have ended the link to the form.
        if (m_owner)
            m_menu_manager->on_command(*form, wparam, lparam);
        break;
    case WM_INITMENUPOPUP:
        m_menu_manager->on_init_popup(*form, reinterpret_cast<HMENU>(wparam), lparam);
        break;
    case WM_HOTKEY:
        m_menu_manager->on_hotkey(*form, wparam, lparam);
        break;
    case WM_WININICHANGE:
    case WM_SCREEN_CHECK:
        if (wparam == 0x3002 || wparam == 47) {
            form->execute_command(u"#ScreenResolution#");
            form->place();
        } else if (wparam == 224) {
            form->place();
        }
        break;
    case WM_COPYDATA: {
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
        if (data && data->dwData == 0 && (data->lpData || data->cbData == 0)) {
            const auto* units = static_cast<const char16_t*>(data->lpData);
            // The sender's memory is valid only during this message, so the text is copied. cbData
            // counts bytes: 10 bytes make 5 characters. Posting WM_COMMAND_LINE lets the sender go
            // on before the command runs.
            m_command_lines.emplace_back(units ? std::u16string(units, data->cbData / 2) : std::u16string());
            PostMessageW(window(), WM_COMMAND_LINE, 0, 0);
        }
        break;
    }
    case WM_COMMAND_LINE:
        if (!m_command_lines.empty()) {
            const std::u16string line = m_command_lines.back();
            m_command_lines.pop_back();
            form->on_command_line(line);
        }
        break;
    default:
        break;
    }
    // Reads m_owner afresh instead of using form, as a handler may have changed it. Handled
    // messages can alter what the menu shows, so it is updated after each of them.
    if (m_owner && m_owner->main_menu())
        m_menu_manager->update(*m_owner);
    return result;
}

// Windows and loops -----------------------------------------------------------------------------

namespace {

struct FrontSearch {
    HWND parent;
    HWND found;
};

// Returning FALSE stops EnumWindows at the first window that the searched one owns or is parent
// of; TRUE goes on to the next.
BOOL CALLBACK find_owned(HWND window, LPARAM lparam)
{
    auto* search = reinterpret_cast<FrontSearch*>(lparam);
    if (GetWindow(window, GW_OWNER) == search->parent || GetParent(window) == search->parent) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

} // namespace

// A disabled window cannot take input, typically because a modal form has disabled it. The search
// therefore follows owned windows down to the first enabled one. It stops without effect when
// there is none, and after 64 steps at the latest.
void bring_to_front(HWND window)
{
    for (int depth = 0; window && depth < 64; ++depth) {
        if (IsWindowEnabled(window)) {
            ShowWindow(window, 13);
            SetForegroundWindow(window);
            return;
        }
        FrontSearch search { window, nullptr };
        EnumWindows(find_owned, reinterpret_cast<LPARAM>(&search));
        window = search.found;
    }
}

// Dispatches one message and returns false when it was WM_END_LOOP, which tells the caller to
// leave its loop. The message is dispatched before that check, so the window still receives it.
bool dispatch_message(const MSG& message)
{
    TranslateMessage(&message);
    DispatchMessageW(&message);
    if (message.message == WM_END_LOOP)
        return false;
    if (!message.hwnd)
        return true;
    if (message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN) {
        LPARAM character = 0;
        MSG typed;
        // TranslateMessage has just posted the character of this key, if it has one. Taking it out
        // of the queue here joins key and character in a single WM_KEY_WITH_CHAR and keeps the
        // character from arriving a second time.
        if (PeekMessageW(&typed, message.hwnd, WM_CHAR, WM_CHAR, PM_REMOVE))
            character = typed.wParam >= 32 ? LPARAM(typed.wParam) : 0;
        SendMessageW(message.hwnd, WM_KEY_WITH_CHAR, message.wParam, character);
    } else if (message.message == WM_CHAR) {
        // A character without its key: it arrives as text, with no key of its own.
        const LPARAM character = message.wParam >= 32 ? LPARAM(message.wParam) : 0;
        SendMessageW(message.hwnd, WM_KEY_WITH_CHAR, 0, character);
    }
    return true;
}

// Runs until WM_END_LOOP, WM_QUIT or an error of GetMessageW. Loops can be nested, one for each
// modal run.
void run_message_loop()
{
    MSG message;
    for (;;) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) {
            // WM_QUIT has been consumed by this loop, so it is posted again with the same exit
            // code for the loop outside this one.
            PostQuitMessage(int(message.wParam));
            return;
        }
        if (got == -1 || !dispatch_message(message))
            return;
    }
}

SkinPair get_screen_size(int* dpi)
{
    ScreenInfo info;
    if (dpi)
        *dpi = info.dpi;
    return { info.width, info.height };
}

// Gives the area left for a form between the bars at the top and bottom of the screen. The input
// panel matters only if the caller asks for it and it is showing.
void get_work_area(bool with_input_panel, SkinPair& origin, SkinPair& size)
{
    ScreenInfo info;
    // The bar height follows the resolution: 26 pixels below 128 dpi, 35 from 128 to 191, and 52
    // from 192 up.
    const int32_t bar = info.dpi >= 192 ? 52 : info.dpi < 128 ? 26 : 35;
    origin = { 0, bar };
    if (with_input_panel) {
        SIPINFO sip {};
        sip.cbSize = sizeof sip;
        if (SHSipInfo(SPI_GETSIPINFO, 0, &sip, 0) && (sip.fdwFlags & SIPF_ON)) {
            // The visible desktop already ends above the panel, so only the top bar is taken off.
            size = { sip.rcVisibleDesktop.right, sip.rcVisibleDesktop.bottom - bar };
            return;
        }
    }
    // One bar is taken off at the top and one at the bottom. A 240 by 320 screen at 96 dpi gives
    // origin (0, 26) and size 240 by 268.
    size = { info.width, info.height - 2 * bar };
}
