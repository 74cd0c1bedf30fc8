// One refresh tick of the Today panel with the main program running: the look-up of its window,
// the status round trip over the shared command channel (mutex, push, synchronous send to the
// other process, pop) and the update of the panel's controls. The main program is a stand-in:
// this program run again with --server, answering the status from another process.
#include "foundation/ipc_channel.h"
#include "foundation/ipc_sender.h"
#include "today_plugin/remote_commands.h"
#include "today_plugin/today_plugin.h"
#include "win/kernel.h"
#include "win/sync.h"
#include "win/today.h"
#include "win/user.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// Event name shared by the two processes: the server signals it and Setup waits on it.
const char16_t server_ready[] = u"bench-today-server-ready";
// Resolved path of this executable. Setup copies it into the device folder to start it a second
// time as the server.
std::string g_program;

// The stand-in main program: the main window's class, and a status that reports playing.
class StatusHandler : public IpcHandler {
public:
    // Takes the request's argument off the channel before pushing the reply, although its value
    // does not affect the answer. Returns 0 as soon as a pop or push fails, otherwise 1.
    int invoke() override
    {
        IpcChannel& channel = get_ipc_channel();
        IpcBoolArgument show;
        if (!pop_ipc_argument(channel, &show))
            return 0;
        PlayerStatus status = default_player_status();
        status.state = 2;
        // The position moves on with each answer, 500 ms for the first and 1000 ms for the second,
        // so successive ticks do not get identical statuses.
        status.position_ms = int32_t(++m_ticks) * 500;
        status.set_path(u"\\My Documents\\Morning song.mp3");
        IpcRecordArgument record(status);
        IpcBoolArgument answered(true);
        return push_ipc_argument(channel, &record) && push_ipc_argument(channel, &answered) ? 1 : 0;
    }

private:
    uint32_t m_ticks = 0;
};

LRESULT CALLBACK main_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
{
    // Ends the server's message loop. DefWindowProcW() would destroy the window but post no quit
    // message, leaving GetMessageW() waiting.
    if (message == WM_CLOSE) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

// Creates the window, opens the channel and registers the handler before signalling readiness,
// because the parent may send a command as soon as the event is set.
int run_server()
{
    WNDCLASSW wc = {};
    wc.lpfnWndProc = main_proc;
    wc.lpszClassName = u"FaceterClass_Wavorium";
    RegisterClassW(&wc);
    HWND window = CreateWindowExW(
        0, u"FaceterClass_Wavorium", u"Wavorium", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    if (!window)
        return 3;
    open_ipc();
    StatusHandler handler;
    register_ipc_handler(7, &handler);
    // Both processes create the event by name, so whichever comes second opens the existing one.
    // It is manual-reset and stays signalled even if the parent starts waiting later.
    SetEvent(CreateEventW(nullptr, TRUE, FALSE, server_ready));
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0)
        DispatchMessageW(&msg);
    // The handler lives on this stack frame, so it is unregistered before the frame ends.
    register_ipc_handler(7, nullptr);
    return 0;
}

// Stands in for the Today screen's replies to an item: a fixed background colour, and a watermark
// request accepted without painting.
LRESULT CALLBACK today_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == TODAYM_GETCOLOR)
        return RGB(30, 39, 44);
    if (message == TODAYM_DRAWWATERMARK)
        return TRUE;
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

// The item on a Today window of its own, from the shipped Today skin, beside the running stand-in.
struct Setup {
    HWND today = nullptr;
    HANDLE server = nullptr;
    TODAYLISTITEM item {};
    bool ready = false;

