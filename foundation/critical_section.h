// Owned critical section of the system and the scoped lock that takes it around a block.
#pragma once

#include <atomic>
#include <cstdint>

struct CriticalSectionCell;

// A re-entrant lock for threads of one process. The system critical section lives on the heap
// so that the object's address may change without moving the lock.
class CriticalSection {
public:
    CriticalSection();
    ~CriticalSection();
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void enter();
    void leave();

private:
    CriticalSectionCell* m_cell;
    // The thread that holds the lock and how often it entered; only changed while it is held.
    std::atomic<uint32_t> m_owner { 0 };
    int m_depth { 0 };
};

// Enters a critical section for the lifetime of the object, so every return path leaves it.
class ScopedLock {
public:
    explicit ScopedLock(CriticalSection* section)
        : m_section(section)
    {
        if (m_section)
            m_section->enter();
    }
    explicit ScopedLock(CriticalSection& section)
        : ScopedLock(&section)
    {
    }
    ~ScopedLock()
    {
        if (m_section)
            m_section->leave();
    }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    CriticalSection* m_section;
};
