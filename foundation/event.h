// Owner of one unnamed system event, manual-reset or auto-reset.
#pragma once

#include "win/types.h"

class Event {
public:
    // The event starts not signalled; manual_reset chooses a manual-reset event.
    explicit Event(bool manual_reset);
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    // Waits without time limit until the event is signalled; gives the wait result.
    DWORD wait();
    // Waits up to the time-out in milliseconds (or INFINITE); gives the wait result.
    DWORD wait(DWORD timeout_ms);
    void set();
    void reset();
    HANDLE handle() const { return *m_cell; }

private:
    HANDLE* m_cell;
};
