// Menus and soft keys: menu items, pop-up menus, soft-key providers and the menu bar of a form.
#include "skin/menu.h"

#include "foundation/application.h"
#include "foundation/fatal_error.h"
#include "foundation/log.h"
#include "skin/form.h"
#include "skin/form_impl.h"
#include "skin/skin.h"
#include "win/commctrl.h"
#include "win/gdi.h"
#include "win/menu.h"

#include <algorithm>

namespace {

// Builds a form's menu bar from its soft-key providers and routes chosen commands back to
// controls. Providers sit in a sorted list; a change there or in an item marks the bar dirty, and
// update() later rebuilds it. A command id is an index into two parallel arrays, names and owners:
// the buttons come first, then the entries of the drop-down opened last. Opening a drop-down
// refills that tail, and on_command() looks the id up. A bar borrows its toolbar id from a shared
// pool, and its destructor returns it.
std::vector<UINT>& bar_id_pool()
{
    // Allocated once and not deleted, so a bar destroyed during static destruction can still
    // return its id.
    static auto* pool = new std::vector<UINT> { 117, 118, 119, 120, 121 };
    return *pool;
}

// Bar commands are numbered from here: the first button gets 100, the second 101. on_command() and
// on_init_popup() turn lower ids away.
constexpr size_t g_reserved_commands = 100;

// Takes out the mnemonic marker, so "&File" becomes "File" on the bar.
std::u16string without_ampersands(const std::u16string& text)
{
    std::u16string result;
    for (char16_t unit : text)
        if (unit != u'&')
            result.push_back(unit);
    return result;
}

} // namespace

size_t free_menu_bar_ids()
{
    return bar_id_pool().size();
}

// VBCollection and MenuItem -----------------------------------------------------------------------

VBCollection::VBCollection() = default;
// Copies the whole tree below, since each child holds its own collection. The owner pointers in
// the copies still name the same controls.
VBCollection::VBCollection(const VBCollection& other) = default;
VBCollection& VBCollection::operator=(const VBCollection& other) = default;

int32_t VBCollection::count() const
{
    return int32_t(m_items.size());
}

bool VBCollection::empty() const
{
    return m_items.empty();
}

void VBCollection::clear()
{
    m_items.clear();
}
VBCollection::~VBCollection() = default;

MenuItem& VBCollection::operator[](const std::u16string& id)
{
    for (MenuItem& item : m_items)
        if (item.id == id)
            return item;
    fatal_error(u"VBCollection::operator[]", u"id is not found");
}

MenuItem& VBCollection::at(int32_t position)
{
    if (position < 0 || position >= count())
        fatal_error(u"VBCollection::operator[]", u"pos is invalid");
    return m_items[size_t(position)];
}

const MenuItem& VBCollection::at(int32_t position) const
{
    if (position < 0 || position >= count())
        fatal_error(u"VBCollection::operator[]", u"pos is invalid");
    return m_items[size_t(position)];
}

// Stores a copy. Growth can move the stored items, so references got earlier from at() or
// operator[] must not be kept across this call.
void VBCollection::append(const MenuItem& item)
{
    m_items.push_back(item);
}

MenuItem::MenuItem(const std::u16string& id_, const std::u16string& caption_)
    : id(id_)
    , caption(caption_)
{
}

// Goes on below items that already have an owner. A child without one gets the default passed in,
// not its parent's owner.
void MenuItem::set_default_owner(Control* default_owner)
{
    if (!owner)
        owner = default_owner;
    for (MenuItem& child : children.items())
        child.set_default_owner(default_owner);
}

