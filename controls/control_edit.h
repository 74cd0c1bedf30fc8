// The single-line text edit, drawn from skin pictures and fonts: its text, selection and
// blinking caret, keys, stylus selection, the clipboard and its context menu.
#pragma once

#include "skin/control.h"
#include "skin/menu.h"

#include <string>
#include <vector>

class ControlEdit : public Control {
public:
    ControlEdit(ControlContainer* container, const std::u16string& name, int32_t kind);
    ~ControlEdit() override;

    // Sends on_text_changed(this).
    virtual void text_changed();
    // Sends on_click(this, click).
    virtual void clicked(const ClickEvent& click);

    void on_focus_gained() override;
    void on_focus_lost() override;
    void paint(Canvas& canvas, SkinPair clip_position, SkinPair clip_size) override;
    bool hit_test(SkinPair point) override;
    void on_mouse_enter() override { invalidate(); }
    void on_mouse_move(SkinPair point) override;
    void on_mouse_leave() override { invalidate(); }
    void on_button_down(SkinPair point, int32_t flag) override;
    void on_button_up(SkinPair point, int32_t flag) override;
    void on_hold_down(SkinPair, int32_t) override { }
    void on_hold_up(SkinPair point, int32_t flag) override;
    bool on_text(const std::u16string& text) override;
    bool on_key_down(int32_t key) override;
    void on_timer() override;
    void reload() override;

    const std::u16string& text() const { return m_text; }
    // Nothing when equal; an end of the selection at the old end moves to the new end.
    void set_text(const std::u16string& text);
    int32_t anchor() const { return m_anchor; }
    int32_t caret() const { return m_caret; }
    // Each index is clamped to 0..length.
    void set_selection(int32_t anchor, int32_t caret);
    bool has_selection() const { return m_anchor != m_caret; }
    int32_t scroll_offset() const { return m_scroll; }
    bool is_caret_visible() const;

    void delete_selection();
    void replace_selection(const std::u16string& text);
    void copy_selection();
    void paste();
    // The nearest character boundary to the point, by the edges of the last paint.
    int32_t index_at(SkinPair point) const;
    // The context menu's entries as they would be shown now.
    MenuItem context_menu() const;
    void show_context_menu(SkinPair point);
    // Runs the command of a context-menu entry ("menuCut", ...).
    void run_menu_command(const std::u16string& id);
    // The text area: origin and size inside the borders.
    SkinPair text_origin() const;
    SkinPair text_size() const;

protected:
    // Shift (1) or Ctrl (2) held.
    virtual bool modifier_down(int32_t modifier) const { return is_key_down(modifier); }
    // The chosen entry of a pop-up menu at the point; empty when none.
    virtual std::u16string popup_menu(const MenuItem& menu, SkinPair point);

private:
    void load_edit();
    const Picture& background(bool with_focus) const;
    void update_edges(const Font& font);
    void update_scroll();
    int32_t prefix_width(int32_t count) const;
    void move_caret(int32_t target, bool extend);
    bool is_space_at(int32_t index) const;

    Picture m_normal;
    Picture m_highlighted;
    Picture m_disabled;
    Picture m_selection;
    Picture m_normal_focused;
    Picture m_highlighted_focused;
    Font m_font;
    Font m_disabled_font;
    SkinColor m_normal_colour { 0, 0, 0, 255 };
    SkinColor m_disabled_colour { 0, 0, 0, 255 };
    SkinColor m_selection_colour { 0, 0, 0, 255 };
    SkinColor m_selection_focused_colour { 0, 0, 0, 255 };
    SkinPair m_press_point { 0, 0 };
    std::u16string m_text;
    int32_t m_anchor = 0;
    int32_t m_caret = 0;
    int32_t m_blink = 0;
    int32_t m_blink_period = 10;
    int32_t m_caret_width = 0;
    SkinPair m_border_min { 0, 0 };
    SkinPair m_border_max { 0, 0 };
    bool m_selecting = false;
    int32_t m_scroll = 0;
    std::vector<int32_t> m_edges;
};
