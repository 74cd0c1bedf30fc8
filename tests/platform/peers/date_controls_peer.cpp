// Prints the sizes of the date controls at the screen density it runs at (WAVORIUM_SCREEN), for
// the test that compares the two densities: the calendar's minimum size, its last day cell and the
// width of the picker's first field.
#include "win/commctrl.h"
#include "win/user.h"

#include <cstdio>

// Where the parts of the controls are (the platform's own, not part of its C interface).
namespace platform {
RECT month_calendar_day_rect(HWND calendar, int row, int column);
RECT date_picker_field_rect(HWND picker, int field);
} // namespace platform

int main()
{
    INITCOMMONCONTROLSEX init { sizeof(INITCOMMONCONTROLSEX), ICC_DATE_CLASSES };
    if (!InitCommonControlsEx(&init))
        return 1;
    HWND calendar = CreateWindowExW(
        0, MONTHCAL_CLASSW, u"", WS_POPUP | WS_BORDER, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    HWND picker = CreateWindowExW(
        0, DATETIMEPICK_CLASSW, u"", WS_POPUP | WS_BORDER, 0, 0, 200, 60, nullptr, nullptr, nullptr, nullptr);
    if (!calendar || !picker)
        return 2;
    SYSTEMTIME day { 2008, 3, 0, 5, 0, 0, 0, 0 };
    SendMessageW(picker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&day));
    RECT min {};
    SendMessageW(calendar, MCM_GETMINREQRECT, 0, reinterpret_cast<LPARAM>(&min));
    RECT last = platform::month_calendar_day_rect(calendar, 5, 6);
    RECT field = platform::date_picker_field_rect(picker, 2); // "08"
    std::printf("%ld %ld %ld %ld %ld\n", long(min.right - min.left), long(min.bottom - min.top),
        long(last.right), long(last.bottom), long(field.right - field.left));
    DestroyWindow(picker);
    DestroyWindow(calendar);
    return 0;
}
