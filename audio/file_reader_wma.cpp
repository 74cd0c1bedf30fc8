// The WMA host window with its media player control, and the reader that measures and drives it.
#include "audio/file_reader_wma.h"

#include "foundation/log.h"

#include "win/kernel.h"

#include <atomic>
#include <cstdint>

namespace {

// Readers alive, and the next of the four staggered window places.
std::atomic<int> g_alive { 0 };
std::atomic<int> g_next_slot { 0 };

constexpr const char16_t* host_class = u"WMAWindow";
constexpr int view_id = 1000;

long long as_integer(HWND window)
{
    // The handle is widened to a plain integer so that the log shows it as a number.
    return (long long)reinterpret_cast<intptr_t>(window);
}

// A window of the ATLAXWIN_CLASS class takes its window text as the name of the control to create,
// so this text is passed as the title in OnCreate.
constexpr const char16_t* control_class_text = u"{22D6F312-B0F6-11D0-94AB-0080C74C7E95}";

} // namespace

// The player pointer may be null already, because the reader's destructor releases it and clears
// it first.
WMAWindow::~WMAWindow()
{
    destroy();
    if (m_spWMPPlayer) {
        m_spWMPPlayer->Release();
        m_spWMPPlayer = nullptr;
    }
}

// The object's address travels as the last argument of CreateWindowExW and comes back in the
// CREATESTRUCTW of WM_CREATE, which is the only message handled here.
LRESULT CALLBACK WMAWindow::window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_CREATE) {
        auto* self = static_cast<WMAWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
        SetWindowLongW(window, GWL_USERDATA, reinterpret_cast<LONG_PTR>(self));
        // WM_CREATE arrives before CreateWindowExW returns, and OnCreate needs this handle as the
        // parent of the child window.
        self->m_hWnd = window;
        return self->OnCreate();
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

bool WMAWindow::create(const RECT& rect)
{
    // The class is registered once per process; the result, even a failure, is kept for later
    // windows.
    static const bool registered = [] {
        WNDCLASSW window_class {};
        window_class.lpfnWndProc = window_procedure;
        window_class.lpszClassName = host_class;
        return RegisterClassW(&window_class) != 0;
    }();
    if (!registered)
        return false;
    // The rectangle holds edges but the call wants width and height: 0, 26, 240, 56 gives 240 by
    // 30. Without WS_VISIBLE the window stays hidden.
    HWND window = CreateWindowExW(WS_EX_TOPMOST, host_class, u"Windows Media", 0, rect.left, rect.top,
        rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr, nullptr, this);
    m_hWnd = window;
    return window != nullptr;
}

// Destroying the host destroys its child too, so m_wndView is only cleared. The player reference
// is left for the caller to release. DestroyWindow works only on the thread that created the
// window.
void WMAWindow::destroy()
{
    if (m_hWnd) {
        DestroyWindow(m_hWnd);
        m_hWnd = nullptr;
        m_wndView = nullptr;
    }
}

// Returns 0 whatever fails, so the window itself is still created; a missing control shows later,
// when Play returns false.
LRESULT WMAWindow::OnCreate()
{
    get_log() << u"WMAWindow::OnCreate Begin\n";
    AtlAxWinInit();
    m_wndView = CreateWindowExW(0, ATLAXWIN_CLASS, control_class_text, WS_CHILD | WS_VISIBLE, 0, 254, 240, 14,
        m_hWnd, reinterpret_cast<HMENU>(intptr_t(view_id)), nullptr, nullptr);
    if (m_wndView) {
        IUnknown* control = nullptr;
        // AtlAxGetControl hands over a reference of its own, released below. QueryInterface adds a
        // second one, which m_spWMPPlayer keeps.
        if (AtlAxGetControl(m_wndView, &control) >= 0 && control) {
            void* player = nullptr;
            if (control->QueryInterface(IID_IMediaPlayer, &player) >= 0)
                m_spWMPPlayer = static_cast<IMediaPlayer*>(player);
            control->Release();
        }
    } else {
        get_log() << u"!m_wndView.m_hWnd\n";
    }
    // The chain stops at the first failing call and logs it. The player is kept in that case, so a
    // control that could not be hidden still plays.
    if (!m_spWMPPlayer) {
        get_log() << u"FAILED(m_wndView.QueryControl(&m_spWMPPlayer))\n";
    } else if (m_spWMPPlayer->put_ShowControls(VARIANT_FALSE) < 0) {
        get_log() << u"FAILED(m_spWMPPlayer->put_ShowControls\n";
    } else if (m_spWMPPlayer->put_ShowPositionControls(VARIANT_FALSE) < 0) {
        get_log() << u"FAILED(m_spWMPPlayer->put_ShowPositionControls\n";
    } else if (m_spWMPPlayer->put_ShowAudioControls(VARIANT_FALSE) < 0) {
        get_log() << u"FAILED(m_spWMPPlayer->put_ShowAudioControls\n";
    } else if (m_spWMPPlayer->put_ShowTracker(VARIANT_FALSE) < 0) {
        get_log() << u"FAILED(m_spWMPPlayer->put_ShowTracker\n";
    } else {
        get_log() << u"WMAWindow::OnCreate End\n";
    }
    return 0;
}

// Loads the file without starting it; the sound starts when set_paused(false) calls the control's
// own Play.
bool WMAWindow::Play(const std::u16string& path)
{
    if (!m_spWMPPlayer)
        return false;
    get_log() << u"WMAWindow::Play Begin\n";
    // AutoStart has to be off before the file is named, or the control could start by itself once
    // it has loaded.
    if (m_spWMPPlayer->Stop() < 0 || m_spWMPPlayer->put_CurrentPosition(0.0) < 0
        || m_spWMPPlayer->put_AutoStart(VARIANT_FALSE) < 0)
        return false;
    BSTR name = SysAllocStringLen(path.data(), UINT(path.size()));
    HRESULT named = m_spWMPPlayer->put_FileName(name);
    // Freed before the result is tested, so both outcomes release the string.
    SysFreeString(name);
    if (named < 0)
        return false;
    get_log() << u"Begin waiting for player GetForegroundWindow()=" << as_integer(GetForegroundWindow())
              << u"\n";
    get_log() << u"m_wndView.m_hWnd=" << as_integer(m_wndView) << u"\n";
    get_log() << u"m_hWnd=" << as_integer(m_hWnd) << u"\n";
    // Loading goes on in the background, so the state is polled about every 100 ms. The wait ends
    // when the control is ready or reports an error, and both lead to true; a failed query counts
    // as not ready.
    for (;;) {
        LONG ready = 0;
        if (m_spWMPPlayer->get_ReadyState(&ready) < 0)
            ready = 0;
        if (ready == mpReadyComplete)
            break;
        VARIANT_BOOL failed = VARIANT_FALSE;
        if (m_spWMPPlayer->get_HasError(&failed) >= 0 && failed == VARIANT_TRUE)
            break;
        MSG message;
        // The control lives on this thread and needs its messages delivered while it loads. The
        // range starts at WM_USER, which leaves ordinary input and paint messages in the queue.
        while (PeekMessageW(&message, nullptr, WM_USER, 65000, PM_REMOVE)) {
            get_log() << u"Hwnd=" << as_integer(message.hwnd) << u" Message=" << message.message
                      << u" wParam=" << (unsigned long long)message.wParam << u" lParam="
                      << (long long)message.lParam;
            // What the form loop's dispatch does for messages of this range.
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        Sleep(100);
    }
    get_log() << u"End waiting for player\n";
    return true;
}

// Only a reader made while no other is alive gets a window and a player. Another one stays closed,
// and its methods fall back to fixed values.
FileReaderWMA::FileReaderWMA(const std::u16string& path)
{
    int slot = g_next_slot.load();
    g_next_slot = (slot + 1) % 4;
    if (g_alive.load() == 0) {
        // Places are 50 pixels apart: slot 3 spans 176 to 206, and the next reader starts again at
        // slot 0.
        RECT rect { 0, 26 + 50 * slot, 240, 56 + 50 * slot };
        m_host.create(rect);
        m_open = m_host.Play(path);
    }
    // Counted even when nothing was opened, because the destructor always counts down.
    ++g_alive;
}

// Playback stops while the control still has its window. The pointer is cleared after its release
// because the destructor of m_host runs next and would release it again.
FileReaderWMA::~FileReaderWMA()
{
    --g_alive;
    if (m_host.m_hWnd) {
        if (m_host.m_spWMPPlayer)
            m_host.m_spWMPPlayer->Stop();
        m_host.destroy();
    }
    if (m_host.m_spWMPPlayer) {
        m_host.m_spWMPPlayer->Release();
        m_host.m_spWMPPlayer = nullptr;
    }
}

bool FileReaderWMA::is_open()
{
    ScopedLock guard(m_lock);
    return m_open;
}

bool FileReaderWMA::is_eof()
{
    // position() and size() take the same lock again, so it must allow nested locking by one
    // thread.
    ScopedLock guard(m_lock);
    return position() >= size();
}

int32_t FileReaderWMA::bit_rate()
{
    ScopedLock guard(m_lock);
    LONG value = 0;
    if (!m_host.m_spWMPPlayer || m_host.m_spWMPPlayer->get_Bandwidth(&value) < 0)
        return 0;
    return value;
}

int32_t FileReaderWMA::size()
{
    ScopedLock guard(m_lock);
    // Without a player the 1.0 stays and the size is 1000 ms, while the position is 0, so is_eof
    // is false. A failed query gives 0 instead.
    double duration = 1.0;
    if (m_host.m_spWMPPlayer && m_host.m_spWMPPlayer->get_Duration(&duration) < 0)
        duration = 0;
    return time_to_bytes(duration);
}

int32_t FileReaderWMA::position()
{
    ScopedLock guard(m_lock);
    LONG state = 4;
    if (m_host.m_spWMPPlayer && m_host.m_spWMPPlayer->get_PlayState(&state) < 0)
        state = 0;
    // A change from playing to stopped is taken as the end and reported as the full size, which
    // makes is_eof true. m_last_play_state is left at playing, so later calls answer the same
    // until another state is seen. This works only if a call came while the control was playing.
    if (m_last_play_state == mpPlaying && state == mpStopped)
        return size();
    m_last_play_state = state;
    double seconds = 0;
    if (m_host.m_spWMPPlayer && m_host.m_spWMPPlayer->get_CurrentPosition(&seconds) < 0)
        seconds = 0;
    return time_to_bytes(seconds);
}

// The position is given in milliseconds and the control takes seconds: 2500 becomes 2.5.
void FileReaderWMA::seek(int32_t ms)
{
    ScopedLock guard(m_lock);
    if (m_host.m_spWMPPlayer)
        m_host.m_spWMPPlayer->put_CurrentPosition(bytes_to_time(ms));
}

bool FileReaderWMA::set_paused(bool paused)
{
    ScopedLock guard(m_lock);
    if (m_host.m_spWMPPlayer) {
        if (paused)
            m_host.m_spWMPPlayer->Pause();
        else
            m_host.m_spWMPPlayer->Play();
    }
    // Kept even without a player, so is_paused reports the last request and not the control's own
    // state.
    m_paused = paused;
    return true;
}

bool FileReaderWMA::is_paused()
{
    ScopedLock guard(m_lock);
    return m_paused;
}
