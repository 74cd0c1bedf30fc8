// The presenter thread: shows the device's screen in an SDL window at the device's zoom, turning
// the host's mouse, keys and text into the device's stylus and keys. It sleeps in SDL's event wait
// until the host sends something or a new picture is ready.
#include "presenter/presenter.h"
#include "core/host_text.h"
#include "host/sdl_library.h"
#include "win/user.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

namespace platform {

namespace {

std::mutex g_mutex; // guards starting and stopping the window's thread
std::thread* g_thread = nullptr;
std::atomic<bool> g_running { false }; // the window is open and waits for events
std::atomic<bool> g_stop { false };
std::atomic<bool> g_woken { false }; // a wake-up event is queued and not yet seen

// Alt (no key of the device) with this key turns the screen between portrait and landscape.
constexpr SDL_Keycode rotate_key = SDLK_r;
// Alt with this key taps the start corner of the top bar (the device's start button).
constexpr SDL_Keycode start_key = SDLK_s;
constexpr POINT start_corner { 10, 10 };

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

struct Window {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int width = 0; // of the texture: the device screen's
    int height = 0;
};

void close_window(Window& w)
{
    if (w.texture)
        SDL_DestroyTexture(w.texture);
    if (w.renderer)
        SDL_DestroyRenderer(w.renderer);
    if (w.window)
        SDL_DestroyWindow(w.window);
    w = Window {};
}

// Shows a picture, making the texture (and sizing the window) anew when the screen's shape changed.
void show(Window& w, const std::vector<uint32_t>& pixels, int width, int height, int zoom)
{
    if (width != w.width || height != w.height) {
        if (w.texture)
            SDL_DestroyTexture(w.texture);
        w.texture = SDL_CreateTexture(
            w.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
        if (!w.texture)
            return;
        SDL_SetTextureBlendMode(w.texture, SDL_BLENDMODE_NONE);
        SDL_SetWindowSize(w.window, width * zoom, height * zoom);
        w.width = width;
        w.height = height;
    }
    SDL_UpdateTexture(w.texture, nullptr, pixels.data(), width * 4);
    SDL_RenderClear(w.renderer);
    SDL_RenderCopy(w.renderer, w.texture, nullptr, nullptr);
    SDL_RenderPresent(w.renderer);
}

void run_sdl(PresentedScreen* screen, int zoom)
{
    pthread_setname_np(pthread_self(), "wv-presenter");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (!wayland || !*wayland)
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "presenter: no display (%s); the screen stays in memory\n", SDL_GetError());
        return;
    }
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    g_running = true; // wake-ups from here on are events
    // The window opens with the first frame, at the screen's size (10 seconds at most): a window
    // that grew after it showed would meanwhile take a tap beside the screen.
    const auto first_frame_by = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!screen->frame(pixels, width, height) && !g_stop.load()
        && std::chrono::steady_clock::now() < first_frame_by) {
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, 50) && event.type == SDL_USEREVENT)
            g_woken = false;
    }
    Window w;
    w.window = SDL_CreateWindow(
        "Wavorium", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width * zoom, height * zoom, 0);
    w.renderer = w.window ? SDL_CreateRenderer(w.window, -1, 0) : nullptr;
    if (!w.renderer) {
        std::fprintf(stderr, "presenter: cannot open the window (%s)\n", SDL_GetError());
        close_window(w);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        g_running = false;
        return;
    }
    SDL_StartTextInput();
    show(w, pixels, width, height, zoom);
    bool pressed = false;
    bool right = false; // the press is the right button's: a tap-and-hold at once
    std::map<SDL_Keycode, unsigned> keys_down; // host keys held, with the device key they went down as
    char16_t typed = 0; // the character of the last key that went down as a key, not yet seen as text
    while (!g_stop.load()) {
        SDL_Event event;
        if (!SDL_WaitEvent(&event))
            break;
        do {
            const char16_t expected_text = typed;
            typed = 0;
            switch (event.type) {
            case SDL_USEREVENT:
                g_woken = false;
                break;
            case SDL_QUIT:
                screen->close_foreground();
                break;
            case SDL_MOUSEBUTTONDOWN:
                if (!pressed
                    && (event.button.button == SDL_BUTTON_LEFT || event.button.button == SDL_BUTTON_RIGHT)) {
                    pressed = true;
                    right = event.button.button == SDL_BUTTON_RIGHT;
                    // Moves outside the window still arrive while the button is held.
                    SDL_CaptureMouse(SDL_TRUE);
                    screen->stylus(WM_LBUTTONDOWN,
                        POINT { device_coordinate(event.button.x, zoom),
                            device_coordinate(event.button.y, zoom) },
                        right);
                }
                break;
            case SDL_MOUSEMOTION:
                if (pressed)
                    screen->stylus(WM_MOUSEMOVE,
                        POINT { device_coordinate(event.motion.x, zoom),
                            device_coordinate(event.motion.y, zoom) },
                        right);
                break;
            case SDL_MOUSEBUTTONUP:
                if (pressed && event.button.button == (right ? SDL_BUTTON_RIGHT : SDL_BUTTON_LEFT)) {
                    pressed = false;
                    SDL_CaptureMouse(SDL_FALSE);
                    screen->stylus(WM_LBUTTONUP,
                        POINT { device_coordinate(event.button.x, zoom),
                            device_coordinate(event.button.y, zoom) },
                        right);
                }
                break;
            case SDL_KEYDOWN: {
                if (event.key.keysym.sym == rotate_key && (event.key.keysym.mod & KMOD_ALT)) {
                    if (!event.key.repeat)
                        screen->rotate();
                    break;
                }
                if (event.key.keysym.sym == start_key && (event.key.keysym.mod & KMOD_ALT)) {
                    if (!event.key.repeat && !pressed) {
                        screen->stylus(WM_LBUTTONDOWN, start_corner, false);
                        screen->stylus(WM_LBUTTONUP, start_corner, false);
                    }
                    break;
                }
                const bool shifted = (event.key.keysym.mod & KMOD_SHIFT) != 0;
                if (unsigned key = virtual_key_of(event.key.keysym.sym, shifted)) {
                    keys_down[event.key.keysym.sym] = key;
                    screen->key(WM_KEYDOWN, key);
                    typed = character_of(key);
                }
                break;
            }
            case SDL_KEYUP: {
                // The key that went down goes up, whatever the modifiers meanwhile.
                auto down = keys_down.find(event.key.keysym.sym);
                if (down != keys_down.end()) {
                    screen->key(WM_KEYUP, down->second);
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
                    screen->composed_text(text);
                else
                    screen->text(text);
                break;
            }
            default:
                break;
            }
        } while (SDL_PollEvent(&event));
        if (screen->frame(pixels, width, height))
            show(w, pixels, width, height, zoom);
    }
    SDL_StopTextInput();
    close_window(w);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    g_running = false;
}

} // namespace

bool presenter_start(PresentedScreen& screen, int zoom)
{
    std::lock_guard lock(g_mutex);
    if (g_thread)
        return true;
    zoom = zoom < 1 ? 1 : zoom > 8 ? 8 : zoom;
    g_stop = false;
    g_woken = false;
    g_thread = new std::thread(run_sdl, &screen, zoom);
    return true;
}

void presenter_wake()
{
    if (!g_running.load() || g_woken.exchange(true))
        return;
    SDL_Event event {};
    event.type = SDL_USEREVENT;
    SDL_PushEvent(&event);
}

} // namespace platform
