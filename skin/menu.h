// Menus and soft keys: menu items and their collections, pop-up menus at a point of a form, the
// soft-key providers of a form and the handheld's menu bar that shows them.
#pragma once

#include "skin/control.h"
#include "win/shell.h"

#include <cstdint>
#include <string>
#include <vector>

class Form;
class MenuItem;

// The children of a menu item, in display order.
class VBCollection {
public:
    VBCollection();
    VBCollection(const VBCollection& other);
    VBCollection& operator=(const VBCollection& other);
    ~VBCollection();

    // The first child with the id; a missing one ends the process.
    MenuItem& operator[](const std::u16string& id);
    // The child at the position; a position outside ends the process.
    MenuItem& at(int32_t position);
    const MenuItem& at(int32_t position) const;
    void append(const MenuItem& item);
    // Defined where MenuItem is complete: some standard libraries need it for these.
    int32_t count() const;
    bool empty() const;
    void clear();
    std::vector<MenuItem>& items() { return m_items; }
    const std::vector<MenuItem>& items() const { return m_items; }

private:
    std::vector<MenuItem> m_items;
};

class MenuItem {
public:
    MenuItem(const std::u16string& id, const std::u16string& caption);

    MenuItem& set_owner(Control* owner)
    {
        this->owner = owner;
        return *this;
    }
    // The owner of this item and of every descendant that has none.
    void set_default_owner(Control* owner);
    // Shows the children as a pop-up menu at the point (form window client coordinates); the
    // chosen item's id, "" when the menu was dismissed.
    std::u16string popup(Form& form, SkinPair point, Control** chosen_owner = nullptr) const;

    VBCollection children;
    std::u16string id;
    Control* owner = nullptr;
    std::u16string caption;
    std::u16string shortcut;
    bool enabled = true;
    bool separator_after = false;
    bool checked = false;
    int32_t wince_bug_resource_id = -1;
};

// An object that supplies one menu-bar button.
class SoftKeyProvider {
public:
    virtual ~SoftKeyProvider() = default;
    virtual void describe(MenuItem& item) = 0;
    virtual bool is_popup() = 0;
    virtual std::u16string text() = 0;
    virtual int32_t priority() = 0;
};

// The providers of one form, sorted by priority (stable).
class SoftKeyProviders {
public:
    explicit SoftKeyProviders(Form& form)
        : m_form(form)
    {
    }
    void add(SoftKeyProvider* provider);
    void remove(SoftKeyProvider* provider);
    void refresh();
    const std::vector<SoftKeyProvider*>& providers() const { return m_providers; }

private:
    Form& m_form;
    std::vector<SoftKeyProvider*> m_providers;
};

// One menu-bar entry while it is visible; choosing it runs its name as a command.
class ControlMenuItem : public Control, public SoftKeyProvider {
public:
    ControlMenuItem(Form& form, const std::u16string& name, int32_t position, const std::u16string& caption,
        const std::u16string& command);
    ~ControlMenuItem() override;

    void describe(MenuItem& item) override;
    bool is_popup() override { return false; }
    std::u16string text() override;
    int32_t priority() override { return zorder(); }

    void on_visible_changed(bool visible) override;
    void on_enabled_changed(bool enabled) override;
    void reload() override;

    void set_separator(bool separator);
    void set_wince_bug_resource_id(int32_t id);
    void set_checked(bool checked) { m_checked = checked; }
    void set_caption(const std::u16string& caption);
    const std::u16string& caption() const { return m_caption; }

protected:
    Form& owner_form() const { return m_form; }

private:
    Form& m_form;
    std::u16string m_caption;
    std::u16string m_default_caption;
    std::u16string m_second_text;
    bool m_separator = false;
    bool m_checked = false;
    int32_t m_wince_bug_resource_id = -1;
    std::u16string m_command;
    bool m_listed = false;
};

// A menu-bar entry that opens a drop-down menu, whose children the form fills in on_menu_popup.
class ControlMenuPopup : public ControlMenuItem {
public:
    using ControlMenuItem::ControlMenuItem;
    bool is_popup() override { return true; }
};

// The form's main menu: while it exists, the form has a menu bar.
class ControlMenuMain : public Control {
public:
    ControlMenuMain(Form& form, const std::u16string& name, int32_t kind);
    ~ControlMenuMain() override;

private:
    Form& m_form;
    void* m_unused = nullptr;
};

// The menu bar of one form window.
class MenuManager {
public:
    virtual ~MenuManager() = default;
    virtual void on_command(Form& form, WPARAM wparam, LPARAM lparam) = 0;
    virtual void on_init_popup(Form& form, HMENU menu, LPARAM lparam) = 0;
    virtual void on_hotkey(Form& form, WPARAM wparam, LPARAM lparam) = 0;
    virtual void mark_dirty(Form& form) = 0;
    virtual void update(Form& form) = 0;
    virtual void set_visible(Form& form, bool visible) = 0;
};

// The handheld's menu bar (SHCreateMenuBar), one button per soft-key provider.
class MenuManagerImplPocket : public MenuManager {
public:
    explicit MenuManagerImplPocket(HWND window);
    ~MenuManagerImplPocket() override;

    void on_command(Form& form, WPARAM wparam, LPARAM lparam) override;
    void on_init_popup(Form& form, HMENU menu, LPARAM lparam) override;
    void on_hotkey(Form&, WPARAM, LPARAM) override { }
    void mark_dirty(Form&) override { m_dirty = true; }
    void update(Form& form) override;
    void set_visible(Form& form, bool visible) override;

    HWND bar() const { return m_info.hwndMB; }
    bool is_dirty() const { return m_dirty; }
    size_t command_count() const { return m_names.size(); }
    const std::u16string& command_name(size_t id) const { return m_names[id]; }

private:
    void build(Form& form);
    void reset_bar();
    void add_button(const MenuItem& item, bool drop_down, bool last);

    SHMENUBARINFO m_info {};
    std::vector<std::u16string> m_names;
    std::vector<Control*> m_owners;
    size_t m_bar_count = 0;
    int32_t m_first_image = -1;
    int32_t m_image_count = 0;
    bool m_soft_key_mode = false;
    bool m_dirty = false;
};

// Appends the children of an item to a native menu, registering each command's name (and owner).
void append_menu_items(
    const VBCollection& items, HMENU menu, std::vector<std::u16string>& names, std::vector<Control*>* owners);

// The menu-bar resource ids not in use (117 to 121 at start).
size_t free_menu_bar_ids();
