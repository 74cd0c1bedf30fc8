// Re-entrant critical sections and the interlocked operations.
#include "sync/waitable.h"
#include "win/sync.h"

#include <mutex>

namespace {

// Puts a heap-allocated recursive mutex behind each section's impl pointer and records beside it
// which thread holds it and how deeply. A section has to be initialised before use; with a null
// impl, entering, leaving and deleting do nothing. The owner is atomic because
// LeaveCriticalSection reads it before knowing whether the caller holds the mutex. The interlocked
// functions are independent of this and use sequentially consistent atomic built-ins.
struct SectionImpl {
    std::recursive_mutex mutex;
    std::atomic<DWORD> owner { 0 };
    int depth = 0; // written by the owner only
};

SectionImpl* impl_of(LPCRITICAL_SECTION section)
{
    return section ? static_cast<SectionImpl*>(section->impl) : nullptr;
}

} // namespace

void InitializeCriticalSection(LPCRITICAL_SECTION section)
{
    if (section)
        section->impl = new SectionImpl;
}

void DeleteCriticalSection(LPCRITICAL_SECTION section)
{
    SectionImpl* impl = impl_of(section);
    if (!impl)
        return;
    // A mutex must not be destroyed while locked, so a deleting thread that still holds it first
    // undoes every level: three enters mean three unlocks.
    if (impl->owner.load() == platform::current_thread_id()) {
        int depth = impl->depth;
        impl->depth = 0;
        impl->owner.store(0);
        while (depth-- > 0)
            impl->mutex.unlock();
    }
    delete impl;
    section->impl = nullptr;
}

void EnterCriticalSection(LPCRITICAL_SECTION section)
{
    SectionImpl* impl = impl_of(section);
    if (!impl)
        return;
    impl->mutex.lock();
    impl->owner.store(platform::current_thread_id());
    ++impl->depth;
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section)
{
    SectionImpl* impl = impl_of(section);
    // try_lock also succeeds for the thread that already holds the mutex, so nested tries work and
    // each needs its own leave.
    if (!impl || !impl->mutex.try_lock())
        return FALSE;
    impl->owner.store(platform::current_thread_id());
    ++impl->depth;
    return TRUE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION section)
{
    SectionImpl* impl = impl_of(section);
    // Unlocking a mutex that the thread does not hold is undefined, so such a call is ignored.
    if (!impl || impl->owner.load() != platform::current_thread_id())
        return;
    // Cleared before the last unlock; afterwards another thread might already have entered, and
    // its owner mark would be wiped.
    if (--impl->depth == 0)
        impl->owner.store(0);
    impl->mutex.unlock();
}

LONG InterlockedIncrement(LONG volatile* value)
{
    return __atomic_add_fetch(value, 1, __ATOMIC_SEQ_CST);
}

LONG InterlockedDecrement(LONG volatile* value)
{
    return __atomic_sub_fetch(value, 1, __ATOMIC_SEQ_CST);
}

LONG InterlockedExchange(LONG volatile* target, LONG value)
{
    return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}

LONG InterlockedCompareExchange(LONG volatile* target, LONG exchange, LONG comparand)
{
    // On a mismatch the built-in writes the value it found into comparand; on a match comparand
    // already equals the old value. Either way the previous value is returned: target 5 with
    // comparand 3 stays 5 and returns 5.
    __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}

LONG InterlockedExchangeAdd(LONG volatile* target, LONG value)
{
    // Returns the value before the addition, unlike InterlockedIncrement, which returns the new
    // one.
    return __atomic_fetch_add(target, value, __ATOMIC_SEQ_CST);
}
