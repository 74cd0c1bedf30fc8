// HandleSlots: the slots behind a handle table, each with a generation count for stale handles.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

// Objects in numbered slots. A slot's generation moves on (modulo GenerationMask + 1) each time its
// object is taken out, so a handle made from an index and a generation stays invalid after the
// object is gone until the slot came round that many times. Freed slots are used again first.
template <class Object, class Mutex, uintptr_t GenerationMask> class HandleSlots {
public:
    // Stores an object; answers the slot it took and that slot's generation.
    void insert(std::shared_ptr<Object> object, size_t& index, uintptr_t& generation)
    {
        std::lock_guard lock(m_mutex);
        if (!m_free_slots.empty()) {
            index = m_free_slots.back();
            m_free_slots.pop_back();
        } else {
            index = m_slots.size();
            m_slots.emplace_back();
        }
        Slot& slot = m_slots[index];
        slot.object = std::move(object);
        generation = slot.generation;
    }

    // The object in a slot, when the generation matches; nullptr otherwise.
    std::shared_ptr<Object> find(size_t index, uintptr_t generation)
    {
        std::lock_guard lock(m_mutex);
        Slot* slot = live(index, generation);
        return slot ? slot->object : nullptr;
    }

    // Empties a slot whose generation matches and answers what it held (nullptr when nothing). The
    // object is handed out so that the caller destroys it outside the lock.
    std::shared_ptr<Object> take(size_t index, uintptr_t generation)
    {
        std::lock_guard lock(m_mutex);
        Slot* slot = live(index, generation);
        if (!slot)
            return nullptr;
        std::shared_ptr<Object> object = std::move(slot->object);
        slot->generation = (generation + 1) & GenerationMask;
        m_free_slots.push_back(index);
        return object;
    }

    // find and take for a handle that `decode` splits into slot and generation (false: no handle).
    template <class Handle, class Decode> std::shared_ptr<Object> find_handle(Handle handle, Decode decode)
    {
        size_t index;
        uintptr_t generation;
        return decode(handle, index, generation) ? find(index, generation) : nullptr;
    }
    template <class Handle, class Decode> std::shared_ptr<Object> take_handle(Handle handle, Decode decode)
    {
        size_t index;
        uintptr_t generation;
        return decode(handle, index, generation) ? take(index, generation) : nullptr;
    }

    Mutex& mutex() { return m_mutex; }

private:
    struct Slot {
        std::shared_ptr<Object> object;
        uintptr_t generation = 0;
    };

    Slot* live(size_t index, uintptr_t generation)
    {
        if (index < m_slots.size() && m_slots[index].object && m_slots[index].generation == generation)
            return &m_slots[index];
        return nullptr;
    }

    Mutex m_mutex;
    std::vector<Slot> m_slots;
    std::vector<size_t> m_free_slots;
};

} // namespace platform
