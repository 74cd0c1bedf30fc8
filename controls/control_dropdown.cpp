// Drop-downs and combos: placement and the nested loop of the pop-up, the item source, the list
// in the pop-up, and the selection rules of the combos.
#include "controls/control_dropdown.h"

#include "skin/control_container.h"
#include "skin/form_impl.h"
#include "skin/key_codes.h"
#include "skin/skin.h"

#include <algorithm>

// FormDropdown ------------------------------------------------------------------------------------

FormDropdown::FormDropdown(ControlDropdown& dropdown, SkinPair point, SkinPair size)
    : FormCombo(*dropdown.form(), dropdown.skin(), dropdown.dropdown_form(), &dropdown, point, size)
{
    set_has_focus(true);
}

bool FormDropdown::on_key_down(int32_t key)
{
    if (FormCombo::on_key_down(key))
        return true;
    if (key == KEY_ESC || key == KEY_ENTER) {
        close();
        return true;
    }
    return false;
}

// ControlDropdown ---------------------------------------------------------------------------------

ControlDropdown::ControlDropdown(ControlContainer* container, const std::u16string& name, int32_t kind)
    : ControlPanel(container, name, kind, nullptr)
{
    m_button = std::make_unique<ControlButton>(
        &this->container(), kind == KIND_NONE ? u"" : text_property(u"ButtonKind", u""), KIND_GLOBAL);
    // No layout is done here: set_rect() calls content_part(), which is pure virtual until a
    // derived class is built. Classes with a content part lay out at the end of their own
    // constructors.
    load_dropdown();
}

ControlDropdown::~ControlDropdown()
{
    // The pop-up was created with this control as its drop-down, so it goes before the parts of
    // the control.
    m_popup.reset();
    m_button.reset();
}

void ControlDropdown::load_dropdown()
{
    if (kind() == KIND_NONE)
        return;
    m_popup_size = point_property(u"DropdownSize", { 0, 0 });
    m_button_width = scaled_int_property(u"ButtonWidth", 0);
    m_form_name = text_property(u"DropdownForm", u"");
}

void ControlDropdown::reload()
{
    close(); // an open pop-up goes before the skin changes under it
    ControlPanel::reload();
    load_dropdown();
    // The button width may have changed, so content and button are laid out again.
    apply_rect();
}

void ControlDropdown::set_rect(SkinPair at, SkinPair extent)
{
    ControlPanel::set_rect(at, extent);
    // The width is held between 0 and the control's own width, so a wide button cannot push the
    // content below zero. With an extent of 100 and a button of 20, the content gets 80 and the
    // button starts at x + 80.
    const int32_t button_width = std::max(0, std::min(m_button_width, extent.first));
    if (Control* content = content_part())
        content->set_rect(at, { extent.first - button_width, extent.second });
    m_button->set_rect(
        { at.first + extent.first - button_width, at.second }, { button_width, extent.second });
}

void ControlDropdown::on_click(Control* sender, const ClickEvent&)
{
    if (sender != m_button.get())
        return; // clicks of the other parts go no further
    // While the pop-up is open, an earlier open() is still waiting in its message loop; close()
    // makes that loop end, and that call then cleans up.
    if (m_popup)
        close();
    else
        open();
}

bool ControlDropdown::on_key_down(int32_t key)
{
    if (ControlPanel::on_key_down(key))
        return true;
    if (key != KEY_ENTER)
        return false;
    // An Enter that no part took goes through the button's click instead of calling open()
    // directly, so on_click() remains the one place that toggles.
    m_button->click();
    return true;
}

FormDropdown* ControlDropdown::create_dropdown_form(SkinPair point, SkinPair size)
{
    return new FormDropdown(*this, point, size);
}

void ControlDropdown::popup_rect(SkinPair& point, SkinPair& size)
{
    // A skin width of 0 means as wide as the control; the height has no such fallback.
    const int32_t w = m_popup_size.first != 0 ? m_popup_size.first : this->size().first;
    const int32_t h = m_popup_size.second;
    const int32_t form_height = form() ? form()->size().second : 0;
    const auto [x, y] = position();
    int32_t top = y + this->size().second;
    // With a form 400 high and a control at y 350, 20 high, a pop-up of 100 would end at 470, so
    // it opens at 250. If there is too little room above as well, it stays below and runs past the
    // form's edge.
    if (top + h > form_height && y - h > 0)
        top = y - h;
    point = { x, top };
    size = { w, h };
}

