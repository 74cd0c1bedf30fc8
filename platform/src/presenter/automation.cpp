// The device's automation channel: a script file or a local socket of line commands (tap,
// doubletap, down, move, up, drag, hold, key, keydown, keyup, text, wait-idle, shot, rotate, quit),
// each answered once it is done. "text --composed T" hands T over as an input method's composed
// text instead of one character at a time. The commands are listed in the README.
#include "core/host_text.h"
#include "core/private_socket.h"
#include "presenter/device_screen.h"
#include "presenter/presenter.h"
#include "win/user.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace platform {

unsigned virtual_key_of_name(const std::string& name)
{
    struct Named {
        const char* name;
        unsigned key;
    };
    static const Named names[] = { { "up", VK_UP }, { "down", VK_DOWN }, { "left", VK_LEFT },
        { "right", VK_RIGHT }, { "enter", VK_RETURN }, { "return", VK_RETURN }, { "action", VK_RETURN },
        { "escape", VK_ESCAPE }, { "esc", VK_ESCAPE }, { "back", VK_BACK }, { "backspace", VK_BACK },
        { "tab", VK_TAB }, { "space", VK_SPACE }, { "delete", VK_DELETE }, { "home", VK_HOME },
        { "end", VK_END }, { "pageup", VK_PRIOR }, { "pagedown", VK_NEXT }, { "shift", VK_SHIFT },
        { "control", VK_CONTROL }, { "ctrl", VK_CONTROL }, { "insert", VK_INSERT },
        { "contextmenu", VK_APPS }, { "app1", VK_APP1 }, { "app2", VK_APP2 }, { "app3", VK_APP3 },
        { "app4", VK_APP4 }, { "app5", VK_APP5 } };
    std::string lower;
    for (char c : name)
        lower.push_back(char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    for (const Named& n : names)
        if (lower == n.name)
            return n.key;
    if (lower.size() >= 2 && lower[0] == 'f') {
        int number = 0;
        for (size_t i = 1; i < lower.size(); ++i) {
            if (lower[i] < '0' || lower[i] > '9')
                return 0;
            number = number * 10 + (lower[i] - '0');
        }
        return number >= 1 && number <= 24 ? unsigned(0x70 + number - 1) : 0;
    }
    if (lower.size() == 1 && ((lower[0] >= 'a' && lower[0] <= 'z') || (lower[0] >= '0' && lower[0] <= '9')))
        return unsigned(lower[0] >= 'a' ? lower[0] - 'a' + 'A' : lower[0]);
    return 0;
}

namespace {

bool read_point(std::istringstream& in, POINT& point)
{
    long x, y;
    if (!(in >> x >> y))
        return false;
    point = POINT { LONG(x), LONG(y) };
    return true;
}

// A key name or a chord of modifiers and a key ("ctrl+c", "shift+insert"): the virtual keys in
// the order they go down; empty when a name is unknown.
std::vector<unsigned> chord_keys(const std::string& chord)
{
    std::vector<unsigned> keys;
    size_t from = 0;
    for (;;) {
        const size_t plus = chord.find('+', from);
        // A trailing "+" is no name ("ctrl+"), nor is an empty one between two.
        const std::string name
            = chord.substr(from, plus == std::string::npos ? std::string::npos : plus - from);
        const unsigned key = virtual_key_of_name(name);
        if (!key)
            return {};
        keys.push_back(key);
        if (plus == std::string::npos)
            return keys;
        from = plus + 1;
    }
}

// The steps of a drag from one point to another: at most one move per 4 pixels, 2 at least.
std::vector<POINT> drag_path(POINT from, POINT to)
{
    const long distance = std::max(std::labs(to.x - from.x), std::labs(to.y - from.y));
    const long steps = std::max(2L, std::min(distance / 4, 64L));
    std::vector<POINT> path;
    for (long i = 1; i <= steps; ++i)
        path.push_back(
            POINT { LONG(from.x + (to.x - from.x) * i / steps), LONG(from.y + (to.y - from.y) * i / steps) });
    return path;
}

// The answer to input: given once the program has handled it, so that the next command meets a
// program that saw this one (the keys it holds, the stylus it lifted).
std::string taken(DeviceScreen& screen)
{
    return screen.wait_taken(30000) ? "ok" : "error: the program took no input for 30 seconds";
}

// Runs one command line; the answer is "ok" or "error: ...". "quit" is carried out by the
// caller once the answer is out, as the programs end with it.
std::string run_command(DeviceScreen& screen, const std::string& line, bool& quit)
{
    auto stylus = [&](UINT message, POINT point) { screen.stylus(message, point, false); };
    quit = false;
    std::istringstream in(line);
    std::string command;
    if (!(in >> command))
        return "ok";
    POINT point {};
    if (command == "tap" || command == "doubletap" || command == "down" || command == "move"
        || command == "up" || command == "hold") {
        if (!read_point(in, point))
            return "error: " + command + " needs X Y";
        if (command == "tap" || command == "hold") {
            stylus(WM_LBUTTONDOWN, point);
            if (command == "hold") {
                screen.wait_idle(5000);
                std::this_thread::sleep_for(std::chrono::milliseconds(1000));
            }
            stylus(WM_LBUTTONUP, point);
        } else if (command == "doubletap") {
            stylus(WM_LBUTTONDOWN, point);
            stylus(WM_LBUTTONUP, point);
            stylus(WM_LBUTTONDBLCLK, point);
            stylus(WM_LBUTTONUP, point);
        } else {
            stylus(command == "down"    ? WM_LBUTTONDOWN
                    : command == "move" ? WM_MOUSEMOVE
                                        : WM_LBUTTONUP,
                point);
        }
        return taken(screen);
    }
    if (command == "drag") {
        POINT to {};
        if (!read_point(in, point) || !read_point(in, to))
            return "error: drag needs X1 Y1 X2 Y2";
        stylus(WM_LBUTTONDOWN, point);
        for (const POINT& step : drag_path(point, to))
            stylus(WM_MOUSEMOVE, step);
        stylus(WM_LBUTTONUP, to);
        return taken(screen);
    }
    if (command == "key" || command == "keydown" || command == "keyup") {
        std::string name;
        in >> name;
        const std::vector<unsigned> keys = chord_keys(name);
        if (keys.empty())
            return "error: unknown key '" + name + "'";
        // A chord is pressed as a person presses it: each key is taken in before the next goes,
        // so the program sees the modifiers held while it handles the key.
        std::vector<std::pair<UINT, unsigned>> steps;
        if (command != "keyup")
            for (unsigned key : keys)
                steps.emplace_back(WM_KEYDOWN, key);
        if (command != "keydown")
            for (auto key = keys.rbegin(); key != keys.rend(); ++key)
                steps.emplace_back(WM_KEYUP, *key);
        for (size_t i = 0; i < steps.size(); ++i) {
            if (i > 0 && !screen.wait_taken(30000))
                return "error: the program took no input for 30 seconds";
            screen.key(steps[i].first, steps[i].second);
        }
        return taken(screen);
    }
    if (command == "text") {
        std::string rest;
        std::getline(in, rest);
        if (!rest.empty() && rest[0] == ' ')
            rest.erase(0, 1);
        const std::string composed = "--composed ";
        if (rest.compare(0, composed.size(), composed) == 0)
            screen.composed_text(from_utf8(rest.substr(composed.size())));
        else
            screen.text(from_utf8(rest));
        return taken(screen);
    }
    if (command == "wait-idle")
        return screen.wait_idle(30000) ? "ok" : "error: not idle after 30 seconds";
    if (command == "shot") {
        std::string file;
        std::getline(in, file);
        while (!file.empty() && file[0] == ' ')
            file.erase(0, 1);
        if (file.empty())
            return "error: shot needs a file";
        int width = 0, height = 0;
        const std::vector<uint32_t> pixels = screen.shot(width, height);
        return write_png(file, pixels.data(), width, height) ? "ok" : "error: cannot write " + file;
    }
    if (command == "rotate") {
        screen.rotate();
        return "ok";
    }
    if (command == "quit") {
        quit = true;
        return "ok";
    }
    return "error: unknown command '" + command + "'";
}

void run_script(DeviceScreen* screen, std::string path)
{
    std::ifstream script(path);
    std::string line;
    while (std::getline(script, line)) {
        bool quit;
        std::string answer = run_command(*screen, line, quit);
        std::fprintf(stderr, "automation: %s: %s\n", line.c_str(), answer.c_str());
        if (quit) {
            screen->quit();
            return;
        }
    }
}

void serve_connection(DeviceScreen& screen, int fd)
{
    std::string pending;
    char buffer[1024];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0)
            break;
        pending.append(buffer, size_t(got));
        if (pending.size() > 65536)
            break; // no line is that long
        size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            bool quit;
            std::string answer = run_command(screen, line, quit) + "\n";
            bool written = ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL) == ssize_t(answer.size());
            if (quit)
                screen.quit();
            if (!written)
                break;
        }
    }
    ::close(fd);
}

void run_socket(DeviceScreen* screen, std::string path)
{
    int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (server < 0 || path.size() >= sizeof address.sun_path) {
        std::fprintf(stderr, "automation: cannot listen on %s\n", path.c_str());
        if (server >= 0)
            ::close(server);
        return;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    struct stat info;
    if (::lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode))
        ::unlink(path.c_str()); // a socket left by an earlier run
    if (!listen_private_socket(server, path, 4)) { // only this user may drive the device
        std::fprintf(stderr, "automation: cannot listen on %s\n", path.c_str());
        ::close(server);
        return;
    }
    for (;;) {
        int client = ::accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        struct ucred peer { };
        socklen_t length = sizeof peer;
        if (::getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::getuid()) {
            ::close(client);
            continue;
        }
        serve_connection(*screen, client);
    }
}

} // namespace

void automation_start(const std::string& path, DeviceScreen& screen)
{
    struct stat info;
    if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        std::thread(run_script, &screen, path).detach();
    else
        std::thread(run_socket, &screen, path).detach();
}

} // namespace platform
