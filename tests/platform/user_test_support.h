// The message log and the window class the window manager's tests share.
#pragma once

#include "win/kernel.h"
#include "win/sync.h"
#include "win/user.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// One class serves every test file of the test program: it is registered once per process, so its
// procedure and log are shared, not repeated in each file.
namespace user_test {

// Records the messages its windows get, by window, as "name:message" entries.
struct Log {
    std::mutex mutex;
    std::vector<std::string> entries;
    void add(const std::string& e)
    {
        std::lock_guard lock(mutex);
        entries.push_back(e);
    }
    std::vector<std::string> take()
    {
        std::lock_guard lock(mutex);
        auto out = entries;
        entries.clear();
        return out;
    }
};
inline Log g_log;

inline std::string narrow(const char16_t* text)
{
    std::string out;
    for (; text && *text; ++text)
        out += char(*text);
    return out;
}

inline std::string name_of(HWND hwnd)
{
    char16_t text[64] = {};
    GetWindowTextW(hwnd, text, 64);
    return narrow(text);
}

inline LRESULT CALLBACK logging_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_CREATE:
        g_log.add(name_of(hwnd) + ":create");
        break;
    case WM_SIZE:
        g_log.add(name_of(hwnd) + ":size");
        break;
    case WM_MOVE:
        g_log.add(name_of(hwnd) + ":move");
        break;
    case WM_DESTROY:
        g_log.add(name_of(hwnd) + ":destroy");
        break;
    case WM_NCDESTROY:
        g_log.add(name_of(hwnd) + ":ncdestroy");
        break;
    case WM_SETFOCUS:
        g_log.add(name_of(hwnd) + ":setfocus");
        break;
    case WM_KILLFOCUS:
        g_log.add(name_of(hwnd) + ":killfocus");
        break;
    case WM_CAPTURECHANGED:
        g_log.add(name_of(hwnd) + ":capturechanged");
        break;
    case WM_TIMER:
        g_log.add(name_of(hwnd) + ":timer" + std::to_string(wparam));
        break;
    case WM_PAINT:
        g_log.add(name_of(hwnd) + ":paint");
        ValidateRect(hwnd, nullptr);
        return 0;
    case WM_USER + 1:
        return LRESULT(wparam * 2);
    case WM_USER + 20:
        return 1234;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

// Registers a class of a test's own (the first time) and creates a 1x1 pop-up of it.
inline HWND make_of_class(const char16_t* class_name, WNDPROC procedure)
{
    WNDCLASSW wc = {};
    wc.lpfnWndProc = procedure;
    wc.lpszClassName = class_name;
    RegisterClassW(&wc);
    return CreateWindowExW(0, class_name, u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
}

class WindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = logging_proc;
        wc.lpszClassName = u"UserTestClass";
        wc.style = CS_DBLCLKS;
        wc.cbWndExtra = 8;
        RegisterClassW(&wc);
        g_log.take();
    }
    HWND make(const char16_t* name, DWORD style = WS_POPUP, HWND parent = nullptr)
    {
        return CreateWindowExW(
            0, u"UserTestClass", name, style, 0, 0, 100, 50, parent, nullptr, nullptr, nullptr);
    }
};

} // namespace user_test