void ControlDropdown::open()
{
    // This also ignores a second open() made from a handler while the first still waits in its
    // loop.
    if (m_popup || !form())
        return;
    SkinPair point, size;
    popup_rect(point, size);
    FormDropdown* created = create_dropdown_form(point, size);
    if (created != m_popup.get())
        m_popup.reset(created);
    // The call blocks here while messages of the whole thread are still dispatched, so the rest of
    // the program keeps working.
    run_until_closed();
    // The pop-up must still exist at this point: the combos destroy their list here, and that list
    // lives inside the pop-up form. is_open() is therefore still true in these handlers.
    on_dropdown_closed(this);
    m_popup.reset();
}

void ControlDropdown::run_until_closed()
{
    const HWND window = m_popup->hwnd();
    MSG message {};
    bool quit = false;
    bool foreign = false;
    for (;;) {
        // The null window filter takes messages for every window of the thread. The result is 0
        // for WM_QUIT and -1 for an error.
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) {
            quit = true;
            break;
        }
        if (got == -1)
            return;
        if (!dispatch_message(message)) {
            // A loop-ending message for the pop-up's own window is the normal end; one for another
            // window belongs to an outer loop.
            foreign = message.hwnd != window;
            break;
        }
    }
    if (!quit && !foreign)
        return;
    // Another loop's end (or the end of the program) came first: close the pop-up, drop its own
    // loop-ending message and hand the one met here back, so that the outer loop ends too.
    const MSG met = message;
    m_popup->close();
    MSG pending;
    // This only looks whether close() has already posted the loop-ending message; if not, the
    // window is told directly to close.
    if (!PeekMessageW(&pending, window, WM_END_LOOP, WM_END_LOOP, PM_NOREMOVE))
        SendMessageW(window, WM_CLOSE, 0, 0);
    // The pop-up's own end messages are removed, as the loop they were meant for is already over.
    while (PeekMessageW(&pending, window, WM_END_LOOP, WM_END_LOOP, PM_REMOVE)) { }
    // GetMessageW has consumed the WM_QUIT, so it is posted again with the same exit code;
    // otherwise the outer loop would go on waiting.
    if (quit)
        PostQuitMessage(int(met.wParam));
    else
        PostMessageW(met.hwnd, WM_END_LOOP, met.wParam, met.lParam);
}

void ControlDropdown::close()
{
    // The form object is not destroyed here, since the caller may be inside one of its handlers;
    // open() releases it after the loop has returned.
    if (m_popup)
        m_popup->close();
}

// ComboItemSource ---------------------------------------------------------------------------------

ComboItemSource::~ComboItemSource() = default;

void ComboItemSource::select(int32_t index)
{
    // The early return also ends the echo from the list: set_current() can lead to
    // ControlSourceList::on_selection_changed(), which calls select() with the same index.
    // m_selected must therefore be set before the list is told.
    if (index == m_selected)
        return;
    m_selected = index;
    if (m_list)
        m_list->set_current(index);
    else
        own_selection_changed();
}

bool ComboItemSource::is_list(const Control* sender) const
{
    // Without the test for a list, a null sender would match an empty m_list.
    return m_list && sender == m_list.get();
}

FormDropdown* ComboItemSource::open_list(ControlDropdown& combo, SkinPair point, SkinPair size)
{
    // The qualified call bypasses virtual dispatch. The combos override create_dropdown_form() to
    // call open_list(), so a virtual call would recurse without end.
    FormDropdown* popup = combo.ControlDropdown::create_dropdown_form(point, size);
    m_list.reset();
    m_list = std::make_unique<ControlSourceList>(
        popup, combo.text_property(u"ListKind", u""), KIND_GLOBAL, *this);
    m_list->set_focus();
    m_list->set_current(m_selected);
    // The starting selection is recorded after set_current(), so if the list corrects the index
    // while taking it over, this does not count as a choice by the user.
    m_selection_at_opening = m_selected;
    return popup;
}

void ComboItemSource::close_list(ControlDropdown& combo)
{
    // The owner hears of the closing while the list still exists; the change of selection is
    // reported only after the list is gone.
    combo.get_container()->on_dropdown_closed(&combo);
    m_list.reset();
    // Only the net change counts: moving from 2 to 4 gives one report on closing, moving from 2 to
    // 4 and back to 2 gives none.
    if (m_selected != m_selection_at_opening) {
        m_selection_at_opening = -1;
        combo.get_container()->on_selection_changed(&combo);
    }
}

