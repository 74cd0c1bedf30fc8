// The base of every control of a form: skin properties, geometry, visibility, enabling, focus,
// timers, invalidation, hit testing and the skin cursor.
#pragma once

#include "skin/canvas.h"
#include "skin/control_events.h"
#include "skin/font.h"
#include "skin/picture.h"
#include "skin/skin_file.h"
#include "win/user.h"

#include <cstdint>
#include <string>

class ControlContainer;
class Form;
class Skin;

// One system cursor, or none (the arrow is then used).
class Cursor {
public:
    Cursor() = default;
    explicit Cursor(HCURSOR handle)
        : m_handle(handle)
    {
    }
    HCURSOR handle() const { return m_handle; }
    // Sets this cursor, or the arrow when it holds none.
    void apply() const;
    // The system cursor of a skin name ("ARROW", "HAND", ...); false for another text.
    static bool from_name(const std::u16string& name, Cursor& out);
    bool operator==(const Cursor&) const = default;

private:
    HCURSOR m_handle = nullptr;
};

// Anchors of a control's axis.
enum Anchor : int32_t { MIN_SIDE = 0, BOTH_SIDE = 1, MAX_SIDE = 2, RATIO = 3, CENTER = 4 };

// How a control finds its skin properties.
enum ControlKind : int32_t {
    KIND_FORM_TEMPLATE = 0, // in its container's form template under its own name
    KIND_GLOBAL = 1, // in the global section of the given name
    KIND_NONE = 2, // none at all
};

class Control : public ControlEvents {
public:
    Control(ControlContainer* container, const std::u16string& name, int32_t kind);
    ~Control() override;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    // Events go to the container, sender unchanged.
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
    void on_focus_changed() override { }
    void on_menu_popup(MenuItem& item) override;
    void on_dropdown_closed(Control* sender) override;

    virtual ControlContainer* get_panel_container() { return nullptr; }
    // A container offers a key to a child that is not focused only when this is true.
    virtual bool accepts_key(int32_t) { return false; }
    virtual void set_zorder(int32_t zorder);
    virtual void set_wants_focus(bool wants);
    virtual bool wants_focus() { return m_wants_focus; }
    virtual bool on_form_activated() { return false; }
    virtual void on_focus_gained() { invalidate(); }
    virtual void on_focus_lost() { invalidate(); }
    virtual void on_visible_changed(bool) { }
    virtual void set_gestures(bool gestures) { m_gestures = gestures; }
    virtual bool gestures() { return m_gestures; }
    // Whether a tap-and-hold at the point becomes a hold press (panels ask their children).
    virtual bool gestures_at(SkinPair) { return gestures(); }
    virtual void on_enabled_changed(bool) { }
    // The area being repainted is (clip position, clip size).
    virtual void paint(Canvas& canvas, SkinPair clip_position, SkinPair clip_size);
    virtual Cursor& cursor() { return m_cursor; }
    virtual bool hit_test(SkinPair point);
    virtual void on_mouse_enter() { }
    virtual void on_mouse_move(SkinPair) { }
    virtual void on_mouse_leave() { }
    virtual void on_button_down(SkinPair, int32_t) { }
    virtual void on_button_up(SkinPair, int32_t) { }
    virtual void on_hold_down(SkinPair, int32_t) { }
    virtual void on_hold_up(SkinPair, int32_t) { }
    virtual void on_second_button_down(SkinPair, int32_t) { }
    virtual void on_second_button_up(SkinPair, int32_t) { }
    virtual int32_t on_point_event(SkinPair, int32_t) { return 0; }
    virtual bool on_text(const std::u16string&) { return false; }
    virtual bool on_key_down(int32_t) { return false; }
    virtual bool on_key_up(int32_t) { return false; }
    virtual void on_timer() { }
    virtual void on_timer_message(uint32_t id);
    virtual void set_rect(SkinPair position, SkinPair size);
    virtual SkinPair preferred_size() { return m_skin_size; }
    virtual void reload() { load(); }
    virtual ControlContainer* get_inner_container() { return nullptr; }

