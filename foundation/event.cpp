// The owned unnamed event over the system's event calls.
#include "foundation/event.h"

#include "win/kernel.h"
#include "win/sync.h"

// Owns one unnamed event through a heap cell that holds its handle; waiting, setting and resetting
// all go through that cell.
Event::Event(bool manual_reset)
    : m_cell(new HANDLE(CreateEventW(nullptr, manual_reset ? TRUE : FALSE, FALSE, nullptr)))
{
}

Event::~Event()
{
    // The handle is null when creation failed; the cell exists either way.
    if (*m_cell)
        CloseHandle(*m_cell);
    delete m_cell;
}

DWORD Event::wait()
{
    return WaitForSingleObject(*m_cell, INFINITE);
}

DWORD Event::wait(DWORD timeout_ms)
{
    return WaitForSingleObject(*m_cell, timeout_ms);
}

void Event::set()
{
    SetEvent(*m_cell);
}

void Event::reset()
{
    ResetEvent(*m_cell);
}
