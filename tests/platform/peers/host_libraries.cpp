// A program for the host library tests: shows a window on the screen in memory, draws a line of text
// in it, then opens the WMA file named on its command line in the media player control, and after
// each step prints which of the host's display, font and media libraries the process has loaded
// ("window: ...", "text: ..." and "wma: ...").
#include "win/mediaplayer.h"
#include "win/windows.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace {

std::string loaded_libraries()
{
    std::ifstream maps("/proc/self/maps");
    std::string all((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
    std::string found;
    for (const char* name : { "libSDL2", "libavformat", "libavcodec", "libX11", "libwayland-client",
             "libfreetype", "libfontconfig", "libpng16" })
        if (all.find(std::string("/") + name) != std::string::npos)
            found += std::string(found.empty() ? "" : " ") + name;
    return found.empty() ? "none" : found;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    WNDCLASSW window_class {};
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.lpszClassName = u"HostLibrariesPeer";
    window_class.hbrBackground = CreateSolidBrush(RGB(0, 0, 255));
    if (!RegisterClassW(&window_class))
        return 3;
    HWND window = CreateWindowExW(0, u"HostLibrariesPeer", u"Peer", WS_POPUP | WS_VISIBLE, 0, 26, 100, 80,
        nullptr, nullptr, nullptr, nullptr);
    if (!window)
        return 3;
    UpdateWindow(window);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
    std::printf("window: %s\n", loaded_libraries().c_str());
    HDC dc = GetDC(window);
    RECT line { 0, 0, 100, 20 };
    DrawTextW(dc, u"Text", -1, &line, DT_LEFT | DT_SINGLELINE);
    ReleaseDC(window, dc);
    std::printf("text: %s\n", loaded_libraries().c_str());
    DestroyWindow(window);

    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    IMediaPlayer* player = nullptr;
    if (CoCreateInstance(CLSID_MediaPlayer, nullptr, CLSCTX_INPROC_SERVER, IID_IMediaPlayer,
            reinterpret_cast<void**>(&player))
        < 0)
        return 4;
    std::u16string path(argv[1], argv[1] + std::char_traits<char>::length(argv[1]));
    BSTR name = SysAllocString(path.c_str());
    player->put_AutoStart(VARIANT_FALSE);
    HRESULT opened = player->put_FileName(name);
    SysFreeString(name);
    std::printf("opened: %s\nwma: %s\n", opened >= 0 ? "yes" : "no", loaded_libraries().c_str());
    player->Release();
    return 0;
}
