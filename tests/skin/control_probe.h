// A control for the form and container tests that records what reaches it, and the maker that
// creates it for the skin's "Auto.Button" controls.
#pragma once

#include "skin/control.h"
#include "skin/control_container.h"

#include <string>
#include <vector>

namespace probe_test {

inline std::vector<std::string>& journal()
{
    static std::vector<std::string> lines;
    return lines;
}

// Whether paints are written to the journal.
inline bool& record_paint()
{
    static bool on = false;
    return on;
}

// Cuts each UTF-16 unit to a char, so it suits plain ASCII names and texts only.
inline std::string narrow(const std::u16string& text)
{
    return std::string(text.begin(), text.end());
}

inline std::string at(SkinPair p)
{
    return std::to_string(p.first) + "," + std::to_string(p.second);
}

class Probe : public Control {
public:
    Probe(ControlContainer* container, const std::u16string& name, int32_t kind)
        : Control(container, name, kind)
    {
    }

    // The control's name comes first, as in "over up0 6,6 0".
    void note(const std::string& what) { journal().push_back(narrow(name()) + " " + what); }
    void paint(Canvas&, SkinPair, SkinPair) override
    {
        // Off by default, because windows repaint at times of their own and would mix paint lines
        // into the exact lists that tests compare.
        if (record_paint())
            note("paint");
    }
    void on_button_down(SkinPair p, int32_t flag) override
    {
        note("down0 " + at(p) + " " + std::to_string(flag));
    }
    void on_button_up(SkinPair p, int32_t flag) override
    {
        note("up0 " + at(p) + " " + std::to_string(flag));
    }
    // The digit tells the buttons apart: 0 the first, 1 the second, 2 the hold. Only the 0 lines
    // end with the flag.
    void on_hold_down(SkinPair p, int32_t) override { note("down2 " + at(p)); }
    void on_hold_up(SkinPair p, int32_t) override { note("up2 " + at(p)); }
    void on_second_button_down(SkinPair p, int32_t) override { note("down1 " + at(p)); }
    void on_second_button_up(SkinPair p, int32_t) override { note("up1 " + at(p)); }
    void on_mouse_enter() override { note("enter"); }
    void on_mouse_leave() override { note("leave"); }
    bool on_text(const std::u16string& text) override
    {
        // Noted before the answer is given, so refused text shows in the journal too.
        note("text " + narrow(text));
        return accept_text;
    }
    bool on_key_down(int32_t key) override
    {
        note("key " + std::to_string(key));
        return key == handled_key;
    }
    bool on_key_up(int32_t key) override
    {
        note("keyup " + std::to_string(key));
        return key == handled_key;
    }
    // Writes no line: being asked leaves no trace, and only a key that is really delivered shows
    // up.
    bool accepts_key(int32_t key) override { return key == bound_key; }
    void on_focus_gained() override { note("focus"); }
    void on_focus_lost() override { note("blur"); }
    void on_timer() override { note("timer"); }
    void on_enabled_changed(bool enabled) override { note(enabled ? "enabled" : "disabled"); }

    bool accept_text = false;
    // -1 rather than 0, because a character that comes without its key is delivered as key 0 and
    // must count as unhandled.
    int32_t handled_key = -1;
    int32_t bound_key = -1;
};

inline Control* make_probe(
    const std::u16string& type, ControlContainer& container, const std::u16string& name, int32_t kind)
{
    // Types other than the skin's button are declined with null.
    if (type != u"Auto.Button")
        return nullptr;
    Probe* probe = new Probe(&container, name, kind);
    return probe;
}

// The child of a container by name.
inline Probe* child(ControlContainer& container, const std::u16string& name)
{
    // The first match in child order wins. The result is null both for an unknown name and for a
    // child that is not a Probe.
    for (Control* c : container.children())
        if (c->name() == name)
            return dynamic_cast<Probe*>(c);
    return nullptr;
}

} // namespace probe_test