// Walks the tree depth first. A leaf's command id is the size of names at that moment, so names
// and owners must have equal length on entry; they then grow together. With 103 names on entry,
// the first leaf gets id 103.
void append_menu_items(
    const VBCollection& items, HMENU menu, std::vector<std::u16string>& names, std::vector<Control*>* owners)
{
    const auto& list = items.items();
    for (size_t i = 0; i < list.size(); ++i) {
        const MenuItem& child = list[i];
        UINT flags = 0;
        if (child.checked)
            flags |= MF_CHECKED;
        if (!child.enabled)
            flags |= MF_GRAYED;
        std::u16string text = child.caption;
        if (!child.shortcut.empty())
            text += u"\t" + child.shortcut;
        if (child.children.empty()) {
            AppendMenuW(menu, MF_STRING | flags, UINT_PTR(names.size()), text.c_str());
            names.push_back(child.id);
            if (owners)
                owners->push_back(child.owner);
        } else {
            // The submenu takes no command id. Once attached it belongs to the parent menu and is
            // destroyed with it.
            HMENU sub = CreatePopupMenu();
            append_menu_items(child.children, sub, names, owners);
            AppendMenuW(menu, MF_POPUP | flags, reinterpret_cast<UINT_PTR>(sub), text.c_str());
        }
        if (child.separator_after && i + 1 < list.size())
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    }
}

std::u16string MenuItem::popup(Form& form, SkinPair point, Control** chosen_owner) const
{
    // Slot 0 stands for no choice, because TrackPopupMenuEx returns 0 when the menu is dismissed.
    // Real items therefore start at id 1.
    std::vector<std::u16string> names { std::u16string() };
    std::vector<Control*> owners { nullptr };
    HMENU menu = CreatePopupMenu();
    append_menu_items(children, menu, names, &owners);
    POINT screen { point.first, point.second };
    ClientToScreen(form.hwnd(), &screen);
    const int chosen = TrackPopupMenuEx(
        menu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RETURNCMD, screen.x, screen.y, form.hwnd(), nullptr);
    DestroyMenu(menu);
    // A result out of range becomes index 0, which gives an empty name and a null owner.
    const size_t index = chosen > 0 && size_t(chosen) < names.size() ? size_t(chosen) : 0;
    if (chosen_owner)
        *chosen_owner = owners[index];
    return names[index];
}

// Soft-key providers ----------------------------------------------------------------------------

void SoftKeyProviders::add(SoftKeyProvider* provider)
{
    // Nothing checks for duplicates here; ControlMenuItem keeps m_listed to avoid a second entry.
    m_providers.push_back(provider);
    // Equal priorities keep the order in which they were added. The list is sorted only here, so a
    // priority that changes later counts from the next add().
    std::stable_sort(m_providers.begin(), m_providers.end(),
        [](SoftKeyProvider* a, SoftKeyProvider* b) { return a->priority() < b->priority(); });
    refresh();
}

void SoftKeyProviders::remove(SoftKeyProvider* provider)
{
    // The list holds plain pointers, so a provider must be taken out before it is destroyed.
    m_providers.erase(std::remove(m_providers.begin(), m_providers.end(), provider), m_providers.end());
    refresh();
}

void SoftKeyProviders::refresh()
{
    // Without a main menu nothing is marked. Several changes before the next update() cost a
    // single rebuild.
    if (Control* main_menu = m_form.main_menu()) {
        m_form.window().menu_manager().mark_dirty(m_form);
        main_menu->invalidate();
    }
}

// ControlMenuItem and ControlMenuMain -------------------------------------------------------------

ControlMenuItem::ControlMenuItem(Form& form, const std::u16string& name, int32_t position,
    const std::u16string& caption, const std::u16string& command)
    : Control(&form, name, KIND_NONE)
    , m_form(form)
    , m_caption(caption)
    , m_default_caption(caption)
    , m_command(command)
{
    // Must come before add() below, which sorts by priority(), and priority() returns the z-order.
    set_zorder(position);
    set_wants_focus(false);
    if (!m_caption.empty())
        m_caption = skin().text_or(name, caption);
    m_form.soft_keys().add(this);
    m_listed = true;
}

ControlMenuItem::~ControlMenuItem()
{
    m_form.soft_keys().remove(this);
}

