// The presenter thread: composes the screen when it changed and shows it in an SDL window at the
// device's zoom, turning the host's mouse, keys and text into the device's stylus and keys.
#include "presenter/presenter.h"
#include "core/device.h"
#include "core/host_text.h"
#include "host/sdl_library.h"
#include "presenter/input.h"
#include "screen/screen.h"
#include "user/window_manager.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace platform {

void automation_start(const std::string& path);

namespace {

std::mutex g_mutex;
std::condition_variable g_wake;
bool g_changed = true;
bool g_stop = false;
std::thread* g_sdl_thread = nullptr;

// The SDL window is closed before the process's own objects go away at exit.
void stop_presenter()
{
    {
        std::lock_guard lock(g_mutex);
        g_stop = true;
    }
    g_wake.notify_one();
    if (g_sdl_thread && g_sdl_thread->joinable())
        g_sdl_thread->join();
}

void on_screen_change()
{
    {
        std::lock_guard lock(g_mutex);
        g_changed = true;
    }
    g_wake.notify_one();
}

// Host keys that are not text map to the device's keys; text arrives as characters.
unsigned virtual_key_of(SDL_Keycode key)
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
    case SDLK_HOME:
        return VK_HOME;
    case SDLK_END:
        return VK_END;
    case SDLK_PAGEUP:
        return VK_PRIOR;
    case SDLK_PAGEDOWN:
        return VK_NEXT;
    default:
        break;
    }
    if (key >= SDLK_F1 && key <= SDLK_F12)
        return unsigned(0x70 + (key - SDLK_F1));
    return 0;
}

void run_sdl(int zoom)
{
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
    bool pressed = false;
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
            switch (event.type) {
            case SDL_QUIT:
                if (HWND foreground = GetForegroundWindow())
                    PostMessageW(foreground, WM_CLOSE, 0, 0);
                break;
            case SDL_MOUSEBUTTONDOWN:
                if (event.button.button == SDL_BUTTON_LEFT) {
                    pressed = true;
                    stylus(WM_LBUTTONDOWN, POINT { event.button.x / zoom, event.button.y / zoom });
                }
                break;
            case SDL_MOUSEMOTION:
                if (pressed)
                    stylus(WM_MOUSEMOVE, POINT { event.motion.x / zoom, event.motion.y / zoom });
                break;
            case SDL_MOUSEBUTTONUP:
                if (event.button.button == SDL_BUTTON_LEFT && pressed) {
                    pressed = false;
                    stylus(WM_LBUTTONUP, POINT { event.button.x / zoom, event.button.y / zoom });
                }
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                if (unsigned key = virtual_key_of(event.key.keysym.sym))
                    key_event(event.type == SDL_KEYDOWN ? WM_KEYDOWN : WM_KEYUP, key);
                break;
            case SDL_TEXTINPUT: {
                // More than one unit at once is what an input method composed.
                const std::u16string text = from_utf8(event.text.text);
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
    SDL_Quit();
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
        if (!display || !*display || (presenter && std::strcmp(presenter, "headless") == 0))
            return;
        int zoom = device_settings().zoom;
        zoom = zoom < 1 ? 1 : zoom > 8 ? 8 : zoom;
        g_sdl_thread = new std::thread(run_sdl, zoom);
        std::atexit(stop_presenter);
    });
}

} // namespace platform
