// A program that runs active timers across the wrap of the 32-bit tick count; started by the
// tests with the tick count offset to just before the wrap. Ends with 0 when the timers fired in
// order and not early.
#include "foundation/active_object.h"
#include "foundation/application.h"

#include "win/kernel.h"
#include "win/user.h"

#include <vector>

namespace {

class Journal : public TimerListener {
public:
    void on_timer(ActiveTimer& timer) override
    {
        fired.push_back(&timer);
        ticks.push_back(GetTickCount());
    }
    std::vector<ActiveTimer*> fired;
    std::vector<DWORD> ticks;
};

} // namespace

int main()
{
    DWORD start = GetTickCount();
    if (start < 0xFFFFF000u)
        return 2; // not close enough to the wrap to tell anything
    Application application(nullptr, u"TimerWrap");
    Journal journal;
    ActiveTimer late(journal), early(journal);
    late.start(1.5 + (0xFFFFFFFFu - start) / 1000.0); // fires well after the wrap
    early.start(0.01); // fires before it
    while (journal.fired.size() < 2 && GetTickCount() - start < 20000) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
    if (journal.fired.size() != 2 || journal.fired[0] != &early || journal.fired[1] != &late)
        return 3;
    if (journal.ticks[1] - start < 1500)
        return 4; // fired early
    if (journal.ticks[1] > 0x80000000u)
        return 5; // the tick count did not wrap meanwhile
    return 0;
}