void ControlMenuItem::describe(MenuItem& item)
{
    // Replaces the whole record, children included, so a drop-down's children are gathered afresh
    // at each opening.
    item = MenuItem(name(), m_caption);
    item.enabled = is_enabled();
    item.separator_after = m_separator;
    item.checked = m_checked;
    item.wince_bug_resource_id = m_wince_bug_resource_id;
    // Sends the command to this control and lets on_init_popup() ask it for the children of its
    // menu.
    item.owner = this;
}

std::u16string ControlMenuItem::text()
{
    return m_command.empty() ? name() : m_command;
}

void ControlMenuItem::on_visible_changed(bool visible)
{
    // m_listed makes a repeated notice of the same state do nothing, so the item is not listed
    // twice.
    if (visible && !m_listed) {
        m_listed = true;
        m_form.soft_keys().add(this);
    } else if (!visible && m_listed) {
        m_listed = false;
        m_form.soft_keys().remove(this);
    }
}

// A disabled item stays on the bar; the rebuild gives its button a state without TBSTATE_ENABLED.
void ControlMenuItem::on_enabled_changed(bool)
{
    m_form.soft_keys().refresh();
}

void ControlMenuItem::reload()
{
    Control::reload();
    // Starts again from the constructor's caption, so it replaces a text given by set_caption().
    // An item built without a caption keeps its present text.
    if (!m_default_caption.empty())
        m_caption = skin().text_or(name(), m_default_caption);
    m_form.soft_keys().refresh();
}

void ControlMenuItem::set_separator(bool separator)
{
    if (separator == m_separator)
        return;
    m_separator = separator;
    m_form.soft_keys().refresh();
}

void ControlMenuItem::set_wince_bug_resource_id(int32_t id)
{
    if (id == m_wince_bug_resource_id)
        return;
    m_wince_bug_resource_id = id;
    m_form.soft_keys().refresh();
}

void ControlMenuItem::set_caption(const std::u16string& caption)
{
    m_caption = caption;
    m_form.soft_keys().refresh();
}

ControlMenuMain::ControlMenuMain(Form& form, const std::u16string& name, int32_t kind)
    : Control(&form, name, kind)
    , m_form(form)
{
    set_wants_focus(false);
    m_form.register_menu_main(this);
}

ControlMenuMain::~ControlMenuMain()
{
    m_form.unregister_menu_main(this);
}

// The menu bar ------------------------------------------------------------------------------------

MenuManagerImplPocket::MenuManagerImplPocket(HWND window)
{
    m_info.cbSize = sizeof m_info;
    m_info.hwndParent = window;
    m_info.dwFlags = 0;
    Application* application = Application::instance();
    m_info.hInstRes = application ? application->instance_handle() : nullptr;
}

MenuManagerImplPocket::~MenuManagerImplPocket()
{
    // Without a bar no id is held, so nothing goes back to the pool.
    if (m_info.hwndMB) {
        CommandBar_Destroy(m_info.hwndMB);
        m_info.hwndMB = nullptr;
        bar_id_pool().push_back(m_info.nToolBarId);
        get_log() << u"~MenuManagerImplPocket() returning id" << int(m_info.nToolBarId) << u"\n";
    }
}

