// The container of one skin form template's controls: creation of skin-only controls, z-order,
// painting, anchor layout, mouse, key, text and timer routing, focus, hover and capture.
#pragma once

#include "skin/control.h"
#include "skin/control_events.h"

#include <string>
#include <vector>

// Declares the base that stands between a window and the controls of a template. Input and paint
// calls come in through the virtual methods; what the controls report comes back through the
// ControlEvents overrides and goes on to the receiver. Separate pointers single out the focused,
// hovered and captured child of the list. A form derives from it, passes itself as the form, and
// calls create_children after reading its own properties. Skin-only controls come from a maker
// installed from outside.
class Form;
class Skin;

class ControlContainer : public ControlEvents {
public:
    ControlContainer(Form* form, Skin* skin, const std::u16string& template_name, ControlEvents* receiver);
    ~ControlContainer() override;
    // Copying is ruled out because the object holds raw pointers to controls, some of which it has
    // to delete; two copies would delete the same ones.
    ControlContainer(const ControlContainer&) = delete;
    ControlContainer& operator=(const ControlContainer&) = delete;

    // Events go to the receiver, when there is one.
    void on_click(Control* sender, const ClickEvent& click) override;
    void on_cell_down(Control* sender, const GridCellEvent& cell) override;
    void on_cell_up(Control* sender, const GridCellEvent& cell) override;
    void on_edit_end(Control* sender, const GridEditEnd& end) override;
    void on_reserved(intptr_t a, intptr_t b) override;
    void on_scroll(Control* sender) override;
    bool execute_command(const std::u16string& name) override;
    void on_slider(Control* sender, double value) override;
    void on_slider_release(Control* sender) override;
    void on_text_changed(Control* sender) override;
    void on_header_down(Control* sender, const GridHeaderEvent& header) override;
    void on_header_up(Control* sender, const GridHeaderEvent& header) override;
    void on_selection_changed(Control* sender) override;
    void on_highlight_changed(Control* sender) override;
    void on_focus_changed() override;
    void on_menu_popup(MenuItem& item) override;
    void on_dropdown_closed(Control* sender) override;

    virtual void set_focused_child(Control* control);
    virtual bool is_focused_child(const Control* control) const;
    virtual void set_has_focus(bool focus);
    virtual void paint(Canvas& canvas, SkinPair clip_position, SkinPair clip_size);
    virtual void layout(SkinPair position, SkinPair size);
    virtual void reload();
    virtual void on_mouse_move(SkinPair point);
    virtual void on_mouse_leave();
    // The three pairs of button methods share press and release and differ in the index alone: 0
    // for the button, 1 for the second button, 2 for a hold. A new kind of press needs an index of
    // its own and a longer m_button_down.
    virtual void on_button_down(SkinPair point, int32_t flag) { press(0, point, flag); }
    virtual void on_button_up(SkinPair point, int32_t flag) { release(0, point, flag); }
    virtual void on_hold_down(SkinPair point, int32_t flag) { press(2, point, flag); }
    virtual void on_hold_up(SkinPair point, int32_t flag) { release(2, point, flag); }
    virtual void on_second_button_down(SkinPair point, int32_t flag) { press(1, point, flag); }
    virtual void on_second_button_up(SkinPair point, int32_t flag) { release(1, point, flag); }
    virtual int32_t on_point_event(SkinPair point, int32_t value);
    virtual bool on_text(const std::u16string& text);
    virtual bool on_key_down(int32_t key);
    virtual bool on_key_up(int32_t key);
    virtual void on_timer(uint32_t id);