    ControlContainer* get_container() const { return m_container; }
    Form* form() const;
    Skin& skin() const;
    const std::u16string& name() const { return m_name; }
    const std::u16string& template_name() const { return m_template_name; }
    int32_t kind() const { return m_kind; }

    int32_t int_property(const std::u16string& name, int32_t fallback) const;
    int32_t scaled_int_property(const std::u16string& name, int32_t fallback) const;
    SkinPair point_property(const std::u16string& name, SkinPair fallback) const;
    SkinColor color_property(const std::u16string& name, SkinColor fallback) const;
    std::u16string text_property(const std::u16string& name, const std::u16string& fallback) const;
    Cursor cursor_property(const std::u16string& name, const Cursor& fallback) const;
    Picture picture_property(const std::u16string& name, const Picture& fallback) const;
    Font font_property(const std::u16string& name, const Font& fallback) const;
    // The font where a control names none: 12-point "Tahoma" at the skin's scale.
    Font default_font() const;
    std::u16string skin_text(const std::u16string& key, const std::u16string& fallback) const;
    std::u16string skin_text_or_key(const std::u16string& key) const;

    // A skin that sets the property that this class does not support gets an "Unsupported" report.
    void reject_string_property(const std::u16string& name);
    void reject_count_property(const std::u16string& name);

    void set_visible(bool visible);
    void set_enabled(bool enabled);
    // Own flag and the container's.
    bool is_visible() const;
    bool is_enabled() const;
    bool own_visible() const { return m_visible; }
    bool own_enabled() const { return m_enabled; }
    bool is_hovered() const;
    bool is_focused() const;
    void set_focus();
    void invalidate();
    void apply_rect() { set_rect(m_position, m_size); }
    void draw_focus(Canvas& canvas);

    void set_timer(double seconds);
    void kill_timer();
    uint32_t timer_id() const { return m_timer_id; }
    // 1 Shift, 2 Ctrl, 3 Alt.
    bool is_key_down(int32_t modifier) const;

    int32_t zorder() const { return m_zorder; }
    int32_t tab_order() const { return m_tab_order; }
    int32_t anchor_x() const { return m_anchor_x; }
    int32_t anchor_y() const { return m_anchor_y; }
    SkinPair position() const { return m_position; }
    SkinPair size() const { return m_size; }
    SkinPair skin_position() const { return m_skin_position; }
    SkinPair skin_size() const { return m_skin_size; }
    const Picture& focus_picture() const { return m_focus; }

protected:
    // Reads the common skin properties.
    void load();
    // Sets the stored skin geometry (controls created in code without a skin section).
    void set_skin_rect(SkinPair position, SkinPair size)
    {
        m_skin_position = position;
        m_skin_size = size;
    }

private:
    std::u16string section_form() const;
    const std::u16string& section_control() const;
    void report_unsupported(const std::u16string& kind, const std::u16string& name);

    int32_t m_kind;
    ControlContainer* m_container;
    std::u16string m_name;
    std::u16string m_template_name;
    Cursor m_cursor;
    int32_t m_zorder = 0;
    bool m_visible = true;
    bool m_enabled = true;
    bool m_wants_focus = true;
    int32_t m_anchor_x = 0;
    int32_t m_anchor_y = 0;
    SkinPair m_position { 0, 0 };
    SkinPair m_size { 0, 0 };
    SkinPair m_skin_position { 0, 0 };
    SkinPair m_skin_size { 0, 0 };
    Picture m_focus;
    uint32_t m_timer_id = 0;
    int32_t m_tab_order = 0;
    bool m_gestures = false;
};

// The anchor of a name ("MIN_SIDE" ... "CENTER"); 0 for any other text.
int32_t anchor_from_name(const std::u16string& name);
