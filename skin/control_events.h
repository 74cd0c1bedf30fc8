// The event interface through which controls report to their containers, containers to their
// receivers and so on up to the form, with the records the events carry.
#pragma once

#include "skin/skin_file.h"

#include <cstdint>
#include <string>

class Control;
class MenuItem;

// A click: tap flag 1 for a double tap, 0 for a single tap or a click by key; the release point
// (a click by key gives the control's centre).
struct ClickEvent {
    uint8_t tap = 0;
    SkinPair point { 0, 0 };
};

// A grid cell under the stylus: column, row, the point inside the cell and in the form, tap flag.
struct GridCellEvent {
    int32_t column = 0;
    int32_t row = 0;
    SkinPair offset { 0, 0 };
    SkinPair point { 0, 0 };
    uint8_t tap = 0;
};

// A grid header cell under the stylus.
struct GridHeaderEvent {
    int32_t column = 0;
    SkinPair offset { 0, 0 };
    SkinPair point { 0, 0 };
    uint8_t tap = 0;
};

// The end of an in-place edit of a grid cell.
struct GridEditEnd {
    int32_t column = 0;
    int32_t row = 0;
    bool accepted = false;
};

// Every operation does nothing here; controls pass events to their container, containers to
// their receiver.
class ControlEvents {
public:
    virtual ~ControlEvents() = default;
    virtual void on_click(Control*, const ClickEvent&) { }
    virtual void on_cell_down(Control*, const GridCellEvent&) { }
    virtual void on_cell_up(Control*, const GridCellEvent&) { }
    virtual void on_edit_end(Control*, const GridEditEnd&) { }
    // Nothing emits it; it is passed on like the others.
    virtual void on_reserved(intptr_t, intptr_t) { }
    virtual void on_scroll(Control*) { }
    // A named command; the answer tells whether someone ran it.
    virtual bool execute_command(const std::u16string&) { return false; }
    virtual void on_slider(Control*, double) { }
    virtual void on_slider_release(Control*) { }
    virtual void on_text_changed(Control*) { }
    virtual void on_header_down(Control*, const GridHeaderEvent&) { }
    virtual void on_header_up(Control*, const GridHeaderEvent&) { }
    virtual void on_selection_changed(Control*) { }
    virtual void on_highlight_changed(Control*) { }
    // A child of the container took the focus.
    virtual void on_focus_changed() { }
    // A menu item is about to be shown: its children may be filled in.
    virtual void on_menu_popup(MenuItem&) { }
    virtual void on_dropdown_closed(Control*) { }
};
