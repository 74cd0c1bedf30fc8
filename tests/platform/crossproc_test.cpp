// Two processes of one device: messages between them, the device-wide window list, named objects.
#include "temp_device.h"
#include "win/kernel.h"
#include "win/sync.h"
#include "win/user.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

// The static initializer copies the peer once per test process, replacing an older copy, before
// the first path is handed out. Temp/wm_peer.exe under the device root is \Temp\wm_peer.exe to the
// device.
const char16_t* peer_program()
{
    static bool installed = [] {
        std::filesystem::path from = std::string(WAVORIUM_TEST_PEERS) + "/platform_wm_peer";
        std::filesystem::path to = test_support::temp_device_root() + "/Temp/wm_peer.exe";
        std::filesystem::create_directories(to.parent_path());
        std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
        return true;
    }();
    (void)installed;
    return u"\\Temp\\wm_peer.exe";
}

// A peer process; it ends (killed) with the object unless it ended by itself.
class Peer {
public:
    // The role is the peer's whole command line. The event is created before the process starts,
    // so that a signal sent early is not lost.
    explicit Peer(const std::u16string& role, bool wait_ready = true)
    {
        HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, u"wm-peer-ready");
        // The event is manual-reset and named, so one that still exists from an earlier peer could
        // be signalled and make this peer look ready too soon.
        ResetEvent(ready);
        // CreateProcessW takes a writable command line, hence the copy.
        std::u16string line = role;
        PROCESS_INFORMATION pi = {};
        if (CreateProcessW(
                peer_program(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi)) {
            CloseHandle(pi.hThread);
            m_process = pi.hProcess;
            m_pid = pi.dwProcessId;
            // Waiting on the process as well ends the wait at once if the peer dies. Only the
            // event, at index 0, gives WAIT_OBJECT_0; the process gives WAIT_OBJECT_0 + 1. If both
            // are signalled the lower index wins, so a peer that signalled and then ended still
            // counts as ready.
            if (wait_ready)
                m_ready
                    = WaitForMultipleObjects(2, std::vector<HANDLE> { ready, m_process }.data(), FALSE, 10000)
                    == WAIT_OBJECT_0;
        }
        CloseHandle(ready);
    }
    ~Peer()
    {
        if (m_process) {
            if (WaitForSingleObject(m_process, 0) == WAIT_TIMEOUT)
                TerminateProcess(m_process, 9);
            // Termination does not finish within the call, so the destructor waits for the end
            // before it closes the handle.
            WaitForSingleObject(m_process, 5000);
            CloseHandle(m_process);
        }
    }
    bool ready() const { return m_ready; }
    HANDLE process() const { return m_process; }
    DWORD pid() const { return m_pid; }
    DWORD exit_code(DWORD wait_ms = 10000)
    {
        // A timeout or a peer that never started gives 0xFFFFFFFF, which differs from every exit
        // code that the tests expect.
        if (WaitForSingleObject(m_process, wait_ms) != WAIT_OBJECT_0)
            return 0xFFFFFFFF;
        DWORD code = 0;
        GetExitCodeProcess(m_process, &code);
        return code;
    }

private:
    HANDLE m_process = nullptr;
    DWORD m_pid = 0;
    bool m_ready = false;
};

struct NMHDR_LIKE {
    HWND from;
    UINT_PTR id;
    UINT code;
};

// Answers for the windows on this side. The same WM_USER + 1 gets 5 here but is doubled by the
// server (21 gives 42), so the result tells which process answered.
LRESULT CALLBACK test_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_USER + 3)
        return LRESULT(wparam + 10);
    if (message == WM_USER + 1)
        return 5;
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

