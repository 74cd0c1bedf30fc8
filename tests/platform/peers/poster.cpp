// A process of the device that posts three messages to the window "PostTarget" (WM_USER + 8 with
// wParam 1, 2, 3) and ends at once.
#include "win/user.h"

int main()
{
    HWND target = FindWindowW(u"PostTarget", nullptr);
    if (!target)
        return 2;
    for (WPARAM i = 1; i <= 3; ++i)
        if (!PostMessageW(target, WM_USER + 8, i, 0))
            return 3;
    return 0;
}
