// Input contexts: the composed text waiting for each window, and the Imm calls that read it.
#include "core/kernel_object.h"
#include "user/input_method.h"
#include "user/user_internal.h"

#include <cstring>
#include <deque>
#include <map>
#include <mutex>

namespace platform {

namespace {

// A window's context. Results wait in the order they were composed; the front one is the one
// ImmGetCompositionStringW reads. Once it was read, ImmReleaseContext drops it, and the
// default handling of the same message then leaves the next one alone.
struct InputContext {
    // Zero only until context_locked numbers the context; the HIMC handed to the program is this
    // number, not an address.
    uintptr_t id = 0;
    HWND window = nullptr;
    std::deque<std::u16string> results;
    bool front_read = false;
    // Set by ImmReleaseContext after a read result was dropped, and cleared by the next
    // default_composition, which then takes nothing.
    bool just_released = false;
};

std::mutex g_mutex;
std::map<HWND, InputContext>* g_contexts = new std::map<HWND, InputContext>;
// Numbering starts at 1, so a null HIMC matches no context.
uintptr_t g_next_id = 1;

// The caller holds g_mutex. The first call for a window creates and numbers its context.
InputContext& context_locked(HWND hwnd)
{
    InputContext& context = (*g_contexts)[hwnd];
    if (!context.id) {
        context.id = g_next_id++;
        context.window = hwnd;
    }
    return context;
}

// The handle is compared with the ids and not dereferenced, so an unknown one gives null. The
// caller holds g_mutex as long as it uses the result.
InputContext* context_of_locked(HIMC handle)
{
    const uintptr_t id = reinterpret_cast<uintptr_t>(handle);
    for (auto& [window, context] : *g_contexts)
        if (context.id == id)
            return &context;
    return nullptr;
}

} // namespace

HWND deliver_composition(const std::u16string& text)
{
    if (text.empty())
        return nullptr;
    std::shared_ptr<Window> window;
    HWND target = key_target(window);
    if (!target)
        return nullptr;
    {
        // The text is stored before the message is posted, so the window's thread finds it however
        // soon it handles WM_IME_COMPOSITION.
        std::lock_guard lock(g_mutex);
        context_locked(target).results.push_back(text);
    }
    // A closed or full queue refuses the post. No message then announces the text, so the entry at
    // the back is dropped again.
    if (!post_to_queue(*window->queue, target, WM_IME_COMPOSITION, WPARAM(text.back()), GCS_RESULTSTR)) {
        std::lock_guard lock(g_mutex);
        InputContext& context = context_locked(target);
        if (!context.results.empty())
            context.results.pop_back();
        return nullptr;
    }
    return target;
}

LRESULT default_composition(HWND hwnd, LPARAM changes)
{
    if (!(changes & GCS_RESULTSTR))
        return 0;
    std::u16string text;
    {
        std::lock_guard lock(g_mutex);
        auto found = g_contexts->find(hwnd);
        if (found == g_contexts->end())
            return 0;
        InputContext& context = found->second;
        if (context.just_released) {
            context.just_released = false; // the window's own handler took this message's text
            return 0;
        }
        if (context.results.empty())
            return 0;
        text = std::move(context.results.front());
        context.results.pop_front();
        context.front_read = false;
    }
    // The text was moved out and g_mutex released first, because SendMessageW runs the window
    // procedure, which may call the Imm functions that lock it.
    for (char16_t unit : text)
        SendMessageW(hwnd, WM_CHAR, WPARAM(unit), 1);
    return 0;
}

} // namespace platform

using namespace platform;

HIMC ImmGetContext(HWND hwnd)
{
    if (!find_window(hwnd)) {
        set_error(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    std::lock_guard lock(g_mutex);
    return reinterpret_cast<HIMC>(context_locked(hwnd).id);
}

LONG ImmGetCompositionStringW(HIMC handle, DWORD index, LPVOID buffer, DWORD buffer_bytes)
{
    std::lock_guard lock(g_mutex);
    InputContext* context = context_of_locked(handle);
    if (!context)
        return IMM_ERROR_GENERAL;
    if (index == GCS_COMPSTR)
        return 0;
    if (index != GCS_RESULTSTR)
        return IMM_ERROR_GENERAL;
    if (context->results.empty())
        return 0;
    const std::u16string& text = context->results.front();
    const DWORD bytes = DWORD(text.size() * sizeof(char16_t));
    // Asking for the size does not count as reading, so a release after it keeps the result.
    if (!buffer || buffer_bytes == 0)
        return LONG(bytes);
    // Sizes are in bytes and only whole units are copied: for a text of 10 bytes and a buffer of
    // 7, 7 / 2 * 2 gives 6 bytes, three units. No terminator is added.
    const DWORD copied = std::min<DWORD>(bytes, buffer_bytes) / sizeof(char16_t) * sizeof(char16_t);
    std::memcpy(buffer, text.data(), copied);
    context->front_read = true;
    return LONG(copied);
}

BOOL ImmReleaseContext(HWND hwnd, HIMC handle)
{
    std::lock_guard lock(g_mutex);
    InputContext* context = context_of_locked(handle);
    if (!context || context->window != hwnd)
        return FALSE;
    // Without a read the result stays at the front, for default_composition to send as WM_CHAR.
    if (context->front_read) {
        context->front_read = false;
        if (!context->results.empty())
            context->results.pop_front();
        context->just_released = true;
    }
    return TRUE;
}