class CrossProcess : public testing::Test {
protected:
    void SetUp() override
    {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = test_proc;
        wc.lpszClassName = u"CrossTest";
        // Runs before each test; from the second on the class already exists, and the result is
        // not checked because the earlier registration still serves.
        RegisterClassW(&wc);
        m_window = CreateWindowExW(
            0, u"CrossTest", u"test", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    }
    void TearDown() override { DestroyWindow(m_window); }

    // Waits (pumping) for a posted WM_USER + 8 and gives its wParam, or -1.
    long wait_post_back()
    {
        DWORD start = GetTickCount();
        MSG msg;
        // The unsigned difference stays right when the tick count wraps.
        while (GetTickCount() - start < 5000) {
            // The filter takes only the awaited message and leaves other posted ones queued. Each
            // call consumes one answer, so tests that expect several must wait once per answer.
            if (PeekMessageW(&msg, nullptr, WM_USER + 8, WM_USER + 8, PM_REMOVE))
                return long(msg.wParam);
            // With no handles given it wakes on new input, or after 50 ms, so the time limit is
            // checked regularly.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        }
        return -1;
    }

    HWND m_window = nullptr;
};

TEST_F(CrossProcess, SendReachesTheOtherProcessAndCopiesTheData)
{
    Peer peer(u"server");
    // The server's window can be looked up only once the peer has reported ready.
    ASSERT_TRUE(peer.ready());
    HWND server = FindWindowW(u"PeerServer", u"Server");
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(SendMessageW(server, WM_USER + 1, 21, 0), 42);

    struct Case {
        ULONG_PTR data;
        std::string bytes;
    };
    for (const Case& c : { Case { 0, "" }, Case { 3, "hello" }, Case { 1, std::string(70000, 'x') } }) {
        COPYDATASTRUCT copy
            = { c.data, DWORD(c.bytes.size()), c.bytes.empty() ? nullptr : (void*)c.bytes.data() };
        // The expected answer depends on the data value, the length and every byte. For 3 and
        // "hello" it is 300000 + 5000 + 532 = 305532. The 70000-byte case exceeds what a 16-bit
        // length can hold.
        LRESULT expected = LRESULT(c.data) * 100000 + LRESULT(c.bytes.size()) * 1000;
        for (unsigned char b : c.bytes)
            expected += b;
        EXPECT_EQ(SendMessageW(server, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy)), expected)
            << c.bytes.size();
    }
    DWORD pid = 0;
    EXPECT_NE(GetWindowThreadProcessId(server, &pid), 0u);
    EXPECT_EQ(pid, peer.pid());
    char16_t text[16];
    EXPECT_EQ(GetWindowTextW(server, text, 16), 6);
    EXPECT_EQ(std::u16string(text), u"Server");
    EXPECT_EQ(GetClassNameW(server, text, 16), 10);
    EXPECT_TRUE(IsWindowEnabled(server));
    EXPECT_FALSE(IsWindowVisible(server));
}

TEST_F(CrossProcess, TextTravelsAndForeignPointersAreNotFollowed)
{
    Peer peer(u"server");
    ASSERT_TRUE(peer.ready());
    HWND server = FindWindowW(u"PeerServer", nullptr);
    EXPECT_TRUE(SetWindowTextW(server, u"Renamed"));
    char16_t text[16];
    // The buffer lies in this process, so the text has to be copied back to it; 7 is the length
    // without the terminator.
    EXPECT_EQ(SendMessageW(server, WM_GETTEXT, 16, reinterpret_cast<LPARAM>(text)), 7);
    EXPECT_EQ(std::u16string(text), u"Renamed");
    EXPECT_EQ(GetWindowTextLengthW(server), 7);
    EXPECT_EQ(FindWindowW(nullptr, u"Renamed"), server);
    // A pointer into this process means nothing there: the message is answered with 0 unrun.
    NMHDR_LIKE header {};
    EXPECT_EQ(SendMessageW(server, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header)), 0);
    EXPECT_EQ(SendMessageW(server, WM_USER + 1, 3, 0), 6) << "the server is still there";
}

TEST_F(CrossProcess, TheWaitingSenderServesWhatIsSentBackToIt)
{
    Peer peer(u"server");
    ASSERT_TRUE(peer.ready());
    HWND server = FindWindowW(u"PeerServer", nullptr);
    // The server is given m_window and sends to it while this thread is still inside SendMessageW.
    // Unless the waiting call runs test_proc, both sides would wait for each other.
    EXPECT_EQ(SendMessageW(server, WM_USER + 2, 5, reinterpret_cast<LPARAM>(m_window)), 16);
}

