// The owned critical section over the system's critical-section calls.
#include "foundation/critical_section.h"

#include "win/sync.h"

struct CriticalSectionCell {
    CRITICAL_SECTION section;
};

CriticalSection::CriticalSection()
    : m_cell(new CriticalSectionCell)
{
    InitializeCriticalSection(&m_cell->section);
}

CriticalSection::~CriticalSection()
{
    // A destroying thread that still holds the lock gives it up first.
    if (m_owner.load(std::memory_order_relaxed) == GetCurrentThreadId()) {
        while (m_depth > 0)
            leave();
    }
    DeleteCriticalSection(&m_cell->section);
    delete m_cell;
}

void CriticalSection::enter()
{
    EnterCriticalSection(&m_cell->section);
    if (m_depth++ == 0)
        m_owner.store(GetCurrentThreadId(), std::memory_order_relaxed);
}

void CriticalSection::leave()
{
    if (--m_depth == 0)
        m_owner.store(0, std::memory_order_relaxed);
    LeaveCriticalSection(&m_cell->section);
}