    void add_child(Control* control);
    void remove_child(Control* control);
    void create_children();
    bool move_focus(bool forward);
    bool set_hovered(Control* control);
    void set_visible(bool visible);
    void set_enabled(bool enabled);
    // Stores the rectangle and moves nothing; relayout has to follow. For example, set_rect({ 0, 0
    // }, { 240, 320 }) and then relayout calls layout with these values.
    void set_rect(SkinPair position, SkinPair size)
    {
        m_position = position;
        m_size = size;
    }
    void relayout() { layout(m_position, m_size); }
    // Changes just the stored name and leaves the present children alone. Form::reload builds its
    // caption key from this name.
    void set_name(const std::u16string& template_name) { m_template_name = template_name; }
    // Re-sorts the children by z-order (stable).
    void sort_children();

    SkinPair size() const { return m_size; }
    SkinPair position() const { return m_position; }
    SkinPair design_size() const { return m_design_size; }
    SkinPair preferred_size();
    bool hit_test(SkinPair point);
    bool wants_gesture_at(SkinPair point);

    // The fallback lets callers chain defaults: Form reads StartPosition first and passes the
    // result as the fallback for StartPositionX and StartPositionY.
    int32_t int_property(const std::u16string& name, int32_t fallback);
    SkinPair point_property(const std::u16string& name, SkinPair fallback);
    Picture picture_property(const std::u16string& name, const Picture& fallback);

    Form* form() const { return m_form; }
    // Dereferences without a check, so the container must be given a skin; Form passes the address
    // of a reference.
    Skin& skin() const { return *m_skin; }
    Skin* skin_pointer() const { return m_skin; }
    const std::u16string& template_name() const { return m_template_name; }
    bool is_visible() const { return m_visible; }
    bool is_enabled() const { return m_enabled; }
    bool has_focus() const { return m_has_focus; }
    Control* focused_child() const { return m_focused; }
    Control* hovered_child() const { return m_hovered; }
    Control* captured_child() const { return m_captured; }
    // This is the live list, not a copy. A loop over it must not add, remove or sort children,
    // because that upsets its iterators.
    const std::vector<Control*>& children() const { return m_children; }
    ControlEvents* receiver() const { return m_receiver; }
    void set_receiver(ControlEvents* receiver) { m_receiver = receiver; }
    SkinPair last_mouse_point() const { return m_last_mouse; }

protected:
    void press(int index, SkinPair point, int32_t flag);
    void release(int index, SkinPair point, int32_t flag);
    // Form's destructor calls this itself while its native window still exists. The destructor of
    // this base runs later, when that window is already deleted.
    void delete_owned_children();

private:
    Control* child_at(SkinPair point) const;
    void place_child(Control* child);

    SkinPair m_size { 0, 0 };
    Skin* m_skin;
    std::u16string m_template_name;
    SkinPair m_design_size { 0, 0 };
    SkinPair m_position { 0, 0 };
    SkinPair m_last_mouse { 0, 0 };
    bool m_visible = true;
    bool m_enabled = true;
    ControlEvents* m_receiver;
    Form* m_form;
    std::vector<Control*> m_children;
    std::vector<Control*> m_owned;
    Control* m_focused = nullptr;
    bool m_has_focus = false;
    Control* m_hovered = nullptr;
    Control* m_captured = nullptr;
    // One flag for each index passed to press and release, 0 to 2.
    bool m_button_down[3] = { false, false, false };
};

// The coordinate of a child on one axis by its anchor.
int32_t anchored_coordinate(
    int32_t mode, int32_t origin, int32_t actual, int32_t design, int32_t position, int32_t size);

// The maker of the controls that exist only in the skin ("Auto.Button", "Auto.Frame",
// "Auto.Picture", "Auto.Panel"). The controls library installs it (register_plain_controls);
// until then no skin-only control is made.
using AutoControlMaker = Control* (*)(const std::u16string& type_name, ControlContainer& container,
    const std::u16string& name, int32_t kind);
// The maker is a plain function pointer without state of its own, so each call hands it the
// container, the name and the kind.
void set_auto_control_maker(AutoControlMaker maker);
// A new control of the type, or null for a type that the maker does not know (or without one).
Control* make_auto_control(
    const std::u16string& type_name, ControlContainer& container, const std::u16string& name, int32_t kind);