void ComboItemSource::list_cell_down(ControlDropdown& combo, Control* sender, const GridCellEvent& cell)
{
    // A press in another part's grid is passed on without closing the pop-up.
    if (is_list(sender))
        combo.close();
    combo.get_container()->on_cell_down(sender, cell);
}

// ControlSourceList -------------------------------------------------------------------------------

ControlSourceList::ControlSourceList(
    Form* popup, const std::u16string& name, int32_t kind, ComboItemSource& source)
    : ControlGrid(popup, name, kind)
    , m_source(source)
{
    if (kind != KIND_NONE)
        m_indent = scaled_int_property(u"Indent", 0);
    apply_rect(); // a list in an open pop-up must never be painted before its layout
}

void ControlSourceList::reload()
{
    ControlGrid::reload();
    if (kind() != KIND_NONE)
        m_indent = scaled_int_property(u"Indent", 0);
}

void ControlSourceList::draw_cell(int32_t column, int32_t row, Canvas& canvas, SkinPair at, SkinPair extent,
    bool selected, bool highlighted)
{
    m_source.draw_item(column, row, canvas, at, extent, selected, highlighted);
}

void ControlSourceList::on_selection_changed()
{
    // The second number of the current cell is the row, which is the item index. The source is
    // updated before the base passes the event on, so handlers already see the new
    // selected_index().
    m_source.select(current().second);
    ControlGrid::on_selection_changed();
}

// ControlComboList and its kinds ------------------------------------------------------------------

ControlComboList::ControlComboList(ControlContainer* container, const std::u16string& name, int32_t kind)
    : ControlDropdown(container, name, kind)
{
}

ControlComboList::~ControlComboList()
{
    // The list draws and counts through a reference to this combo, so it must be gone before the
    // items are.
    m_list.reset();
    items.clear();
}

FormDropdown* ControlComboList::create_dropdown_form(SkinPair point, SkinPair size)
{
    return open_list(*this, point, size);
}

void ControlComboList::on_dropdown_closed(Control*)
{
    close_list(*this);
}

void ControlComboList::on_cell_down(Control* sender, const GridCellEvent& cell)
{
    list_cell_down(*this, sender, cell);
}

void ControlComboList::on_selection_changed(Control* sender)
{
    // Moves within the open list stop here; close_list() reports the final choice to the owner,
    // with the combo as sender.
    if (!is_list(sender))
        get_container()->on_selection_changed(sender);
}

// The search takes the first match, so the items should be in ascending order. With the values 0,
// 2, 5, 10, 30, 60, asking for 7 selects index 3 (10), and asking for 100 falls back to index 0.
// An empty combo selects -1.
void ControlComboList::select_value_at_least(int32_t value)
{
    if (items.empty()) {
        select(-1);
        return;
    }
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].value >= value) {
            select(int32_t(i));
            return;
        }
    }
    select(0);
}

ControlComboEdit::ControlComboEdit(ControlContainer* container, const std::u16string& name, int32_t kind)
    : ControlComboList(container, name, kind)
{
    m_text = std::make_unique<ControlText>(
        &this->container(), kind == KIND_NONE ? u"" : text_property(u"EditKind", u""), KIND_GLOBAL);
    // The layout waits until the label exists, because set_rect() places it through
    // content_part().
    apply_rect();
}

ControlComboEdit::~ControlComboEdit()
{
    // A selection change from the list writes to the label, so the list goes first.
    m_list.reset();
    m_text.reset();
}

ControlComboTurnOff::ControlComboTurnOff(
    ControlContainer* container, const std::u16string& name, int32_t kind)
    : ControlComboEdit(container, name, kind)
{
    const std::pair<const char16_t*, int32_t> choices[]
        = { { u"TurnOffTimeNever", 0 }, { u"TurnOffTime2sec", 2 }, { u"TurnOffTime5sec", 5 },
              { u"TurnOffTime10sec", 10 }, { u"TurnOffTime30sec", 30 }, { u"TurnOffTime1min", 60 } };
    // The ascending order matters to select_value_at_least(), and the first entry is also its
    // fallback for times above 60. The texts are read from the skin once, here.
    for (auto [key, seconds] : choices)
        items.push_back(ComboItem { get_container()->skin().text(key), seconds });
}

