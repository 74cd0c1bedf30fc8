// Forms: construction over a native window, the form properties, placement, the modal run with
// the disabling of other forms, the form list, timers, and the pop-up form of drop-downs.
#include "skin/form.h"

#include "foundation/fatal_error.h"
#include "foundation/log.h"
#include "foundation/stopwatch.h"
#include "foundation/text.h"
#include "skin/form_impl.h"
#include "skin/skin.h"
#include "win/menu.h"
#include "win/shell.h"

#include <algorithm>

namespace {

// Runs forms over native windows. A form enters a process-wide list when constructed and leaves it
// at the start of its destruction, and code that may outlive a form asks this list before touching
// it. Properties come from the skin in load, which also places the window; a change of the skin
// arrives through the notifier and leads to reload. Modal runs nest: each remembers the modal form
// before it, disables other forms when it has a parent, and pumps messages until one ends the
// loop. The drop-down form holds the mouse capture instead.
std::vector<Form*>& form_list()
{
    // Allocated once and not deleted, so a form destroyed while the process shuts down still finds
    // the list.
    static auto* list = new std::vector<Form*>;
    return *list;
}

// The innermost modal form, or null; each do_modal keeps the former value in a local variable and
// puts it back.
Form* g_modal_form = nullptr;
// Shared by all forms. It starts at 1 because kill_timer takes 0 to mean that there is no timer.
uint32_t g_next_timer_id = 1;

// Compares pointers without following them, so it may be asked about a form that is already
// deleted.
bool in_form_list(Form* form)
{
    const auto& list = form_list();
    return std::find(list.begin(), list.end(), form) != list.end();
}

// The forms' side of a skin's notification: every form built on the skin reloads.
void reload_forms_of(Skin& skin)
{
    // Works on a copy, since a reload may change the list; the membership test comes before the
    // form is dereferenced.
    const std::vector<Form*> forms = form_list();
    for (Form* form : forms)
        if (in_form_list(form) && form->skin_pointer() == &skin)
            form->reload();
}

std::u16string log_seconds()
{
    std::u16string text;
    std::string narrow;
    append_double_to_string(narrow, seconds_since_start());
    narrow_to_wide(narrow.data(), narrow.size(), text);
    return text;
}

} // namespace

Form::Form(Form* parent, Skin& skin, const std::u16string& name, ControlEvents* receiver)
    : ControlContainer(this, &skin, name, receiver)
    , m_window(new FormImpl(parent, skin, name, false, true))
    , m_soft_keys(*this)
    , m_parent(parent)
{
    construct(parent, name);
}

// Takes over the window it is given: the destructor deletes it.
Form::Form(Form* parent, FormImpl* window, Skin& skin, const std::u16string& name, ControlEvents* receiver)
    : ControlContainer(this, &skin, name, receiver)
    , m_window(window)
    , m_soft_keys(*this)
    , m_parent(parent)
{
    construct(parent, name);
}

void Form::construct(Form*, const std::u16string&)
{
    set_skin_forms_notifier(reload_forms_of);
    // The window knows its form, and the form is in the list, before load starts to work on the
    // window.
    m_window->set_owner(this);
    form_list().push_back(this);
    load();
    create_children();
}

Form::~Form()
{
    auto& list = form_list();
    // Leaving the list comes first, so that in_form_list already answers false during the rest of
    // the destruction. do_modal relies on this when its form is deleted inside the loop.
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    if (g_modal_form == this)
        g_modal_form = nullptr;
    m_background = Picture();
    // The children go while m_window is still there, because a control may still call back into
    // the form, for example to stop a timer. Afterwards hwnd, invalidate and kill_timer cope with
    // the null pointer.
    delete_owned_children();
    m_window->set_owner(nullptr);
    delete m_window;
    m_window = nullptr;
}

const std::vector<Form*>& Form::forms()
{
    return form_list();
}

Form* Form::modal_form()
{
    return g_modal_form;
}

HWND Form::hwnd() const
{
    return m_window ? m_window->window() : nullptr;
}

// Properties and placement ----------------------------------------------------------------------

