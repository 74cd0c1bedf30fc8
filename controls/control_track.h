// Value bars and the small controls beside them: the slider base, the progress bar in four
// orientations, the two-value bar, the bookmark bar, the speed text and the blinking lamp.
#pragma once

#include "foundation/stopwatch.h"
#include "skin/control.h"

#include <string>

class BookmarkList;

// A value between 0 and 1 with a thumb; dragging proposes values to the owner, who decides.
class ControlTrack : public Control {
public:
    ControlTrack(ControlContainer* container, const std::u16string& name, int32_t kind);

    // Sends on_slider(this, value).
    virtual void propose_value(double value);
    // Sends on_slider_release(this).
    virtual void on_value_changed();
    // The value under a point.
    virtual double value_at(SkinPair point) = 0;

    void on_mouse_move(SkinPair point) override;
    void on_button_down(SkinPair point, int32_t flag) override;
    void on_button_up(SkinPair point, int32_t flag) override;
    void reload() override;

    double value() const { return m_value; }
    // Clamped to 0..1 (not a number counts as 0); a change calls on_value_changed and redraws.
    void set_value(double value);
    // (value - minimum) / (maximum - minimum), or 0 when the range is empty.
    void set_value_in_range(double minimum, double maximum, double value);
    bool is_dragging() const { return m_dragging; }

protected:
    const Picture& thumb_picture() const { return is_enabled() ? m_track : m_track_disabled; }

    Picture m_background;
    Picture m_track;
    Picture m_track_disabled;

private:
    void load_track();

    double m_value = 0.0;
    bool m_dragging = false;
};

// The slider or progress bar: orientation 0 top to bottom, 1 right to left, 2 bottom to top,
// 3 left to right; any other code draws only the background.
class ControlProgress : public ControlTrack {
public:
    ControlProgress(ControlContainer* container, const std::u16string& name, int32_t kind);

    void paint(Canvas& canvas, SkinPair clip_position, SkinPair clip_size) override;
    double value_at(SkinPair point) override;
    void reload() override;

    int32_t orientation() const { return m_orientation; }
    int32_t track_size() const { return m_track_size; }
    // The rectangle of a fraction along the bar, from the top or from the left.
    void fill_rect(bool from_top, double fraction, SkinPair& position, SkinPair& size) const;
    // The thumb of the value; false for an orientation without one.
    bool thumb_rect(double value, SkinPair& position, SkinPair& size) const;

protected:
    bool is_vertical() const { return m_orientation == 0 || m_orientation == 2; }
    bool is_known_orientation() const { return m_orientation >= 0 && m_orientation <= 3; }
    // Step 1 of the paint: background and fill of the value.
    void paint_fill(Canvas& canvas);
    void paint_thumb(Canvas& canvas);

    Picture m_progress;

private:
    void load_progress();

    int32_t m_orientation = 3;
    int32_t m_track_size = 0;
};

// A progress bar with a second value in a second picture (the level meters).
class ControlProgress2 : public ControlProgress {
public:
    ControlProgress2(ControlContainer* container, const std::u16string& name, int32_t kind);

    void paint(Canvas& canvas, SkinPair clip_position, SkinPair clip_size) override;
    void reload() override;

    // Stored as given; no event and no redraw (the next change of the first value redraws).
    void set_value2(double value) { m_value2 = value; }
    double value2() const { return m_value2; }

private:
    double m_value2 = 0.0;
    Picture m_progress2;
};

// The position bar, which marks the bookmarks of the current file.
class ControlBookmarkBar : public ControlProgress {
public:
    ControlBookmarkBar(ControlContainer* container, const std::u16string& name, int32_t kind);

    void paint(Canvas& canvas, SkinPair clip_position, SkinPair clip_size) override;
    void reload() override;

    // The list is not owned; none draws no marks.
    void set_bookmarks(int32_t length, const BookmarkList* bookmarks);

private:
    Picture m_bookmark;
    const BookmarkList* m_bookmarks = nullptr;
    int32_t m_length = 0;
};

// The playback speed as "x" + units + "." + tenths.
class ControlSpeed : public Control {
public:
    ControlSpeed(ControlContainer* container, const std::u16string& name, int32_t kind);

    void paint(Canvas& canvas, SkinPair clip_position, SkinPair clip_size) override;
    void reload() override;

    void set_value(double speed);
    const std::u16string& text() const { return m_text; }
    SkinColor colour() const { return m_colour; }

    // The text of a speed: 1.25 gives "x1.3".
    static std::u16string speed_text(double speed);

private:
    void load_speed();

    double m_speed = 0.0;
    std::u16string m_text;
    SkinColor m_colour { 0, 0, 0, 255 };
    SkinColor m_normal_colour { 0, 0, 0, 255 };
    SkinColor m_highlighted_colour { 0, 0, 0, 255 };
    Font m_font;
};

// A lamp that blinks every 0.5 seconds while it is on, in a phase fixed at its construction.
class ControlBlinker : public Control {
public:
    ControlBlinker(ControlContainer* container, const std::u16string& name, int32_t kind);
    ~ControlBlinker() override;

    void paint(Canvas& canvas, SkinPair clip_position, SkinPair clip_size) override;
    void on_timer() override { invalidate(); }
    void reload() override;

    // Shows at the next tick.
    void set_on(bool on) { m_on = on; }
    bool is_on() const { return m_on; }
    // Whether the lit picture shows after the seconds since construction.
    bool lit_at(double elapsed) const;
    double elapsed() const { return m_stopwatch.elapsed(); }

private:
    void load_lamp();

    Picture m_on_picture;
    Picture m_off_picture;
    bool m_on = false;
    double m_period = 0.5;
    Stopwatch m_stopwatch;
};
