// A form that records every event reaching it, naming the sender by its skin name, and a memory
// surface to paint controls on.
#pragma once

#include "../skin/skin_pixels.h"
#include "controls_fixture.h"
#include "skin/canvas.h"

#include <cstdio>

namespace controls_test {

// Turns form callbacks into short text lines that tests can compare, and gives controls a surface
// to paint on. Each recording override of EventForm appends to one list in order of arrival,
// mostly through add, which gets the sender's name here; take hands the list over and empties it,
// so a test calls it before an action to drop earlier events and after it to check the new ones.
// Painted is independent of the form: a control paints on its canvas and the test reads pixels
// back with at.
inline std::string sender_name(Control* sender)
{
    if (!sender)
        return "-";
    if (!sender->name().empty())
        return narrow(sender->name());
    return narrow(sender->template_name());
}

class EventForm : public Form {
public:
    EventForm(Skin& skin, const std::u16string& name)
        : Form(nullptr, skin, name, nullptr)
    {
    }

    void on_click(Control* s, const ClickEvent&) override { add("click", s); }
    void on_cell_down(Control* s, const GridCellEvent& c) override { add("cell_down", s, cell(c)); }
    void on_cell_up(Control* s, const GridCellEvent& c) override { add("cell_up", s, cell(c)); }
    void on_edit_end(Control* s, const GridEditEnd& e) override
    {
        // The last digit tells an accepted edit from a cancelled one, as in "edit_end name 2,3 1".
        add("edit_end", s,
            std::to_string(e.column) + "," + std::to_string(e.row) + (e.accepted ? " 1" : " 0"));
    }
    void on_scroll(Control* s) override { add("scroll", s); }
    bool execute_command(const std::u16string& name) override
    {
        events.push_back("command " + narrow(name));
        return false;
    }
    void on_slider(Control* s, double value) override
    {
        char text[32];
        // Fixed to three decimals so that expected lines can be written exactly: 0.5 is logged as
        // "0.500".
        std::snprintf(text, sizeof text, "%.3f", value);
        add("slider", s, text);
    }
    void on_slider_release(Control* s) override { add("slider_release", s); }
    void on_text_changed(Control* s) override { add("text_changed", s); }
    void on_header_down(Control* s, const GridHeaderEvent& h) override
    {
        add("header_down", s, std::to_string(h.column));
    }
    void on_header_up(Control* s, const GridHeaderEvent& h) override
    {
        add("header_up", s, std::to_string(h.column));
    }
    void on_selection_changed(Control* s) override { add("selection_changed", s); }
    void on_highlight_changed(Control*) override { } // follows the stylus; too chatty to record
    void on_dropdown_closed(Control* s) override { add("dropdown_closed", s); }

    // The events since the last call.
    std::vector<std::string> take()
    {
        std::vector<std::string> out;
        // The swap leaves the member empty, so no event is returned twice.
        out.swap(events);
        return out;
    }

    std::vector<std::string> events;

private:
    static std::string cell(const GridCellEvent& c)
    {
        return std::to_string(c.column) + "," + std::to_string(c.row);
    }
    // Builds "what sender" or "what sender detail"; without a detail there is no trailing space,
    // which exact comparisons depend on.
    void add(const std::string& what, Control* sender, const std::string& detail = "")
    {
        events.push_back(what + " " + sender_name(sender) + (detail.empty() ? "" : " " + detail));
    }
};

// A canvas over a memory surface of the form's size.
struct Painted {
    // Must stay declared before canvas: members are initialised in this order, and canvas is built
    // from surface.dc.
    skin_test::Surface surface;
    Canvas canvas;
    Painted(int width, int height, uint32_t fill = 0xFFFFFF)
        : surface(width, height, fill)
        , canvas(surface.dc, { 0, 0 }, { width, height })
    {
    }
    uint32_t at(int x, int y) const { return surface.at(x, y); }
};

} // namespace controls_test