TEST_F(CrossProcess, SendsRunInsideTheTargetsNestedLoop)
{
    Peer peer(u"server");
    ASSERT_TRUE(peer.ready());
    HWND server = FindWindowW(u"PeerServer", nullptr);
    // Atomic because the sending thread writes it while this one reads it; -1 means that the send
    // has not returned.
    std::atomic<LRESULT> nested { -1 };
    std::thread first([&] { nested = SendMessageW(server, WM_USER + 4, 0, 0); });
    // While the server sits in its nested loop, another send is answered there.
    Sleep(100);
    EXPECT_EQ(SendMessageW(server, WM_USER + 1, 4, 0), 8);
    EXPECT_EQ(nested.load(), -1);
    // This post ends the nested loop and lets the first send return 77. It must come before the
    // join, which would otherwise wait on a send that has no reason to end.
    EXPECT_TRUE(PostMessageW(server, WM_USER + 5, 0, 0));
    first.join();
    EXPECT_EQ(nested.load(), 77);
}

TEST_F(CrossProcess, KillingTheTargetDuringASendReturnsZero)
{
    Peer peer(u"server");
    ASSERT_TRUE(peer.ready());
    HWND server = FindWindowW(u"PeerServer", nullptr);
    std::atomic<LRESULT> result { -1 };
    std::thread sender([&] { result = SendMessageW(server, WM_USER + 6, 0, 0); });
    Sleep(100);
    // Shows that the send was pending when the process was killed, so the 0 below comes from the
    // kill and not from an ordinary answer.
    EXPECT_EQ(result.load(), -1) << "still waiting";
    TerminateProcess(peer.process(), 9);
    sender.join();
    EXPECT_EQ(result.load(), 0);
    EXPECT_FALSE(IsWindow(server));
    EXPECT_EQ(SendMessageW(server, WM_USER + 1, 1, 0), 0);
    EXPECT_EQ(SendMessageW(m_window, WM_USER + 1, 0, 0), 5) << "the sender stays usable";
}

TEST_F(CrossProcess, PostsAndBroadcastsReachTheOtherProcess)
{
    Peer peer(u"server");
    ASSERT_TRUE(peer.ready());
    HWND server = FindWindowW(u"PeerServer", nullptr);
    // Passes m_window as the address for the reply: 41 goes out and 42 is posted back.
    EXPECT_TRUE(PostMessageW(server, WM_USER + 7, 41, reinterpret_cast<LPARAM>(m_window)));
    EXPECT_EQ(wait_post_back(), 42);
    // The broadcast carries no window to answer to. Its reply is taken before the next broadcast,
    // so the two answers of 100 are not confused.
    EXPECT_EQ(SendMessageW(HWND_BROADCAST, WM_USER + 9, 0, 0), TRUE);
    EXPECT_EQ(wait_post_back(), 100);
    EXPECT_TRUE(PostMessageW(HWND_BROADCAST, WM_USER + 9, 0, 0));
    EXPECT_EQ(wait_post_back(), 100);
}

// The titles of the top-level windows of this test and its peer, in their order; windows that
// other tests of this process left are not counted.
std::vector<std::u16string> top_level_titles()
{
    std::vector<std::u16string> titles;
    // The lambda captures nothing, so that it converts to a plain callback; the vector travels
    // through the LPARAM. Returning TRUE for skipped windows as well keeps the enumeration going.
    EnumWindows(
        [](HWND hwnd, LPARAM p) -> BOOL {
            char16_t name[64] = {};
            GetClassNameW(hwnd, name, 64);
            std::u16string class_name(name);
            if (class_name != u"CrossTest" && class_name != u"PeerWindows")
                return TRUE;
            char16_t text[64] = {};
            GetWindowTextW(hwnd, text, 64);
            reinterpret_cast<std::vector<std::u16string>*>(p)->push_back(text);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&titles));
    return titles;
}

