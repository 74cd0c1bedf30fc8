// The device shell program: clients hand it their windows' surfaces, it composes them in the
// device's z-order for its channel's shots and routes the stylus and keys to the owning process.
#include "temp_device.h"
#include "win/gdi.h"
#include "win/user.h"

#include "../../platform/src/core/device.h"
#include "../../platform/src/screen/shared_surface.h"
#include "../../platform/src/screen/shell_client.h"
#include "../../platform/src/screen/shell_protocol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Drives a running shell program from outside and checks what it draws and where it sends input.
// The fixture spawns the program, waits for its two sockets and holds one greeted connection open.
// A typical test then creates windows in this process, sends their shared surfaces over a
// ClientLink and gives commands on the automation channel. Pictures come back as a PNG on disk,
// input comes back on the client's own socket. Surfaces and commands travel on different sockets,
// so wait-idle has to come between sending a surface and looking at its pixels. Peer processes
// play the clients that die or stop reading.
extern char** environ;

using platform::SharedSurface;
using platform::ShellMessage;
using platform::ShellMessageKind;

namespace {

// The caller owns the returned descriptor; -1 means that the connection failed. The path with its
// ending zero must fit in sun_path.
int connect_to(const std::string& path)
{
    // Close-on-exec keeps this connection out of the programs spawned by the tests. An inherited
    // copy would hold it open after this process closed its own, and the shell would not see the
    // client go.
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Waits for a condition, up to 20 seconds.
template <typename Condition> bool eventually(Condition condition)
{
    // The steady clock does not jump when the wall time is set.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The condition is tested before the clock, so it runs at least once, and one that came true
    // during the last sleep still counts.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The pixels of a PNG file as 0xRRGGBB rows (empty when it cannot be read).
std::vector<uint32_t> read_png(const std::string& png, const std::string& folder)
{
    // The raw file has one fixed name per folder and is removed after reading, so two calls must
    // not share a folder at the same time.
    const std::string raw = folder + "/picture.rgb";
    std::vector<uint32_t> pixels;
    // ImageMagick's convert writes bare 8-bit red, green and blue bytes with no header. A failed
    // run yields the empty vector, which the callers see as a picture of the wrong size.
    if (std::system(("convert " + png + " -depth 8 rgb:" + raw + " 2>/dev/null").c_str()) != 0)
        return pixels;
    std::ifstream in(raw, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Three bytes make one pixel: 1F 3F 7F becomes 0x1F3F7F. The bound i + 2 leaves out an
    // incomplete triple at the end.
    for (size_t i = 0; i + 2 < bytes.size(); i += 3)
        pixels.push_back(uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2]);
    std::remove(raw.c_str());
    return pixels;
}

// One client connection of this process, greeted.
struct ClientLink {
    int fd = -1;
    // The greeting is the first message on the connection, ahead of any surface. When connecting
    // fails the object still exists, with fd at -1 and nothing sent.
    explicit ClientLink(const std::string& socket_path)
    {
        fd = connect_to(socket_path);
        ShellMessage hello;
        hello.kind = ShellMessageKind::hello;
        hello.version = platform::shell_protocol_version;
        hello.pid = ::getpid();
        if (fd >= 0)
            platform::send_shell_message(fd, hello);
    }
    ~ClientLink()
    {
        if (fd >= 0)
            ::close(fd);
    }
    // A fatal assertion in a helper returns from the helper only: the failure is recorded, but the
    // calling test runs on.
    void send(const ShellMessage& m, int passed_fd = -1)
    {
        ASSERT_TRUE(platform::send_shell_message(fd, m, passed_fd));
    }
    // The window travels as the low 32 bits of its handle, the same form that the tests compare
    // with the window of an input message. The surface stays the caller's; only its descriptor
    // goes along with the message.
    void send_surface(HWND window, const SharedSurface& surface)
    {
        ShellMessage m;
        m.kind = ShellMessageKind::surface;
        m.window = uint32_t(reinterpret_cast<uintptr_t>(window));
        m.width = surface.width();
        m.height = surface.height();
        send(m, surface.fd());
    }
    // The next input the shell routed here (kind 0 after 20 seconds without one).
    ShellMessage next_input()
    {
        ShellMessage m;
        // The reader lives for one call only, so anything it held beyond the first message would
        // be lost with it. That is why the bytes below are taken singly.
        platform::ShellMessageReader reader([](uint32_t) { return true; }, false);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            std::string reason;
            if (reader.next(m, reason) == platform::ShellMessageReader::Result::message)
                return m;
            pollfd p { fd, POLLIN, 0 };
            // The short timeout brings the loop back to its deadline check ten times a second
            // while nothing arrives.
            if (::poll(&p, 1, 100) <= 0)
                continue;
            uint8_t byte;
            // End of stream or an error stops the wait at once instead of using up the 20 seconds.
            if (::recv(fd, &byte, 1, 0) != 1)
                break;
            reader.feed(&byte, 1);
        }
        return ShellMessage {};
    }
};

// Pixels are 0xRRGGBB and the rows follow each other without padding, so pixel (x, y) is at y *
// width + x. The writes stand between begin_drawing and end_drawing, as they do wherever the tests
// draw.
SharedSurface filled(int width, int height, uint32_t pixel)
{
    SharedSurface surface = SharedSurface::create(uint32_t(width), uint32_t(height));
    surface.begin_drawing();
    std::fill(surface.pixels(), surface.pixels() + size_t(width) * size_t(height), pixel);
    surface.end_drawing();
    return surface;
}

// Each test gets its own shell process, folder and channel. A test that reaps the shell itself
// must put m_shell back to -1, or start another shell, before TearDown runs.
class DeviceShell : public ::testing::Test {
protected:
    // A fatal failure inside start_shell does not leave SetUp, but the test framework then skips
    // the test body and still runs TearDown.
    void SetUp() override
    {
        m_folder = test_support::make_temp_folder("shell");
        // The shell is not told this path on its command line; both sides have to arrive at the
        // same one. It does not depend on the test's folder, so a socket file can be left there by
        // an earlier shell.
        m_socket = platform::runtime_path("shell.sock");
        start_shell();
        m_keeper = std::make_unique<ClientLink>(m_socket); // keeps the shell running between clients

        WNDCLASSW wc {};
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = u"ShellProgramTest";
        // The class is not unregistered afterwards, so a later test in the same process registers
        // a name that exists already. The result is therefore not checked.
        RegisterClassW(&wc);
    }

    // Peers go first, then this process's windows and connections, and the shell last. Each kill
    // is followed by waitpid so that no zombie is left behind.
    void TearDown() override
    {
        for (pid_t pid : m_peer_pids) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        for (HWND window : m_windows)
            DestroyWindow(window);
        if (m_channel >= 0)
            ::close(m_channel);
        // With the last client gone the shell may end by itself before the kill below. Its pid
        // stays taken until waitpid collects it, so the signal cannot hit another process.
        m_keeper.reset();
        // The check matters because kill with pid -1 signals every process this user may signal.
        if (m_shell > 0) {
            ::kill(m_shell, SIGKILL);
            ::waitpid(m_shell, nullptr, 0);
        }
        ::unlink(m_socket.c_str());
    }

    // Starts the device's shell with its channel and connects to the channel.
    void start_shell()
    {
        const std::string program = std::string(WAVORIUM_BINARY_DIR) + "/bin/shell";
        const std::string channel = m_folder + "/automation.sock";
        // The log keeps its name over a restart within one test.
        m_log = m_folder + "/shell.log";
        ::unlink(m_socket.c_str()); // left by a shell that was killed
        ::unlink(channel.c_str());
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Descriptor 2, the shell's standard error, goes to the log. O_APPEND lets a second shell
        // of the same test add to it instead of writing over the first one's lines.
        posix_spawn_file_actions_addopen(&actions, 2, m_log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        char* argv[] = { const_cast<char*>(program.c_str()), const_cast<char*>("--automation"),
            const_cast<char*>(channel.c_str()), nullptr };
        ASSERT_EQ(::posix_spawn(&m_shell, program.c_str(), &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        // Either socket may appear first and the tests need both. The old files were unlinked
        // above, so a path that exists now was made after that.
        ASSERT_TRUE(eventually([&] {
            struct stat info;
            return ::stat(m_socket.c_str(), &info) == 0 && ::stat(channel.c_str(), &info) == 0;
        }));
        // On a restart the old channel still leads to the dead shell. On the first start there is
        // none and m_channel is -1.
        if (m_channel >= 0)
            ::close(m_channel);
        m_channel = connect_to(channel);
        ASSERT_GE(m_channel, 0);
    }

    // The right and bottom edges are exclusive: { 20, 40, 120, 140 } is 100 by 100 and takes a
    // surface of 100 by 100. TearDown destroys the window.
    HWND window(const char16_t* title, RECT r)
    {
        HWND made = CreateWindowExW(0, u"ShellProgramTest", title, WS_POPUP | WS_VISIBLE, r.left, r.top,
            r.right - r.left, r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
        m_windows.push_back(made);
        return made;
    }

    // Sends one line and blocks until the answer line is complete, with no time limit. When the
    // channel closes during the answer, the part received so far is returned, possibly empty.
    std::string command(const std::string& line)
    {
        const std::string sent = line + "\n";
        // MSG_NOSIGNAL turns a closed channel into an error return; without it SIGPIPE would end
        // the whole test program.
        if (::send(m_channel, sent.data(), sent.size(), MSG_NOSIGNAL) != ssize_t(sent.size()))
            return "error: channel closed";
        std::string answer;
        char c;
        // Reading byte by byte stops exactly at the line end, so nothing of a later answer is
        // swallowed.
        while (::recv(m_channel, &c, 1, 0) == 1 && c != '\n')
            answer += c;
        return answer;
    }

    // A shot of the whole device screen after every client's messages were handled.
    std::vector<uint32_t> shot()
    {
        const std::string file = m_folder + "/shot.png";
        // The checks are EXPECTs because a function that returns a value cannot use the ASSERT
        // macros.
        EXPECT_EQ(command("wait-idle"), "ok");
        EXPECT_EQ(command("shot " + file), "ok");
        return read_png(file, m_folder);
    }

    // Rows are stored one after another: (30, 50) is entry 50 * 240 + 30 = 12030. An entry past
    // the end, as in an empty picture, gives 0xDEAD, which equals none of the expected colours, so
    // the check fails instead of reading outside the vector.
    uint32_t at(const std::vector<uint32_t>& picture, int x, int y)
    {
        // The width is fixed, so this reads upright pictures only; the rotation test looks at the
        // PNG's size instead.
        const int width = 240; // the default screen profile
        return size_t(y) * width + size_t(x) < picture.size() ? picture[size_t(y) * width + size_t(x)]
                                                              : 0xDEADu;
    }

    // The file is read anew on each call, so lines written since the last call are included.
    std::string log()
    {
        std::ifstream in(m_log);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    // A peer process showing one window of a colour; it never reads what the shell sends it.
    pid_t peer(RECT r, const char* colour)
    {
        const std::string program = std::string(WAVORIUM_TEST_PEERS) + "/platform_shell_client";
        // The counter gives each peer of a test its own ready file, so one peer's file cannot pass
        // for another's.
        const std::string ready = m_folder + "/ready" + std::to_string(++m_peers);
        // The strings are named here because argv points into their buffers, which must live until
        // the spawn call. The order is left, top, width, height, colour, ready file.
        const std::string args[] = { std::to_string(r.left), std::to_string(r.top),
            std::to_string(r.right - r.left), std::to_string(r.bottom - r.top), colour, ready };
        char* argv[] = { const_cast<char*>(program.c_str()), const_cast<char*>(args[0].c_str()),
            const_cast<char*>(args[1].c_str()), const_cast<char*>(args[2].c_str()),
            const_cast<char*>(args[3].c_str()), const_cast<char*>(args[4].c_str()),
            const_cast<char*>(args[5].c_str()), nullptr };
        pid_t pid = -1;
        EXPECT_EQ(::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
        m_peer_pids.push_back(pid);
        // The test goes on only when the peer has created its ready file.
        EXPECT_TRUE(eventually([&] { return ::access(ready.c_str(), F_OK) == 0; }));
        return pid;
    }

    std::string m_folder;
    std::string m_log;
    int m_peers = 0;
    // TearDown kills and reaps the processes listed here.
    std::vector<pid_t> m_peer_pids;
    std::string m_socket;
    // -1 while there is no shell process to stop.
    pid_t m_shell = -1;
    int m_channel = -1;
    // Holds one connection, because the shell ends when its last client leaves. It has to be
    // replaced after a restart.
    std::unique_ptr<ClientLink> m_keeper;
    std::vector<HWND> m_windows;
};

// Red covers x 20 to 119 and y 40 to 139, blue x 60 to 159 and y 80 to 179. So (30, 50) is in red
// alone, while (100, 120) is in both and shows which window is on top.
TEST_F(DeviceShell, ComposesTheWindowsInTheDeviceZOrderUnderTheForegroundTitle)
{
    HWND red = window(u"Red", RECT { 20, 40, 120, 140 });
    HWND blue = window(u"Blue", RECT { 60, 80, 160, 180 }); // made last: on top
    ClientLink link(m_socket);
    SharedSurface red_surface = filled(100, 100, 0xFF0000);
    SharedSurface blue_surface = filled(100, 100, 0x0000FF);
    link.send_surface(red, red_surface);
    link.send_surface(blue, blue_surface);

    std::vector<uint32_t> picture = shot();
    // Asserted first, so that a missing picture is reported once and not as a row of wrong
    // colours.
    ASSERT_EQ(picture.size(), 240u * 320u);
    EXPECT_EQ(at(picture, 30, 50), 0xFF0000u);
    EXPECT_EQ(at(picture, 100, 120), 0x0000FFu) << "the window above covers the one below";
    EXPECT_EQ(at(picture, 200, 250), 0xFFFFFFu) << "the desktop";
    EXPECT_EQ(at(picture, 2, 2), 0x1F3F7Fu) << "the top bar";
    EXPECT_EQ(at(picture, 2, 319), 0xD8D8D8u) << "the menu bar";
    // The foreground window's title is written in white on the top bar (its edges smoothed).
    SetForegroundWindow(blue);
    picture = shot();
    int light = 0;
    for (int y = 0; y < 26; ++y)
        for (int x = 0; x < 120; ++x)
            light += (at(picture, x, y) & 0xC0C0C0u) == 0xC0C0C0u;
    EXPECT_GT(light, 10) << "no title in the top bar";

    // Raising the lower window through the table changes the picture; so does drawing in it.
    SetWindowPos(red, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    red_surface.begin_drawing();
    // Pixel 0 is the window's top left corner, which is (20, 40) on the screen.
    red_surface.pixels()[0] = 0x00FF00;
    red_surface.end_drawing();
    ShellMessage damage;
    damage.kind = ShellMessageKind::damage;
    damage.window = uint32_t(reinterpret_cast<uintptr_t>(red));
    // The damaged area reaches from the window's corner to (1, 1), just the pixel that was drawn.
    damage.right = damage.bottom = 1;
    link.send(damage);
    picture = shot();
    EXPECT_EQ(at(picture, 100, 120), 0xFF0000u);
    EXPECT_EQ(at(picture, 20, 40), 0x00FF00u);

    // A hidden window is not composed.
    ShowWindow(red, SW_HIDE);
    picture = shot();
    // Both points were red in the picture before: one now shows the desktop and the other the blue
    // window again.
    EXPECT_EQ(at(picture, 30, 50), 0xFFFFFFu);
    EXPECT_EQ(at(picture, 100, 120), 0x0000FFu);
}

// Each bad surface has exactly one thing wrong, so each refusal can be told by its own log line.
// The good surface at the end uses the same link, which shows that the refusals did not close it.
TEST_F(DeviceShell, SurfacesThatCannotBeTrustedAreRefusedAndTheConnectionGoesOn)
{
    HWND shown = window(u"Shown", RECT { 0, 30, 100, 130 });
    ClientLink link(m_socket);
    // Smaller than the window: the shell would read past it.
    SharedSurface small = filled(50, 50, 0xFF0000);
    // It holds 2,500 pixels where the window needs 10,000.
    link.send_surface(shown, small);
    // Memory that is not sealed: it could be cut while the shell reads it.
    int unsealed = ::memfd_create("unsealed", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    // The memory gets the full size for 100 by 100, so the missing seals are the only reason to
    // refuse it. MFD_ALLOW_SEALING permits seals but adds none.
    ASSERT_EQ(::ftruncate(unsealed, off_t(SharedSurface::bytes_for(100, 100))), 0);
    ShellMessage m;
    m.kind = ShellMessageKind::surface;
    m.window = uint32_t(reinterpret_cast<uintptr_t>(shown));
    m.width = m.height = 100;
    // Passing a descriptor over the socket gives the receiver its own reference, so this one can
    // be closed straight away.
    link.send(m, unsealed);
    ::close(unsealed);
    // A window that is not this process's.
    SharedSurface stray = filled(100, 100, 0xFF0000);
    // Kind, width and height stay from the message before and the surface is a regular one; only
    // the window is wrong.
    m.window = 0x7FFF0000;
    link.send(m, stray.fd());
    std::vector<uint32_t> picture = shot();
    EXPECT_EQ(at(picture, 50, 80), 0xFFFFFFu);
    // The log is read after the shot, because its wait-idle lets the shell handle the three
    // messages first.
    const std::string refusals = log();
    EXPECT_NE(refusals.find("smaller than its window"), std::string::npos) << refusals;
    EXPECT_NE(refusals.find("not sealed memory"), std::string::npos) << refusals;
    EXPECT_NE(refusals.find("is not the sender's"), std::string::npos) << refusals;

    SharedSurface good = filled(100, 100, 0x00FF00);
    link.send_surface(shown, good);
    picture = shot();
    EXPECT_EQ(at(picture, 50, 80), 0x00FF00u);
}

// The window stays visible and the surface stays alive after the link closes, so the end of the
// connection is the only thing that can clear the picture.
TEST_F(DeviceShell, AClientThatGoesTakesItsWindowsOffTheScreen)
{
    HWND shown = window(u"Going", RECT { 0, 30, 100, 130 });
    SharedSurface surface = filled(100, 100, 0x00FF00);
    {
        // The link lives in this inner block; its destructor closes the connection before the
        // second shot.
        ClientLink link(m_socket);
        link.send_surface(shown, surface);
        EXPECT_EQ(at(shot(), 50, 80), 0x00FF00u);
    }
    EXPECT_EQ(at(shot(), 50, 80), 0xFFFFFFu);
}

// Lower covers x 0 to 99 and y 30 to 129, upper x 50 to 149 and y 80 to 179. A tap at (10, 40) can
// meet the lower window only, one at (60, 90) meets both.
TEST_F(DeviceShell, TheStylusGoesToTheOwnerOfTheWindowUnderItAndKeysToTheForeground)
{
    HWND lower = window(u"Lower", RECT { 0, 30, 100, 130 });
    HWND upper = window(u"Upper", RECT { 50, 80, 150, 180 });
    ClientLink link(m_socket);
    SharedSurface a = filled(100, 100, 0xFF0000), b = filled(100, 100, 0x0000FF);
    link.send_surface(lower, a);
    link.send_surface(upper, b);
    // Without this the taps could be handled before the surfaces sent on the other socket.
    ASSERT_EQ(command("wait-idle"), "ok");

    // A tap on the desktop reaches nobody; the next tap's press is the first input to come.
    ASSERT_EQ(command("tap 200 250"), "ok");
    ASSERT_EQ(command("tap 10 40"), "ok");
    ShellMessage got = link.next_input();
    EXPECT_EQ(got.kind, ShellMessageKind::input);
    EXPECT_EQ(got.window, uint32_t(reinterpret_cast<uintptr_t>(lower)));
    EXPECT_EQ(got.message, UINT(WM_LBUTTONDOWN));
    // The position is in screen coordinates: inside the window, whose corner is at (0, 30), this
    // point would be (10, 10).
    EXPECT_EQ(got.x, 10);
    EXPECT_EQ(got.y, 40);
    EXPECT_EQ(link.next_input().message, UINT(WM_LBUTTONUP));

    // Where the windows overlap, the upper one's owner gets it, also the moves until it is lifted.
    ASSERT_EQ(command("down 60 90"), "ok");
    // (5, 300) lies outside both windows, so the move and the lift reach the upper one only
    // because it took the press.
    ASSERT_EQ(command("move 5 300"), "ok");
    ASSERT_EQ(command("up 5 300"), "ok");
    const UINT expected[] = { WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP };
    for (UINT message : expected) {
        got = link.next_input();
        EXPECT_EQ(got.message, message);
        EXPECT_EQ(got.window, uint32_t(reinterpret_cast<uintptr_t>(upper)));
    }

    // The lower window did not take the last press, so the key reaching it shows that keys follow
    // the foreground and not the stylus.
    SetForegroundWindow(lower);
    ASSERT_EQ(command("key enter"), "ok");
    got = link.next_input();
    EXPECT_EQ(got.message, UINT(WM_KEYDOWN));
    EXPECT_EQ(got.wparam, uint64_t(VK_RETURN));
    EXPECT_EQ(got.window, uint32_t(reinterpret_cast<uintptr_t>(lower)));
    EXPECT_EQ(link.next_input().message, UINT(WM_KEYUP));
    EXPECT_EQ(command("key nosuchkey"), "error: unknown key 'nosuchkey'");
}

TEST_F(DeviceShell, TheOkButtonShowsForTheForegroundWindowAndATapOnItIsItsIdok)
{
    // The window fills the space between the bars: 294 - 26 = 268 rows, as high as its surface.
    HWND shown = window(u"Done", RECT { 0, 26, 240, 294 });
    ClientLink link(m_socket);
    SharedSurface surface = filled(240, 268, 0x00FF00);
    link.send_surface(shown, surface);
    SetForegroundWindow(shown);
    // 26 * 3 / 4 is 19 in whole numbers, so the middle is x = 221 and the button, 39 wide, starts
    // at about 201. The colour is sampled at (209, 4), inside the button but away from its middle.
    const int ok_x = 240 - 26 * 3 / 4, ok_y = 13; // the middle of the button: 1.5 bars wide at the right
    EXPECT_EQ(at(shot(), ok_x - 12, 4), 0x1F3F7Fu) << "no button before the window asks for it";

    ShellMessage done;
    done.kind = ShellMessageKind::done_button;
    done.window = uint32_t(reinterpret_cast<uintptr_t>(shown));
    done.shown = 1;
    link.send(done);
    EXPECT_EQ(at(shot(), ok_x - 12, 4), 0x2F5F9Fu);
    ASSERT_EQ(command("tap " + std::to_string(ok_x) + " " + std::to_string(ok_y)), "ok");
    // The tap arrives as one command and not as a press and a lift.
    ShellMessage got = link.next_input();
    EXPECT_EQ(got.message, UINT(WM_COMMAND));
    EXPECT_EQ(got.wparam, uint64_t(IDOK));
    EXPECT_EQ(got.window, done.window);

    // Put away, the button is gone and a tap there is the window's own.
    done.shown = 0;
    link.send(done);
    EXPECT_EQ(at(shot(), ok_x - 12, 4), 0x1F3F7Fu);
    // This point is in the window's body. Input is read in order, so a press coming next also
    // shows that the tap on the button left nothing more in the connection.
    ASSERT_EQ(command("tap 10 100"), "ok");
    EXPECT_EQ(link.next_input().message, UINT(WM_LBUTTONDOWN));
}

TEST_F(DeviceShell, EndsWhenItsLastClientHasGone)
{
    // The keeper is the only client here. The automation channel stays open and does not count as
    // one.
    m_keeper.reset();
    int status = -1;
    ASSERT_EQ(::waitpid(m_shell, &status, 0), m_shell);
    // The process is reaped and its pid may be given out again, so TearDown must not signal it.
    m_shell = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    struct stat info;
    EXPECT_NE(::stat(m_socket.c_str(), &info), 0) << "the socket goes with it";
}

// The two peers stand side by side without overlap, so each can be checked by a point of its own.
TEST_F(DeviceShell, AKilledClientVanishesAndAHungOneNeverStopsTheShell)
{
    const pid_t killed = peer(RECT { 0, 30, 100, 130 }, "00FF00");
    peer(RECT { 120, 30, 220, 130 }, "0000FF"); // takes no input at all
    std::vector<uint32_t> picture = shot();
    EXPECT_EQ(at(picture, 50, 80), 0x00FF00u);
    EXPECT_EQ(at(picture, 170, 80), 0x0000FFu);

    ::kill(killed, SIGKILL);
    ::waitpid(killed, nullptr, 0);
    // A reaped process has had its descriptors closed, so the end of its connection is already
    // there for wait-idle to handle.
    picture = shot();
    EXPECT_EQ(at(picture, 50, 80), 0xFFFFFFu) << "the first shot after wait-idle shows none of it";
    EXPECT_EQ(at(picture, 170, 80), 0x0000FFu);

    // Far more taps than the hung client's connection holds: each is answered, the shell goes on
    // composing, and a tap on a window of a client that reads still reaches it.
    HWND own = window(u"Own", RECT { 0, 150, 100, 250 });
    ClientLink link(m_socket);
    SharedSurface surface = filled(100, 100, 0xFF0000);
    link.send_surface(own, surface);
    // A tap is a press and a lift, so this makes 16,000 messages for a client that reads none. If
    // the shell blocked on the full connection, command() would never get its answer.
    for (int i = 0; i < 8000; ++i)
        ASSERT_EQ(command("tap 170 80"), "ok") << i;
    picture = shot();
    EXPECT_EQ(at(picture, 170, 80), 0x0000FFu) << "a hung client's window stays";
    EXPECT_EQ(at(picture, 50, 200), 0xFF0000u);
    ASSERT_EQ(command("tap 50 200"), "ok");
    const ShellMessage got = link.next_input();
    // The first input on this link belongs to this tap, so none of the 8,000 others was sent to
    // the wrong client.
    EXPECT_EQ(got.message, UINT(WM_LBUTTONDOWN));
    EXPECT_EQ(got.window, uint32_t(reinterpret_cast<uintptr_t>(own)));
    EXPECT_NE(log().find("takes no input"), std::string::npos);
}

// The peer covers x 0 to 99 and y 30 to 129, the own window x 50 to 149 and y 80 to 179. (60, 90)
// is in both and tells which is on top; (140, 170) is in the own window alone.
TEST_F(DeviceShell, SetForegroundWindowRaisesAnotherProcesssWindowOnTheOneScreen)
{
    peer(RECT { 0, 30, 100, 130 }, "00FF00");
    HWND own = window(u"Own", RECT { 50, 80, 150, 180 });
    ClientLink link(m_socket);
    SharedSurface surface = filled(100, 100, 0xFF0000);
    link.send_surface(own, surface);
    SetForegroundWindow(own);
    EXPECT_EQ(at(shot(), 60, 90), 0xFF0000u);

    // The search by class name finds a window created by the other process.
    HWND other = FindWindowW(u"ShellClientPeer", nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(SetForegroundWindow(other));
    EXPECT_EQ(at(shot(), 60, 90), 0x00FF00u) << "the other process's window is on top";
    EXPECT_EQ(at(shot(), 140, 170), 0xFF0000u);
}

TEST_F(DeviceShell, AShellStartedAgainGetsTheSurfacesBackWhenTheClientDrawsAgain)
{
    HWND shown = window(u"Again", RECT { 0, 30, 100, 130 });
    const uint32_t id = uint32_t(reinterpret_cast<uintptr_t>(shown));
    // Unlike ClientLink, this client keeps what it was given and can send it again, which is what
    // the test is about.
    platform::ShellClient client;
    // The surface is shared with the client, so the test can go on drawing in memory that the
    // client still holds.
    auto surface = std::make_shared<SharedSurface>(filled(100, 100, 0x00FF00));
    ASSERT_TRUE(client.set_surface(id, surface));
    ASSERT_TRUE(client.set_done_button(id, true));
    SetForegroundWindow(shown);
    std::vector<uint32_t> picture = shot();
    EXPECT_EQ(at(picture, 50, 80), 0x00FF00u);
    EXPECT_EQ(at(picture, 209, 4), 0x2F5F9Fu);

    ::kill(m_shell, SIGKILL);
    ::waitpid(m_shell, nullptr, 0);
    // The old keeper's connection ended with the killed shell, so it is dropped and made anew once
    // the next shell is up.
    m_keeper.reset();
    start_shell();
    m_keeper = std::make_unique<ClientLink>(m_socket);
    EXPECT_EQ(at(shot(), 50, 80), 0xFFFFFFu) << "a new shell knows nothing yet";

    surface->begin_drawing();
    surface->pixels()[0] = 0xFF0000;
    surface->end_drawing();
    // This is the only call to the client after the restart. The surface and the button below must
    // therefore come from what the client kept.
    ASSERT_TRUE(client.damage(id, 0, 0, 1, 1));
    picture = shot();
    EXPECT_EQ(at(picture, 50, 80), 0x00FF00u) << "the window is back";
    // The changed pixel 0 of a window at (0, 30).
    EXPECT_EQ(at(picture, 0, 30), 0xFF0000u);
    EXPECT_EQ(at(picture, 209, 4), 0x2F5F9Fu) << "and so is its ok button";
}

// The second shell ends with status 0, so a caller that starts one too many does not see a
// failure.
TEST_F(DeviceShell, ASecondShellOfTheDeviceEndsAtOnce)
{
    const std::string program = std::string(WAVORIUM_BINARY_DIR) + "/bin/shell";
    char* argv[] = { const_cast<char*>(program.c_str()), nullptr };
    pid_t second = -1;
    ASSERT_EQ(::posix_spawn(&second, program.c_str(), nullptr, nullptr, argv, environ), 0);
    int status = -1;
    ASSERT_EQ(::waitpid(second, &status, 0), second);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(command("wait-idle"), "ok") << "the first one still serves";
}

// Processes that need the shell start it on demand; racing, they still start one.
TEST(ShellStart, ProcessesThatRaceToStartTheShellShareOneThatEndsAfterThem)
{
    const std::string folder = test_support::make_temp_folder("shell-start");
    const std::string program = std::string(WAVORIUM_TEST_PEERS) + "/platform_shell_starter";
    ::unlink(platform::runtime_path("shell.sock").c_str());
    pid_t starters[2] = { -1, -1 };
    std::string answers[2];
    for (int i = 0; i < 2; ++i) {
        // Each starter gets a file of its own for the pid of the shell it uses.
        answers[i] = folder + "/shell" + std::to_string(i);
        char* argv[] = { const_cast<char*>(program.c_str()), const_cast<char*>(answers[i].c_str()), nullptr };
        ASSERT_EQ(::posix_spawn(&starters[i], program.c_str(), nullptr, nullptr, argv, environ), 0);
    }
    // A file that is missing or still empty leaves the pid at 0, which counts as not answered yet.
    auto shell_of = [&](int i) {
        std::ifstream in(answers[i]);
        int pid = 0;
        in >> pid;
        return pid;
    };
    // The result is kept and asserted only after both starters are killed and reaped; an ASSERT
    // here would leave them running.
    const bool answered = eventually([&] { return shell_of(0) > 0 && shell_of(1) > 0; });
    const int shell = shell_of(0);
    for (pid_t starter : starters) {
        ::kill(starter, SIGKILL);
        ::waitpid(starter, nullptr, 0);
    }
    ASSERT_TRUE(answered);
    EXPECT_EQ(shell_of(1), shell) << "one shell for the device";
    // Linux gives the process name here, which shows that the reported pid is a shell and not one
    // of the starters.
    std::ifstream comm("/proc/" + std::to_string(shell) + "/comm");
    std::string name;
    comm >> name;
    EXPECT_EQ(name, "shell");
    // Its last client gone, it ends.
    EXPECT_TRUE(eventually([&] {
        // The line reads like "412 (shell) S ...": the name may itself hold a bracket, so the last
        // one is taken, here at 10, and the state follows two places on, at 12. No file means that
        // the process is gone. A zombie (Z) has ended too and only waits for its parent, which is
        // not this process.
        std::ifstream stat("/proc/" + std::to_string(shell) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const size_t close = text.rfind(')');
        return close == std::string::npos || close + 2 >= text.size() || text[close + 2] == 'Z'
            || text[close + 2] == 'X';
    })) << "the shell still runs";
}

} // namespace

namespace {

// Switches the device's display off for its life.
struct DarkDisplay {
    // A null window asks for the screen's device context, so the power change concerns the whole
    // display and not one window.
    static void set(ULONG power)
    {
        HDC dc = GetDC(nullptr);
        VIDEO_POWER_MANAGEMENT state { sizeof(VIDEO_POWER_MANAGEMENT), 1, power };
        ExtEscape(dc, SETPOWERMANAGEMENT, sizeof state, reinterpret_cast<LPCSTR>(&state), 0, nullptr);
        ReleaseDC(nullptr, dc);
    }
    DarkDisplay() { set(VideoPowerOff); }
    // The destructor lights the display again even when an ASSERT leaves the test early; otherwise
    // the tests that follow would see black.
    ~DarkDisplay() { set(VideoPowerOn); }
};

TEST_F(DeviceShell, ADarkDisplayShowsBlackAndTheKeysStillArrive)
{
    HWND form = window(u"Form", RECT { 0, 30, 100, 130 });
    ClientLink link(m_socket);
    SharedSurface surface = filled(100, 100, 0xFF0000);
    link.send_surface(form, surface);
    SetForegroundWindow(form);
    {
        // The inner block limits the darkness to these checks; the last shot below is taken after
        // the display is on again.
        DarkDisplay dark;
        std::vector<uint32_t> picture = shot();
        ASSERT_EQ(picture.size(), 240u * 320u);
        // All 76,800 pixels must be black, the two bars and the desktop included.
        EXPECT_EQ(std::count(picture.begin(), picture.end(), 0u), ptrdiff_t(picture.size()));
        ASSERT_EQ(command("key app1"), "ok");
        ShellMessage got = link.next_input();
        EXPECT_EQ(got.message, UINT(WM_KEYDOWN));
        EXPECT_EQ(got.wparam, uint64_t(VK_APP1));
        EXPECT_EQ(got.window, uint32_t(reinterpret_cast<uintptr_t>(form)));
        EXPECT_EQ(link.next_input().message, UINT(WM_KEYUP));
    }
    EXPECT_EQ(at(shot(), 30, 50), 0xFF0000u) << "lit again";
}

} // namespace

namespace {

// The size of a PNG file as "WIDTH HEIGHT".
std::string png_size(const std::string& png)
{
    // Stays empty when ImageMagick's identify cannot run or cannot read the file. The format
    // string has no line end, so a good result compares directly with text such as "320 240".
    std::string size;
    if (FILE* p = ::popen(("identify -format '%w %h' " + png + " 2>/dev/null").c_str(), "r")) {
        char buffer[64] = {};
        if (std::fgets(buffer, sizeof buffer, p))
            size = buffer;
        ::pclose(p);
    }
    return size;
}

TEST_F(DeviceShell, RotateTurnsTheScreenOfEveryProcessAndTellsEveryWindow)
{
    HWND form = window(u"Form", RECT { 0, 30, 100, 130 });
    ClientLink link(m_socket);
    SharedSurface surface = filled(100, 100, 0xFF0000);
    link.send_surface(form, surface);
    const std::string file = m_folder + "/turned.png";
    // The second turn undoes the first, so the device is upright again when the test ends.
    struct Step {
        int width, height;
    } steps[] = { { 320, 240 }, { 240, 320 } }; // and back
    for (const Step& step : steps) {
        ASSERT_EQ(command("rotate"), "ok");
        ASSERT_EQ(command("shot " + file), "ok");
        EXPECT_EQ(png_size(file), std::to_string(step.width) + " " + std::to_string(step.height));
        // Asked in this process while the turn was ordered through the shell, so the new size must
        // have crossed between processes.
        HDC screen = GetDC(nullptr);
        EXPECT_EQ(GetDeviceCaps(screen, HORZRES), step.width) << "every process sees the turned screen";
        EXPECT_EQ(GetDeviceCaps(screen, VERTRES), step.height);
        ReleaseDC(nullptr, screen);
        MSG message {};
        // The message is removed once found, so the second turn cannot be satisfied by the first
        // turn's message.
        ASSERT_TRUE(eventually(
            [&] { return PeekMessageW(&message, form, WM_WININICHANGE, WM_WININICHANGE, PM_REMOVE) != 0; }));
        EXPECT_EQ(message.wParam, WPARAM(SETTINGCHANGE_RESET));
    }
}

} // namespace