void Form::load()
{
    m_background = picture_property(u"Background", Picture());
    m_start = int_property(u"StartPosition", 0);
    // StartPosition serves both axes unless an axis has its own value. With StartPosition 1 and
    // StartPositionY 5 the form is centred across and sits at the bottom of the work area.
    m_start_x = int_property(u"StartPositionX", m_start);
    m_start_y = int_property(u"StartPositionY", m_start);
    place();
    m_window->reset_back_buffer();
    m_soft_keys.refresh();
}

void Form::reload()
{
    ControlContainer::reload();
    load();
    relayout();
    const std::u16string name = template_name();
    const std::u16string caption_key = name + u"_caption";
    std::u16string title;
    bool found = false;
    // A marker returned when the skin lacks the text, so that a caption that is present but empty
    // still counts as found. If neither key exists, the window keeps its title.
    const std::u16string missing = u"\x01";
    std::u16string text = skin().text_or(caption_key, missing);
    if (text != missing) {
        title = text;
        found = true;
    } else {
        text = skin().text_or(u"skin_ProgramName", missing);
        if (text != missing) {
            title = text;
            found = true;
        }
    }
    if (found)
        SetWindowTextW(hwnd(), title.c_str());
}

void Form::place()
{
    const SkinPair C = size();
    // Mode 6 on either axis leaves the whole window alone, as does a size of (0, 0), the value a
    // container starts with.
    if (m_start_x == 6 || m_start_y == 6 || (C.first == 0 && C.second == 0))
        return;
    const SkinPair P = preferred_size();
    const SkinPair W = window_position();
    const SkinPair S = point_property(u"Position", { 0, 0 });
    SkinPair O, A;
    get_work_area(true, O, A);
    // Without a parent the work area stands in for it, so mode 2 then gives the same result as
    // mode 1.
    SkinPair parent_position = O, parent_size = A;
    if (m_parent) {
        parent_position = m_parent->window_position();
        parent_size = m_parent->size();
    }
    auto axis = [&](int32_t mode, int32_t p, int32_t w, int32_t s, int32_t o, int32_t a, int32_t pp,
                    int32_t ps, int32_t c, int32_t& position, int32_t& extent) {
        // With a work area from 0 to 480 and a preferred extent of 200, mode 1 centres at 140,
        // mode 3 starts at 0 and stretches to 480, mode 4 starts at 0, and mode 5 starts at 280.
        // Mode 0 takes the position from the skin, and mode 2 centres on the parent.
        switch (mode) {
        case 0:
            extent = p;
            position = s;
            break;
        case 1:
            extent = p;
            position = o + (a - extent) / 2;
            break;
        case 2:
            extent = p;
            position = pp + (ps - extent) / 2;
            break;
        case 3:
            extent = std::max(p, a);
            position = o;
            break;
        case 4:
            extent = p;
            position = o;
            break;
        case 5:
            extent = p;
            position = o + a - extent;
            break;
        default:
            // Other modes keep the window where it is and let it grow to the preferred extent, but
            // not shrink.
            extent = std::max(c, p);
            position = w;
            break;
        }
    };
    int32_t x, y, w, h;
    axis(m_start_x, P.first, W.first, S.first, O.first, A.first, parent_position.first, parent_size.first,
        C.first, x, w);
    axis(m_start_y, P.second, W.second, S.second, O.second, A.second, parent_position.second,
        parent_size.second, C.second, y, h);
    MoveWindow(hwnd(), x, y, w, h, TRUE);
}

// Window ----------------------------------------------------------------------------------------

bool Form::is_window_visible() const
{
    return IsWindowVisible(hwnd()) != FALSE;
}

SkinPair Form::window_position() const
{
    RECT r {};
    GetWindowRect(hwnd(), &r);
    return { r.left, r.top };
}

void Form::bring_to_front()
{
    ::bring_to_front(hwnd());
}

void Form::on_command_line(const std::u16string& text)
{
    // A dialog hands a command line over to the form that owns it, so that it reaches the
    // program's main form while the dialog is open.
    if (m_parent) {
        m_parent->on_command_line(text);
        return;
    }
    ::bring_to_front(hwnd());
}

void Form::show(bool visible)
{
    if (is_window_visible() == visible)
        return;
    ShowWindow(hwnd(), visible ? SW_SHOW : SW_HIDE);
    invalidate({ 0, 0 }, size());
    m_window->menu_manager().set_visible(*this, visible);
}

