// The device's kernel handle table: typed objects behind handles with generation counts.
#pragma once

#include "win/types.h"

#include <memory>

namespace platform {

enum class KernelType {
    file,
    find,
    event,
    mutex,
    semaphore,
    thread,
    process,
    file_mapping,
    other,
};

// Base of every object a kernel HANDLE stands for. The table keeps a shared reference, so an
// object stays alive while a call that looked it up is still using it after another thread
// closed the handle.
class KernelObject {
public:
    virtual ~KernelObject() = default;
    virtual KernelType type() const = 0;
    // Called once when the last handle to the object is closed (before the table drops it).
    virtual void on_close() { }
};

// Enters the object and returns its new handle (never null or INVALID_HANDLE_VALUE).
HANDLE kernel_insert(std::shared_ptr<KernelObject> object);

// The object behind a handle when it is live and of the expected type; otherwise null, with
// ERROR_INVALID_HANDLE as the last error. A stale handle (closed, slot reused) never matches.
std::shared_ptr<KernelObject> kernel_lookup(HANDLE handle, KernelType expected);
std::shared_ptr<KernelObject> kernel_lookup_any(HANDLE handle);

template <class T>
std::shared_ptr<T> kernel_get(HANDLE handle, KernelType expected)
{
    return std::static_pointer_cast<T>(kernel_lookup(handle, expected));
}

// Removes the handle; false (ERROR_INVALID_HANDLE) when it is not live.
bool kernel_remove(HANDLE handle);

// Thread-local last error, for the platform's own files.
void set_error(DWORD error);

} // namespace platform
