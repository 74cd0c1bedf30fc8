// Skin-drawn scrolling: the scroll bar of five button parts over a range model, its parts, and
// the scroll view that fits a content control beside a vertical and a horizontal bar.
#pragma once

#include "controls/control_button.h"
#include "controls/control_panel.h"

#include <memory>

class ControlScrollBar;

// A part of a scroll bar: it steps the bar when pressed and again on its repeat timer, and the
// thumb drags it. Its click does nothing.
class ControlScrollButton : public ControlButton {
public:
    ControlScrollButton(ControlScrollBar& bar, ControlContainer* container, const std::u16string& name);
    ~ControlScrollButton() override;

    void fire_click(const ClickEvent&) override { }
    void on_button_down(SkinPair point, int32_t flag) override;
    void on_button_up(SkinPair point, int32_t flag) override;
    void on_mouse_move(SkinPair point) override;
    void on_timer() override;

    double repeat_interval() const { return m_repeat_interval; }
    void set_repeat_interval(double seconds) { m_repeat_interval = seconds; }

private:
    ControlScrollBar& m_bar;
    SkinPair m_press_offset { 0, 0 };
    double m_repeat_interval = 0.1;
    int32_t m_countdown = 0;
};

// The scroll bar: minimum <= position <= maximum - page, 0 <= page <= maximum - minimum.
class ControlScrollBar : public ControlPanel {
public:
    enum Part { MIN_BUTTON, MAX_BUTTON, MIN_SPACE, MAX_SPACE, THUMB };

    ControlScrollBar(ControlContainer* container, const std::u16string& name, int32_t kind);
    ~ControlScrollBar() override;

    // Sends on_scroll(this).
    virtual void position_changed();

    void set_rect(SkinPair position, SkinPair size) override;
    void reload() override;

    int32_t minimum() const { return m_minimum; }
    int32_t maximum() const { return m_maximum; }
    int32_t page() const { return m_page; }
    int32_t scroll_position() const { return m_position; }
    int32_t step() const { return m_step; }
    bool is_vertical() const { return m_vertical; }
    void set_position(int32_t position) { apply_position(position, false); }
    void set_range(int32_t minimum, int32_t maximum);
    void set_page(int32_t page);
    ControlScrollButton& part(Part which) { return *m_parts[which]; }
    Part part_of(const ControlScrollButton& button) const;

    // The stepping of a pressed part and the drag of the thumb to a point of its top-left corner.
    void step_for(const ControlScrollButton& button);
    void drag_to(const ControlScrollButton& button, SkinPair point);

private:
    void load_bar();
    void apply_position(int32_t position, bool force_layout);
    void layout_parts();

    SkinPair m_min_size { 0, 0 };
    SkinPair m_max_size { 0, 0 };
    SkinPair m_thumb_size { 0, 0 };
    std::unique_ptr<ControlScrollButton> m_parts[5];
    int32_t m_minimum = 0;
    int32_t m_maximum = 0;
    int32_t m_page = 1;
    int32_t m_step = 1;
    int32_t m_position = 0;
    bool m_vertical = false;
};

// A panel with a vertical and a horizontal bar beside a content control.
class ControlScrollView : public ControlPanel {
public:
    ControlScrollView(ControlContainer* container, const std::u16string& name, int32_t kind);
    ~ControlScrollView() override;

    void reload() override;

    // Computes the content rectangle for the needed size, shows the bars that it needs and gives
    // the content control its rectangle.
    void fit_content(Control* content, SkinPair needed);
    // Places both bars beside the content rectangle.
    void place_scroll_bars();
    void scroll_to(int32_t position) { m_vertical_bar->set_position(position); }

    ControlScrollBar& vertical_bar() { return *m_vertical_bar; }
    ControlScrollBar& horizontal_bar() { return *m_horizontal_bar; }
    SkinPair content_position() const { return m_content_position; }
    SkinPair content_size() const { return m_content_size; }

private:
    void load_view();

    SkinPair m_content_position { 0, 0 };
    SkinPair m_content_size { 0, 0 };
    int32_t m_scroll_width = 0;
    int32_t m_scroll_height = 0;
    SkinPair m_border_min { 0, 0 };
    SkinPair m_border_max { 0, 0 };
    SkinPair m_scroll_border_min { 0, 0 };
    SkinPair m_scroll_border_max { 0, 0 };
    std::unique_ptr<ControlScrollBar> m_vertical_bar;
    std::unique_ptr<ControlScrollBar> m_horizontal_bar;
};