void MenuManagerImplPocket::build(Form&)
{
    // Does nothing for an existing bar or a hidden window. update() has already cleared the dirty
    // flag by then, so a later attempt needs a new mark, which set_visible(true) gives.
    if (m_info.hwndMB || !IsWindowVisible(m_info.hwndParent))
        return;
    auto& pool = bar_id_pool();
    if (pool.empty())
        fatal_error(u"ControlMenuMainImpl", u"Add more tolbar ids to the resource file! :)");
    // Ids are taken from the back, 121 first. The pool starts with five, so a sixth bar at the
    // same time ends the process.
    const UINT id = pool.back();
    pool.pop_back();
    m_info.nToolBarId = id;
    get_log() << u"MenuManagerImplPocket::build() creating " << int(id) << u"\n";
    if (!SHCreateMenuBar(&m_info)) {
        get_log() << u"ERROR: SHCreateMenuBar failed\n";
        m_info.hwndMB = nullptr;
        pool.push_back(id); // no bar holds it
        return;
    }
    get_log() << u"MenuManagerImplPocket::build() loading bitmaps\n";
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    int picture = 16;
    int bitmap_id = 115;
    HBITMAP bitmap = nullptr;
    // At 192 dpi the strip of 32-pixel pictures is tried first. If it does not load, the id and
    // size set above still fit the 16-pixel strip.
    if (dpi == 192) {
        bitmap = LoadBitmapW(m_info.hInstRes, MAKEINTRESOURCEW(125));
        if (bitmap) {
            picture = 32;
            bitmap_id = 125;
        }
    }
    if (!bitmap)
        bitmap = LoadBitmapW(m_info.hInstRes, MAKEINTRESOURCEW(115));
    if (!bitmap)
        get_log() << u"ERROR: LoadBitmap failed\n";
    BITMAP info {};
    if (bitmap && GetObjectW(bitmap, sizeof info, &info) == sizeof info) {
        // The bitmap loaded here only measures the strip, as the bar is given the resource id: a
        // width of 160 at 16 pixels each makes 10 pictures.
        m_image_count = info.bmWidth / picture;
        m_first_image = CommandBar_AddBitmap(
            m_info.hwndMB, m_info.hInstRes, bitmap_id, m_image_count, picture, picture);
    } else {
        get_log() << u"ERROR: Toolbar image failed to load\n";
    }
    if (bitmap)
        DeleteObject(bitmap);
    reset_bar();
}

void MenuManagerImplPocket::reset_bar()
{
    const LRESULT count = SendMessageW(m_info.hwndMB, TB_BUTTONCOUNT, 0, 0);
    // Deleting the first button moves the others down, so index 0 is right each time.
    for (LRESULT i = 0; i < count; ++i)
        SendMessageW(m_info.hwndMB, TB_DELETEBUTTON, 0, 0);
    m_names.assign(g_reserved_commands, std::u16string());
    m_owners.assign(g_reserved_commands, nullptr);
    m_bar_count = g_reserved_commands;
}

void MenuManagerImplPocket::update(Form& form)
{
    if (!m_dirty)
        return;
    // Cleared before the providers are asked, so a mark set while they describe themselves
    // survives for the next update().
    m_dirty = false;
    build(form);
    if (!m_info.hwndMB)
        return;
    reset_bar();
    // A copy, so the loop's indexes stay valid if the form's list changes meanwhile.
    const std::vector<SoftKeyProvider*> providers = form.soft_keys().providers();
    for (size_t i = 0; i < providers.size(); ++i) {
        MenuItem item(u"", u"");
        providers[i]->describe(item);
        add_button(item, providers[i]->is_popup(), i + 1 == providers.size());
    }
    // Ids below this count belong to buttons: three providers take 100 to 102, the count is 103,
    // and drop-down entries are numbered from 103.
    m_bar_count = m_names.size();
}

