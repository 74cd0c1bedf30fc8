// The panel: a control that embeds a whole skin form in a container of its own, draws a
// background under it and passes all input to it.
#pragma once

#include "skin/control.h"
#include "skin/control_container.h"

class ControlPanel : public Control {
public:
    // skin: the skin of the embedded form; null takes the skin of the panel's own container.
    ControlPanel(ControlContainer* container, const std::u16string& name, int32_t kind, Skin* skin);
    ~ControlPanel() override;

    void on_focus_changed() override;
    ControlContainer* get_panel_container() override { return &m_inner; }
    ControlContainer* get_inner_container() override { return &m_inner; }
    void on_focus_gained() override;
    void on_focus_lost() override;
    void on_visible_changed(bool visible) override;
    bool gestures_at(SkinPair point) override { return m_inner.wants_gesture_at(point); }
    void on_enabled_changed(bool enabled) override;
    void paint(Canvas& canvas, SkinPair clip_position, SkinPair clip_size) override;
    bool hit_test(SkinPair point) override;
    void on_mouse_move(SkinPair point) override { m_inner.on_mouse_move(point); }
    void on_mouse_leave() override { m_inner.on_mouse_leave(); }
    void on_button_down(SkinPair point, int32_t flag) override { m_inner.on_button_down(point, flag); }
    void on_button_up(SkinPair point, int32_t flag) override { m_inner.on_button_up(point, flag); }
    void on_hold_down(SkinPair point, int32_t flag) override { m_inner.on_hold_down(point, flag); }
    void on_hold_up(SkinPair point, int32_t flag) override { m_inner.on_hold_up(point, flag); }
    void on_second_button_down(SkinPair point, int32_t flag) override
    {
        m_inner.on_second_button_down(point, flag);
    }
    void on_second_button_up(SkinPair point, int32_t flag) override
    {
        m_inner.on_second_button_up(point, flag);
    }
    int32_t on_point_event(SkinPair point, int32_t value) override
    {
        return m_inner.on_point_event(point, value);
    }
    bool on_text(const std::u16string& text) override { return m_inner.on_text(text); }
    bool on_key_down(int32_t key) override { return m_inner.on_key_down(key); }
    bool on_key_up(int32_t key) override { return m_inner.on_key_up(key); }
    void on_timer_message(uint32_t id) override;
    void set_rect(SkinPair position, SkinPair size) override;
    SkinPair preferred_size() override;
    void reload() override;

    // Stores the rectangle in the panel and its container without moving the children.
    void set_rect_without_layout(SkinPair position, SkinPair size);
    ControlContainer& container() { return m_inner; }
    const Picture& background() const { return m_background; }
    const Picture& background_focus() const { return m_background_focus; }

private:
    void load_backgrounds();

    ControlContainer m_inner;
    Picture m_background;
    Picture m_background_focus;
};
