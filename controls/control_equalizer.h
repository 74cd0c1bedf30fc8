// The equalizer curve: a grid, a handle group per band and the sum of the bands' bells, shaped with
// the stylus. The horizontal axis is linear over a first cell and one octave per cell beyond it.
#pragma once

#include "controls/control_text.h"

#include <string>
#include <vector>

class ControlEqualizer;

// One band: its centre, gain and half width, and the pictures of its handles.
class EqBand {
public:
    enum Part : int32_t { NONE = 0, LEFT = 1, RIGHT = 2, CENTRE = 3 };

    EqBand(ControlEqualizer* owner, const std::u16string& name, double frequency, double gain,
        double half_width);

    // The centre in form coordinates.
    SkinPair position() const;
    // The distance from the centre to each side handle: one to three handle widths.
    int32_t handle_offset() const;
    // Half the width of the band's bell in pixels.
    int32_t reach() const { return handle_offset() + m_handle_width; }

    ControlEqualizer* m_owner;
    double m_frequency;
    double m_gain;
    double m_half_width;
    std::u16string m_name;
    Picture m_icon;
    Picture m_handle;
    SkinColor m_colour;
    int32_t m_grabbed_part = NONE;
    SkinPair m_press { 0, 0 };
    int32_t m_handle_width;
    int32_t m_handle_width3;
};

class ControlEqualizer : public ControlText {
public:
    ControlEqualizer(ControlContainer* container, const std::u16string& name, int32_t kind);
    ~ControlEqualizer() override;

    void paint(Canvas& canvas, SkinPair clip_position, SkinPair clip_size) override;
    bool hit_test(SkinPair point) override { return Control::hit_test(point); }
    void on_mouse_move(SkinPair point) override;
    void on_button_down(SkinPair point, int32_t flag) override;
    void on_button_up(SkinPair point, int32_t flag) override;
    void set_rect(SkinPair position, SkinPair size) override;
    void reload() override;

    // Replaces a band of that name by a new one at the end of the list; width is the full width.
    // A gain or frequency that is not finite counts as 0.
    void set_band(const std::u16string& name, double frequency, double gain, double width);
    bool remove_band(const std::u16string& name);
    // The values of the first band of that name; 0 when there is none.
    double band_frequency(const std::u16string& name) const;
    double band_gain(const std::u16string& name) const;
    double band_width(const std::u16string& name) const;

    // Hz at an offset from the left edge; gain at an offset from the top (0 under 2 pixels high).
    double frequency_at(int32_t x) const;
    double gain_at(int32_t y) const;

    const std::vector<EqBand>& bands() const { return m_bands; }
    int32_t grabbed_band() const { return m_grabbed; }
    int32_t cell_width() const { return m_cell_width; }
    int32_t first_cell_width() const { return m_first_cell_width; }
    int32_t frequency_base() const { return m_frequency_base; }
    double gain_range() const { return m_gain_range; }
    SkinColor line_colour() const { return m_line; }
    SkinColor grid_colour() const { return m_grid; }

private:
    void load_equalizer();
    const EqBand* find(const std::u16string& name) const;
    void draw_handles(Canvas& canvas, const EqBand& band) const;

    int32_t m_grabbed = -1;
    std::vector<EqBand> m_bands;
    SkinColor m_line { 0, 0, 0, 255 };
    SkinColor m_grid { 0, 0, 0, 255 };
    int32_t m_cell_width = 10;
    int32_t m_first_cell_width = 5;
    int32_t m_frequency_base = 50;
    double m_gain_range = 20.0;
    // One point per pixel column, sized with the control.
    std::vector<POINT> m_curve;
};
