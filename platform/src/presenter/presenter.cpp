// The presenter thread: composes the screen when it changed and shows it in an SDL window at the
// device's zoom, turning the host's mouse, keys and text into the device's stylus and keys.
#include "presenter/presenter.h"
#include "core/device.h"
#include "core/host_text.h"
#include "host/sdl_library.h"
#include "presenter/input.h"
#include "screen/screen.h"
#include "user/window_manager.h"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

namespace platform {

void automation_start(const std::string& path);

namespace {

std::mutex g_mutex; // guards the wake-up state
std::condition_variable g_wake;
bool g_changed = true;
bool g_stop = false;

std::mutex g_thread_mutex; // guards starting and stopping the window's thread
std::thread& g_sdl_thread = *new std::thread; // never destroyed: a program may end with it running
std::atomic<std::thread::id> g_sdl_id {};
bool g_window_wanted = false; // a display, and the presenter is not headless
int g_zoom = 1;

// Closes the window, its renderer and the display connection and waits until they are gone.
void stop_window_locked()
{
    if (!g_sdl_thread.joinable())
        return;
    {
        std::lock_guard lock(g_mutex);
        g_stop = true;
    }
    g_wake.notify_one();
    g_sdl_thread.join();
    g_sdl_id.store(std::thread::id());
    std::lock_guard lock(g_mutex);
    g_stop = false;
}

// For a program that ends with windows still open: registered once the display's drivers are
// loaded, so it runs before the exit handlers they registered.
void stop_window_at_exit()
{
    // The display's libraries end the process from the window's own thread when the display goes.
    if (std::this_thread::get_id() == g_sdl_id.load())
        return;
    std::lock_guard lock(g_thread_mutex);
    stop_window_locked();
}

void on_screen_change()
{
    {
        std::lock_guard lock(g_mutex);
        g_changed = true;
    }
    g_wake.notify_one();
}

// The device key of a host key: the keys that are no text, the modifiers, the menu key, and the
// letters, digits and Space, which go down as keys (a skin's button may be bound to them) and
// become characters in the program's TranslateMessage, as on the device. A shifted digit is a
// character of the host's layout only; it arrives as text. 0: no key of the device.
unsigned virtual_key_of(SDL_Keycode key, bool shifted)
{
    switch (key) {
    case SDLK_UP:
        return VK_UP;
    case SDLK_DOWN:
        return VK_DOWN;
    case SDLK_LEFT:
        return VK_LEFT;
    case SDLK_RIGHT:
        return VK_RIGHT;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return VK_RETURN;
    case SDLK_ESCAPE:
        return VK_ESCAPE;
    case SDLK_BACKSPACE:
        return VK_BACK;
    case SDLK_TAB:
        return VK_TAB;
    case SDLK_DELETE:
        return VK_DELETE;
    case SDLK_INSERT:
        return VK_INSERT;
    case SDLK_HOME:
        return VK_HOME;
    case SDLK_END:
        return VK_END;
    case SDLK_PAGEUP:
        return VK_PRIOR;
    case SDLK_PAGEDOWN:
        return VK_NEXT;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
        return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
        return VK_CONTROL;
    case SDLK_APPLICATION:
    case SDLK_MENU:
        return VK_APPS;
    case SDLK_SPACE:
        return VK_SPACE;
    // The device's application buttons.
    case SDLK_F10:
        return VK_APP1;
    case SDLK_F11:
        return VK_APP2;
    case SDLK_F12:
        return VK_APP3;
    case SDLK_F5:
        return VK_APP4;
    case SDLK_PAUSE:
        return VK_APP5;
    default:
        break;
    }
    if (key >= SDLK_a && key <= SDLK_z)
        return unsigned('A' + (key - SDLK_a));
    if (key >= SDLK_0 && key <= SDLK_9 && !shifted)
        return unsigned('0' + (key - SDLK_0));
    if (key >= SDLK_F1 && key <= SDLK_F12)
        return unsigned(0x70 + (key - SDLK_F1));
    return 0;
}

// The character the program's TranslateMessage makes of a key that is also text; 0 for others.
char16_t character_of(unsigned virtual_key)
{
    if ((virtual_key >= 'A' && virtual_key <= 'Z') || (virtual_key >= '0' && virtual_key <= '9'))
        return char16_t(virtual_key);
    return virtual_key == VK_SPACE ? u' ' : 0;
}

bool same_letter(char16_t a, char16_t b)
{
    auto upper = [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; };
    return upper(a) == upper(b);
}

// A host pixel to a device pixel at the zoom; points left of or above the window stay negative.
LONG device_coordinate(int host, int zoom)
{
    return LONG(host >= 0 ? host / zoom : -((-host + zoom - 1) / zoom));
}

void run_sdl(int zoom)
{
    pthread_setname_np(pthread_self(), "wv-presenter");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (!wayland || !*wayland)
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "presenter: no display (%s); the screen stays in memory\n", SDL_GetError());
        return;
    }
    int width = 0, height = 0;
    screen_snapshot(width, height);
    SDL_Window* window = SDL_CreateWindow(
        "Wavorium", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width * zoom, height * zoom, 0);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
    SDL_Texture* texture = renderer
        ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height)
        : nullptr;
    if (!texture) {
        std::fprintf(stderr, "presenter: cannot open the window (%s)\n", SDL_GetError());
        if (renderer)
            SDL_DestroyRenderer(renderer);
        if (window)
            SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return;
    }
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
    SDL_StartTextInput();
    static std::once_flag exit_handler;
    std::call_once(exit_handler, [] { std::atexit(stop_window_at_exit); });
    bool pressed = false;
    bool right = false; // the press is the right button's: a tap-and-hold at once
    std::map<SDL_Keycode, unsigned> keys_down; // host keys held, with the device key they went down as
    char16_t typed = 0; // the character of the last key that went down as a key, not yet seen as text
    for (;;) {
        {
            std::unique_lock lock(g_mutex);
            g_wake.wait_for(lock, std::chrono::milliseconds(15), [] { return g_changed || g_stop; });
            g_changed = false;
            if (g_stop)
                break;
        }
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            const char16_t expected_text = typed;
            typed = 0;
            switch (event.type) {
            case SDL_QUIT:
                if (HWND foreground = GetForegroundWindow())
                    PostMessageW(foreground, WM_CLOSE, 0, 0);
                break;
            case SDL_MOUSEBUTTONDOWN:
                if (!pressed
                    && (event.button.button == SDL_BUTTON_LEFT || event.button.button == SDL_BUTTON_RIGHT)) {
                    pressed = true;
                    right = event.button.button == SDL_BUTTON_RIGHT;
                    if (right)
                        set_right_button(true);
                    // Moves outside the window still arrive while the button is held.
                    SDL_CaptureMouse(SDL_TRUE);
                    stylus(WM_LBUTTONDOWN,
                        POINT { device_coordinate(event.button.x, zoom),
                            device_coordinate(event.button.y, zoom) });
                }
                break;
            case SDL_MOUSEMOTION:
                if (pressed)
                    stylus(WM_MOUSEMOVE,
                        POINT { device_coordinate(event.motion.x, zoom),
                            device_coordinate(event.motion.y, zoom) });
                break;
            case SDL_MOUSEBUTTONUP:
                if (pressed && event.button.button == (right ? SDL_BUTTON_RIGHT : SDL_BUTTON_LEFT)) {
                    pressed = false;
                    SDL_CaptureMouse(SDL_FALSE);
                    stylus(WM_LBUTTONUP,
                        POINT { device_coordinate(event.button.x, zoom),
                            device_coordinate(event.button.y, zoom) });
                    if (right)
                        set_right_button(false);
                }
                break;
            case SDL_KEYDOWN: {
                const bool shifted = (event.key.keysym.mod & KMOD_SHIFT) != 0;
                if (unsigned key = virtual_key_of(event.key.keysym.sym, shifted)) {
                    keys_down[event.key.keysym.sym] = key;
                    key_event(WM_KEYDOWN, key);
                    typed = character_of(key);
                }
                break;
            }
            case SDL_KEYUP: {
                // The key that went down goes up, whatever the modifiers meanwhile.
                auto down = keys_down.find(event.key.keysym.sym);
                if (down != keys_down.end()) {
                    key_event(WM_KEYUP, down->second);
                    keys_down.erase(down);
                }
                break;
            }
            case SDL_TEXTINPUT: {
                // More than one unit at once is what an input method composed.
                const std::u16string text = from_utf8(event.text.text);
                if (text.size() == 1 && expected_text && same_letter(text[0], expected_text))
                    break; // the key went down already; the program makes its character
                if (text.size() > 1)
                    compose_text(text);
                else
                    type_text(text);
                break;
            }
            default:
                break;
            }
        }
        if (screen_compose()) {
            int w = 0, h = 0;
            std::vector<uint32_t> pixels = screen_snapshot(w, h);
            SDL_UpdateTexture(texture, nullptr, pixels.data(), w * 4);
            SDL_RenderClear(renderer);
            SDL_RenderCopy(renderer, texture, nullptr, nullptr);
            SDL_RenderPresent(renderer);
        }
    }
    SDL_StopTextInput();
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO); // the display connection; sound may go on
}

} // namespace

void presenter_start()
{
    static std::once_flag once;
    std::call_once(once, [] {
        set_screen_change_listener(on_screen_change);
        const char* automation = std::getenv("WAVORIUM_AUTOMATION");
        if (automation && *automation)
            automation_start(automation);
        const char* display = std::getenv("DISPLAY");
        const char* presenter = std::getenv("WAVORIUM_PRESENTER");
        g_window_wanted = display && *display && !(presenter && std::strcmp(presenter, "headless") == 0);
        const int zoom = device_settings().zoom;
        g_zoom = zoom < 1 ? 1 : zoom > 8 ? 8 : zoom;
    });
    // The window's own thread changes windows only by delivering input; it never waits for itself.
    if (!g_window_wanted || std::this_thread::get_id() == g_sdl_id.load())
        return;
    const bool has_windows = !process_top_level_windows().empty();
    std::lock_guard lock(g_thread_mutex);
    if (has_windows && !g_sdl_thread.joinable()) {
        g_sdl_thread = std::thread(run_sdl, g_zoom);
        g_sdl_id.store(g_sdl_thread.get_id());
    } else if (!has_windows && g_sdl_thread.joinable()) {
        stop_window_locked();
    }
}

} // namespace platform