void Form::invalidate(SkinPair position, SkinPair size)
{
    if (m_window)
        m_window->invalidate(position, size);
}

uint32_t Form::set_timer(double seconds)
{
    const uint32_t id = g_next_timer_id++;
    // The time is cut to whole milliseconds: 0.25 seconds become 250. Without a callback the timer
    // arrives as WM_TIMER, again and again until kill_timer.
    SetTimer(hwnd(), id, UINT(seconds * 1000.0), nullptr);
    return id;
}

void Form::kill_timer(uint32_t id)
{
    if (id != 0 && m_window)
        KillTimer(hwnd(), id);
}

void Form::message_box(const std::u16string& caption, const std::u16string& text)
{
    MessageBoxW(hwnd(), text.c_str(), caption.c_str(), MB_OK);
}

void Form::set_sip(bool show)
{
    SHSipPreference(hwnd(), show ? SIP_UP : SIP_DOWN);
}

void Form::register_menu_main(Control* control)
{
    // A form has one main menu at a time: the old one must be unregistered before the next is
    // registered.
    if (m_main_menu)
        fatal_error(u"Form::register_menu_main", u"Menu main is already exists");
    m_main_menu = control;
    m_soft_keys.refresh();
}

void Form::unregister_menu_main(Control* control)
{
    if (control != m_main_menu)
        fatal_error(u"Form::unregister_menu_main", u"Menus do not match");
    m_main_menu = nullptr;
    m_soft_keys.refresh();
}

void Form::refresh_menu_bar()
{
    if (!m_main_menu)
        return;
    m_window->menu_manager().mark_dirty(*this);
    m_main_menu->invalidate();
}

void Form::close()
{
    if (m_window->is_popup()) {
        // A pop-up gets no WM_CLOSE. FormCombo took the mouse capture, and giving it up sends the
        // window WM_CAPTURECHANGED.
        ReleaseCapture();
        return;
    }
    get_log() << u"Form WM_CLOSE sent\n";
    // Sent, not posted, so the window has handled it before this returns.
    SendMessageW(hwnd(), WM_CLOSE, 0, 0);
}

void Form::on_picture_failed_to_load(Picture& picture)
{
    // The message appears once, at the form without a parent. On the way up to it, each modal form
    // closes itself before passing the picture on.
    if (!m_parent) {
        std::u16string text;
        if (Bitmap* bitmap = picture.bitmap()) {
            text = u"full_path=" + bitmap->name() + u"\nscale=";
            append_int(text, bitmap->scale());
        }
        message_box(skin().text_or(u"on_picture_failed_to_load", u"Out of memory"), text);
    }
    if (m_modal)
        close();
    if (m_parent)
        m_parent->on_picture_failed_to_load(picture);
}

// The modal run -------------------------------------------------------------------------------

void Form::do_modal()
{
    Form* previous = g_modal_form;
    g_modal_form = this;
    m_modal = true;
    get_log() << log_seconds() << u" Form::do_modal: 1\n";
    get_log() << log_seconds() << u" Form::do_modal: 2\n";
    set_has_focus(true);
    get_log() << log_seconds() << u" Form::do_modal: 3\n";
    {
        std::vector<Form*> disabled;
        if (m_parent) {
            const std::vector<Form*> forms = form_list();
            for (Form* other : forms) {
                // Windows that are already disabled are left out, so a nested run gives back just
                // what it took. If a main form opens dialog B and B opens C, then C disables B
                // alone; when C ends, B works again while the main form stays disabled until B
                // ends.
                if (other == this || other->m_window->is_popup() || !IsWindowEnabled(other->hwnd()))
                    continue;
                EnableWindow(other->hwnd(), FALSE);
                disabled.push_back(other);
            }
        }
        if (m_main_menu)
            m_window->menu_manager().update(*this);
        MSG message;
        for (;;) {
            const BOOL got = GetMessageW(&message, nullptr, 0, 0);
            if (got == 0) {
                // Every enclosing loop ends too.
                PostQuitMessage(int(message.wParam));
                break;
            }
            if (got == -1)
                break;
            // A false answer marks the message that ends this loop.
            if (!dispatch_message(message))
                break;
        }
        // Forms are enabled before the parent is brought forward, because Windows does not
        // activate a disabled window. Those deleted in the meantime are skipped.
        for (Form* other : disabled)
            if (in_form_list(other))
                EnableWindow(other->hwnd(), TRUE);
        if (in_form_list(this) && m_parent && in_form_list(m_parent) && m_parent->is_window_visible())
            ::bring_to_front(m_parent->hwnd());
    }
    // The form may have been deleted while the loop ran. From here on no member may be touched
    // then, so only the global is restored.
    if (!in_form_list(this)) {
        g_modal_form = previous;
        return;
    }
    set_has_focus(false);
    m_modal = false;
    g_modal_form = previous;
    if (g_modal_form)
        g_modal_form->refresh_menu_bar();
}