    // Failures return early and leave ready false, which makes the benchmarks skip. The
    // constructor has still completed, so the destructor shuts down a server that was already
    // started.
    Setup()
    {
        const std::string skins = std::string(WAVORIUM_BINARY_DIR) + "/data/skins/today default";
        const std::string folder = std::string(std::getenv("WAVORIUM_DEVICE"))
            + "/Program Files/Tesmar/Wavorium/skins/today default";
        std::filesystem::create_directories(folder);
        for (const char* file : { "Today Default.skin", "today.bmp", "today_x2.bmp" })
            std::filesystem::copy_file(
                skins + "/" + file, folder + "/" + file, std::filesystem::copy_options::overwrite_existing);
        // The server is started by a device path, so its executable has to be inside the device
        // folder.
        std::filesystem::copy_file(g_program, std::string(std::getenv("WAVORIUM_DEVICE")) + "/server.exe",
            std::filesystem::copy_options::overwrite_existing);
        HANDLE started = CreateEventW(nullptr, TRUE, FALSE, server_ready);
        // CreateProcessW() takes a writable command line, hence a string object and not a literal.
        // main() of the child looks for this argument in argv[1].
        std::u16string line = u"--server";
        PROCESS_INFORMATION pi = {};
        if (!CreateProcessW(
                u"\\server.exe", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi))
            return;
        CloseHandle(pi.hThread);
        server = pi.hProcess;
        HANDLE both[] = { started, server };
        // Waiting on the process too ends the wait at once if the server dies before it is ready.
        // That gives WAIT_OBJECT_0 + 1 and counts as failure, as does the 30-second timeout.
        if (WaitForMultipleObjects(2, both, FALSE, 30000) != WAIT_OBJECT_0)
            return;
        WNDCLASSW wc = {};
        wc.lpfnWndProc = today_proc;
        wc.lpszClassName = u"BenchToday";
        RegisterClassW(&wc);
        today = CreateWindowExW(0, u"BenchToday", u"Today", WS_POPUP | WS_VISIBLE, 0, 26, 240, 268, nullptr,
            nullptr, nullptr, nullptr);
        item.fEnabled = TRUE;
        ready = ordinal_240(&item, today) != nullptr;
    }
    // Asks the server to quit through its window, allows it ten seconds and then terminates it, so
    // no child process outlives the benchmark.
    ~Setup()
    {
        if (server) {
            PostMessageW(FindWindowW(u"FaceterClass_Wavorium", nullptr), WM_CLOSE, 0, 0);
            if (WaitForSingleObject(server, 10000) != WAIT_OBJECT_0)
                TerminateProcess(server, 9);
            CloseHandle(server);
        }
    }
};

// A pointer rather than a static object, so that main() can destroy the setup before it removes
// the device folder.
Setup* g_setup = nullptr;

// Built on first use and then shared, because the library calls a benchmark function several times
// while it settles the iteration count and for the repetitions.
Setup& setup_once()
{
    if (!g_setup)
        g_setup = new Setup;
    return *g_setup;
}

void BM_TodayRefreshTick(benchmark::State& state)
{
    Setup& setup = setup_once();
    if (!setup.ready) {
        state.SkipWithError("no item or no stand-in main program");
        return;
    }
    TodayPanel& panel = TodayPlugin::current()->panel();
    for (auto _ : state)
        panel.refresh();
    // Checked after the timed loop, so that a run whose status never reached the panel is reported
    // as an error and not as a fast result.
    if (panel.play_button().state() != 1)
        state.SkipWithError("the panel did not show the playing program");
}
BENCHMARK(BM_TodayRefreshTick)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The round trip alone: the status command without the panel.
void BM_StatusRoundTrip(benchmark::State& state)
{
    Setup& setup = setup_once();
    if (!setup.ready) {
        state.SkipWithError("no stand-in main program");
        return;
    }
    PlayerStatus status {};
    for (auto _ : state)
        benchmark::DoNotOptimize(remote_get_status(&status, false));
}
BENCHMARK(BM_StatusRoundTrip)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    g_program = std::filesystem::canonical("/proc/self/exe").string();
    // Tested before the temporary folder is made, because the server works in its parent's device
    // folder and must not create one of its own.
    if (argc == 2 && std::strcmp(argv[1], "--server") == 0)
        return run_server();
    char folder[] = "/tmp/wavorium-bench-today-XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    setenv("WAVORIUM_DEVICE", folder, 1);
    setenv("WAVORIUM_PRESENTER", "headless", 1);
    setenv("WAVORIUM_AUDIO", "null", 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Stops the server before its folder is removed. The pointer is still null if no benchmark
    // ran, and deleting null does nothing.
    delete g_setup;
    std::filesystem::remove_all(folder);
    return 0;
}
