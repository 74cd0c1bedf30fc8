// The kernel handle table and the thread's last error.
#include "core/kernel_object.h"
#include "win/kernel.h"

#include <mutex>
#include <vector>

namespace platform {

namespace {

// A handle value is (slot index + 1) << 12 | generation (12 bits), so it is never null, never
// INVALID_HANDLE_VALUE, and a closed handle stays invalid until its slot came round 4096 times.
constexpr uintptr_t generation_bits = 12;
constexpr uintptr_t generation_mask = (uintptr_t(1) << generation_bits) - 1;

struct Slot {
    std::shared_ptr<KernelObject> object;
    uintptr_t generation = 0;
};

struct Table {
    std::mutex mutex;
    std::vector<Slot> slots;
    std::vector<size_t> free_slots;
};

Table& table()
{
    static Table* t = new Table; // never destroyed: handles may be closed during exit
    return *t;
}

thread_local DWORD t_last_error = 0;

bool decode(HANDLE handle, size_t& index, uintptr_t& generation)
{
    uintptr_t value = reinterpret_cast<uintptr_t>(handle);
    if (value == 0 || handle == INVALID_HANDLE_VALUE || (value >> generation_bits) == 0)
        return false;
    index = (value >> generation_bits) - 1;
    generation = value & generation_mask;
    return true;
}

} // namespace

HANDLE kernel_insert(std::shared_ptr<KernelObject> object)
{
    Table& t = table();
    std::lock_guard lock(t.mutex);
    size_t index;
    if (!t.free_slots.empty()) {
        index = t.free_slots.back();
        t.free_slots.pop_back();
    } else {
        index = t.slots.size();
        t.slots.emplace_back();
    }
    Slot& slot = t.slots[index];
    slot.object = std::move(object);
    return reinterpret_cast<HANDLE>(((index + 1) << generation_bits) | slot.generation);
}

std::shared_ptr<KernelObject> kernel_lookup_any(HANDLE handle)
{
    size_t index;
    uintptr_t generation;
    if (decode(handle, index, generation)) {
        Table& t = table();
        std::lock_guard lock(t.mutex);
        if (index < t.slots.size() && t.slots[index].object && t.slots[index].generation == generation)
            return t.slots[index].object;
    }
    set_error(ERROR_INVALID_HANDLE);
    return nullptr;
}

std::shared_ptr<KernelObject> kernel_lookup(HANDLE handle, KernelType expected)
{
    auto object = kernel_lookup_any(handle);
    if (object && object->type() != expected) {
        set_error(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return object;
}

bool kernel_remove(HANDLE handle)
{
    size_t index;
    uintptr_t generation;
    std::shared_ptr<KernelObject> object;
    if (decode(handle, index, generation)) {
        Table& t = table();
        std::lock_guard lock(t.mutex);
        if (index < t.slots.size() && t.slots[index].object && t.slots[index].generation == generation) {
            object = std::move(t.slots[index].object);
            t.slots[index].generation = (generation + 1) & generation_mask;
            t.free_slots.push_back(index);
        }
    }
    if (!object) {
        set_error(ERROR_INVALID_HANDLE);
        return false;
    }
    // One handle per object: closing the handle is closing the object.
    object->on_close();
    return true;
}

void set_error(DWORD error)
{
    t_last_error = error;
}

} // namespace platform

DWORD GetLastError()
{
    return platform::t_last_error;
}

void SetLastError(DWORD error)
{
    platform::t_last_error = error;
}

BOOL CloseHandle(HANDLE handle)
{
    return platform::kernel_remove(handle) ? TRUE : FALSE;
}