void Form::pump_messages()
{
    MSG message;
    // Handles what is already queued and does not wait for more. WM_QUIT is put back for the loop
    // outside.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            PostQuitMessage(int(message.wParam));
            return;
        }
        if (!dispatch_message(message)) {
            // The loop-ending message belongs to a modal loop further out: it gets it again.
            PostMessageW(message.hwnd, WM_END_LOOP, message.wParam, message.lParam);
            return;
        }
    }
}

// The pop-up form -------------------------------------------------------------------------------

namespace {

FormImpl* make_combo_window(Form& owner, SkinPair point, SkinPair size)
{
    POINT screen { point.first, point.second };
    ClientToScreen(owner.hwnd(), &screen);
    HWND window = CreateWindowExW(WS_EX_TOOLWINDOW, u"STATIC", u"", WS_CHILD, screen.x, screen.y, size.first,
        size.second, owner.hwnd(), nullptr, nullptr, nullptr);
    return new FormImpl(window, true);
}

} // namespace

FormCombo::FormCombo(Form& owner, Skin& skin, const std::u16string& name, ControlEvents* receiver,
    SkinPair point, SkinPair size)
    : Form(&owner, make_combo_window(owner, point, size), skin, name, receiver)
{
    get_log() << u"FormCombo::FormCombo 1\n";
    layout({ 0, 0 }, size);
    get_log() << u"FormCombo::FormCombo 2\n";
    POINT screen { point.first, point.second };
    ClientToScreen(owner.hwnd(), &screen);
    SetFocus(hwnd());
    // Detached from the owner, the window can reach beyond the owner's client area, and its
    // coordinates become screen coordinates. This is why the move follows and uses the converted
    // point.
    SetParent(hwnd(), nullptr);
    MoveWindow(hwnd(), screen.x, screen.y, size.first, size.second, FALSE);
    // With the capture, clicks outside the pop-up reach it too, and close has something to
    // release.
    SetCapture(hwnd());
    ShowWindow(hwnd(), SW_SHOWNORMAL);
    get_log() << u"FormCombo::FormCombo 3\n";
}

bool FormCombo::can_close()
{
    get_log() << u"FormCombo::can_close 1\n";
    return true;
}

// Others ----------------------------------------------------------------------------------------

ModalDisabler::ModalDisabler(Form* form)
{
    const std::vector<Form*> forms = form_list();
    for (Form* other : forms) {
        // Follows the same rule as do_modal, for the lifetime of this object. With a null form no
        // form is spared except pop-ups and those already disabled.
        if (other == form || other->window().is_popup() || !IsWindowEnabled(other->hwnd()))
            continue;
        EnableWindow(other->hwnd(), FALSE);
        m_disabled.push_back(other);
    }
}

ModalDisabler::~ModalDisabler()
{
    for (Form* other : m_disabled)
        if (in_form_list(other))
            EnableWindow(other->hwnd(), TRUE);
}

bool is_modifier_down(int32_t modifier)
{
    int key;
    switch (modifier) {
    case 1:
        key = VK_SHIFT;
        break;
    case 2:
        key = VK_CONTROL;
        break;
    case 3:
        key = VK_MENU;
        break;
    default:
        return false;
    }
    // The high bit means that the key is down. GetKeyState answers for the moment of the last
    // message taken from the queue, not for the present.
    return (GetKeyState(key) & 0x8000) != 0;
}