void MenuManagerImplPocket::add_button(const MenuItem& item, bool drop_down, bool last)
{
    get_log() << u"wince_bug_resource_id=" << item.wince_bug_resource_id << u" text=" << item.caption
              << u" id=" << item.id << u"\n";
    int image = I_IMAGENONE;
    if (item.wince_bug_resource_id >= 0 && m_image_count > 0 && m_first_image >= 0) {
        if (item.wince_bug_resource_id < m_image_count) {
            image = m_first_image + item.wince_bug_resource_id;
            get_log() << u"Using bitmap with wince_bug_resource_id=" << item.wince_bug_resource_id << u"\n";
        } else {
            get_log() << u"ERROR: invalid toolbar image requested. wince_bug_resource_id="
                      << item.wince_bug_resource_id << u"\n";
        }
    }
    TBBUTTON button {};
    button.iBitmap = image;
    // Read before the two push_back calls, so that it is the index of the entries they add.
    button.idCommand = int(m_names.size());
    m_names.push_back(item.id);
    m_owners.push_back(item.owner);
    const std::u16string text = without_ampersands(item.caption);
    button.fsState = item.enabled ? TBSTATE_ENABLED : 0;
    if (drop_down) {
        button.fsStyle = TBSTYLE_DROPDOWN | TBSTYLE_NO_DROPDOWN_ARROW | (text.empty() ? 0 : TBSTYLE_AUTOSIZE);
        // The menu starts empty; on_init_popup() fills it when it opens.
        button.dwData = reinterpret_cast<DWORD_PTR>(CreatePopupMenu());
    } else {
        button.fsStyle = text.empty() ? 0 : TBSTYLE_AUTOSIZE;
    }
    // Points into text, which must live until TB_INSERTBUTTON has been sent.
    button.iString = text.empty() ? 0 : reinterpret_cast<INT_PTR>(text.c_str());
    const LRESULT position = SendMessageW(m_info.hwndMB, TB_BUTTONCOUNT, 0, 0);
    SendMessageW(m_info.hwndMB, TB_INSERTBUTTON, WPARAM(position), reinterpret_cast<LPARAM>(&button));
    // A separator takes a toolbar position but no command id, so a button's id minus 100 stays its
    // provider's index.
    if (item.separator_after && !last) {
        TBBUTTON separator {};
        separator.iBitmap = I_IMAGENONE;
        separator.fsStyle = TBSTYLE_SEP;
        SendMessageW(
            m_info.hwndMB, TB_INSERTBUTTON, WPARAM(position + 1), reinterpret_cast<LPARAM>(&separator));
    }
}

void MenuManagerImplPocket::on_init_popup(Form& form, HMENU menu, LPARAM lparam)
{
    const size_t id = LOWORD(lparam);
    if (id < g_reserved_commands || id >= m_bar_count)
        return;
    // Drops the entries of the drop-down opened before, whose ids are then used again.
    m_names.resize(m_bar_count);
    m_owners.resize(m_bar_count);
    while (GetMenuItemCount(menu) > 0)
        DeleteMenu(menu, 0, MF_BYPOSITION);
    const std::vector<SoftKeyProvider*> providers = form.soft_keys().providers();
    if (id - g_reserved_commands >= providers.size())
        return;
    MenuItem item(u"", u"");
    providers[id - g_reserved_commands]->describe(item);
    // Providers that share the opened one's id add to the same menu. Owners are settled after each
    // call, before the next provider adds children, so a child without an owner goes to the one
    // that supplied it.
    for (SoftKeyProvider* provider : providers) {
        MenuItem description(u"", u"");
        provider->describe(description);
        if (description.id != item.id || !description.owner)
            continue;
        description.owner->on_menu_popup(item);
        item.set_default_owner(description.owner);
    }
    append_menu_items(item.children, menu, m_names, &m_owners);
}

void MenuManagerImplPocket::on_command(Form& form, WPARAM wparam, LPARAM)
{
    const size_t id = LOWORD(wparam);
    if (id < g_reserved_commands || id >= m_names.size())
        return;
    // Copied, because the command may cause a rebuild that replaces the strings in m_names.
    const std::u16string name = m_names[id];
    if (Control* owner = m_owners[id])
        owner->execute_command(name);
    else
        form.execute_command(name);
}

void MenuManagerImplPocket::set_visible(Form& form, bool visible)
{
    get_log() << u"MenuManagerImplPocket::set_visible=" << visible << u"\n";
    if (visible)
        mark_dirty(form);
    // Hiding keeps the bar and its toolbar id; both are given up in the destructor.
    if (m_info.hwndMB)
        ShowWindow(m_info.hwndMB, visible ? SW_SHOW : SW_HIDE);
}
