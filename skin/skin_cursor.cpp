// Skin::cursor: the skin's cursor look-up, kept apart so that only users of cursors need the control base.
#include "skin/control.h"
#include "skin/skin.h"

Cursor Skin::cursor(const std::u16string& form, const std::u16string& control, const std::u16string& name,
    const Cursor& fallback)
{
    std::u16string stored;
    if (!m_properties->string(form, control, name, stored))
        return fallback;
    Cursor cursor;
    if (!Cursor::from_name(stored, cursor))
        return fallback;
    return cursor;
}
