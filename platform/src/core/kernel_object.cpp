// The kernel handle table and the thread's last error.
#include "core/kernel_object.h"
#include "core/handle_slots.h"
#include "win/kernel.h"

namespace platform {

namespace {

// A handle value is (slot index + 1) << 12 | generation (12 bits), so it is never null, never
// INVALID_HANDLE_VALUE, and a closed handle stays invalid until its slot came round 4096 times.
constexpr uintptr_t generation_bits = 12;
constexpr uintptr_t generation_mask = (uintptr_t(1) << generation_bits) - 1;

using Table = HandleSlots<KernelObject, std::mutex, generation_mask>;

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
    size_t index;
    uintptr_t generation;
    table().insert(std::move(object), index, generation);
    return reinterpret_cast<HANDLE>(((index + 1) << generation_bits) | generation);
}

std::shared_ptr<KernelObject> kernel_lookup_any(HANDLE handle)
{
    if (auto object = table().find_handle(handle, decode))
        return object;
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
    std::shared_ptr<KernelObject> object = table().take_handle(handle, decode);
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