TEST_F(CrossProcess, EnumWindowsListsEveryProcessInZOrderAndFollowsTheForeground)
{
    Peer peer(u"windows");
    ASSERT_TRUE(peer.ready());
    HWND c = CreateWindowExW(
        0, u"CrossTest", u"test-c", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    // Listed from the top down. New windows go on top: "test" came from SetUp, then the peer's
    // two, then "test-c".
    EXPECT_EQ(top_level_titles(), (std::vector<std::u16string> { u"test-c", u"peer-b", u"peer-a", u"test" }));
    // The class name is written in lower case on purpose of the lookup, which ignores case for
    // classes.
    HWND a = FindWindowW(u"peerwindows", u"peer-a");
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(SetForegroundWindow(a));
    EXPECT_EQ(GetForegroundWindow(), a);
    EXPECT_EQ(top_level_titles(), (std::vector<std::u16string> { u"peer-a", u"test-c", u"peer-b", u"test" }));
    EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), c);
    // Removed first, so that after the kill only the window from SetUp remains in the list.
    DestroyWindow(c);
    TerminateProcess(peer.process(), 9);
    WaitForSingleObject(peer.process(), 5000);
    EXPECT_EQ(top_level_titles(), (std::vector<std::u16string> { u"test" }))
        << "a killed process's windows go";
    // The foreground window belonged to the killed peer, and no other window takes its place.
    EXPECT_EQ(GetForegroundWindow(), nullptr);
}

TEST(CrossProcessObjects, NamedMutexIsAbandonedWhenItsOwnerProcessEnds)
{
    // Created without an owner. This handle keeps the mutex alive after the peer ends, so the
    // abandoned state can still be seen.
    HANDLE mutex = CreateMutexW(nullptr, FALSE, u"cross-mutex");
    {
        Peer peer(u"mutex cross-mutex");
        ASSERT_TRUE(peer.ready());
        EXPECT_EQ(peer.exit_code(), 0u);
    }
    // WAIT_ABANDONED also grants ownership, which is why the release succeeds. The state is
    // reported once; the next wait gives WAIT_OBJECT_0.
    EXPECT_EQ(WaitForSingleObject(mutex, 5000), WAIT_ABANDONED);
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(mutex));
    CloseHandle(mutex);
}

TEST(CrossProcessObjects, NamedMappingIsSharedAndStartsZeroed)
{
    HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 64, u"cross-map");
    // Read directly after the creation: an existing mapping of that name would give
    // ERROR_ALREADY_EXISTS, and its content need not be zero.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
    auto* word = static_cast<DWORD*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_NE(word, nullptr);
    EXPECT_EQ(word[0], 0u);
    word[0] = 41;
    {
        // No ready signal is awaited, since exit_code waits for the end. The peer returns the 41
        // it found and leaves 42 behind.
        Peer peer(u"mapping cross-map", false);
        EXPECT_EQ(peer.exit_code(), 41u);
    }
    EXPECT_EQ(word[0], 42u);
    // An open view keeps the mapping alive just as a handle does, so both must go before the name
    // disappears.
    UnmapViewOfFile(word);
    CloseHandle(mapping);
    // Gone with the last holder: the peer finds no mapping to open.
    Peer peer(u"mapping cross-map", false);
    EXPECT_EQ(peer.exit_code(), 200u);
}

TEST(CrossProcessObjects, NamedEventIsSetByAnotherProcess)
{
    // Auto-reset, so the first successful wait consumes the signal and the last wait times out.
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, u"cross-event");
    Peer peer(u"event cross-event", false);
    EXPECT_EQ(WaitForSingleObject(event, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(peer.exit_code(), 0u);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    CloseHandle(event);
}

TEST(CrossProcessObjects, ClipboardIsOneForTheDevice)
{
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_TRUE(EmptyClipboard());
    // Five letters and the terminator at 2 bytes each make 12. The block is filled through its
    // handle, which is its address, and belongs to the clipboard once it is set.
    HLOCAL memory = LocalAlloc(LMEM_MOVEABLE, 12);
    std::memcpy(memory, u"hello", 12);
    EXPECT_NE(SetClipboardData(CF_UNICODETEXT, memory), nullptr);
    {
        Peer busy(u"clipboard", false);
        EXPECT_EQ(busy.exit_code(), 200u) << "open here, so the peer cannot open it";
    }
    // Must come before the second peer starts, or that one would be refused like the first.
    EXPECT_TRUE(CloseClipboard());
    Peer peer(u"clipboard", false);
    EXPECT_EQ(peer.exit_code(), 6u);
}

} // namespace