void ControlComboTurnOff::draw_item(
    int32_t, int32_t row, Canvas& canvas, SkinPair at, SkinPair extent, bool selected, bool highlighted)
{
    // The cell style comes from the open list, so nothing can be drawn without one.
    if (!m_list)
        return;
    const Style& look = m_list->cell_style(selected, highlighted);
    look.picture.draw(canvas, at, extent);
    // A row outside the items still gets its background, but no text.
    if (row >= 0 && row < int32_t(items.size()))
        look.font.draw_text(canvas, look.colour, items[size_t(row)].text, at, extent, 0, 1);
}

void ControlComboTurnOff::on_selection_changed(Control*)
{
    // The sender is ignored, so the label follows both select() and moves in the open list. The
    // owner learns of a choice only from close_list(), not from a select() made while the pop-up
    // is closed.
    const int32_t index = selected_index();
    const bool valid = index >= 0 && index < int32_t(items.size());
    text_part().set_text(valid ? items[size_t(index)].text : items.empty() ? u"" : items[0].text);
}

// ControlComboTextList and its kinds --------------------------------------------------------------

ControlComboTextList::ControlComboTextList(
    ControlContainer* container, const std::u16string& name, int32_t kind)
    : ControlDropdown(container, name, kind)
{
}

ControlComboTextList::~ControlComboTextList()
{
    // As in the other combo, the list reads the strings through its source and has to go before
    // them.
    m_list.reset();
    strings.clear();
}

FormDropdown* ControlComboTextList::create_dropdown_form(SkinPair point, SkinPair size)
{
    return open_list(*this, point, size);
}

void ControlComboTextList::on_dropdown_closed(Control*)
{
    close_list(*this);
}

void ControlComboTextList::on_cell_down(Control* sender, const GridCellEvent& cell)
{
    list_cell_down(*this, sender, cell);
}

void ControlComboTextList::on_selection_changed(Control* sender)
{
    // The list's own moves are held back until close_list(); changes from other senders pass to
    // the owner at once.
    if (!is_list(sender))
        get_container()->on_selection_changed(sender);
}

ControlComboSelect::ControlComboSelect(ControlContainer* container, const std::u16string& name, int32_t kind)
    : ControlComboTextList(container, name, kind)
{
    m_text = std::make_unique<ControlText>(
        &this->container(), kind == KIND_NONE ? u"" : text_property(u"EditKind", u""), KIND_GLOBAL);
    // Only now does content_part() return a label that can be placed.
    apply_rect();
}

ControlComboSelect::~ControlComboSelect()
{
    // The list goes before the label that its selection changes write to.
    m_list.reset();
    m_text.reset();
}

ControlComboStrings::ControlComboStrings(
    ControlContainer* container, const std::u16string& name, int32_t kind)
    : ControlComboSelect(container, name, kind)
{
}

void ControlComboStrings::draw_item(
    int32_t, int32_t row, Canvas& canvas, SkinPair at, SkinPair extent, bool selected, bool highlighted)
{
    if (!m_list)
        return;
    const Style& look = m_list->cell_style(selected, highlighted);
    look.picture.draw(canvas, at, extent);
    if (row < 0 || row >= int32_t(strings.size()))
        return;
    // The picture fills the whole cell, while the text keeps inside the list's borders and indent.
    // With a width of 100, borders of 2 and 3 and an indent of 5, the text starts 7 in and is 90
    // wide.
    const SkinPair low = m_list->border_min();
    const SkinPair high = m_list->border_max();
    const int32_t indent = m_list->indent();
    look.font.draw_text(canvas, look.colour, strings[size_t(row)],
        { at.first + low.first + indent, at.second + low.second },
        { extent.first - low.first - high.first - indent, extent.second - low.second - high.second }, 0, 1);
}

void ControlComboStrings::on_selection_changed(Control* sender)
{
    const int32_t index = selected_index();
    const bool valid = index >= 0 && index < int32_t(strings.size());
    // The label is updated before the sender is tested, so it follows each move in the open list
    // even though the owner is not told yet. No valid selection shows an empty label, not the
    // first string.
    text_part().set_text(valid ? strings[size_t(index)] : u"");
    if (!is_list(sender))
        get_container()->on_selection_changed(sender);
}

void ControlComboStrings::update_text()
{
    if (m_list)
        m_list->refresh();
    // The selected index is kept as it is: if the list of strings became shorter than it, the
    // label is emptied. The owner is not notified from here.
    const int32_t index = selected_index();
    const bool valid = index >= 0 && index < int32_t(strings.size());
    text_part().set_text(valid ? strings[size_t(index)] : u"");
}
