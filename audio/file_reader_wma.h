// FileReaderWMA and WMAWindow: WMA files played by the platform's media player control in a hidden host
// window.
#pragma once

#include "audio/file_reader.h"
#include "audio/port.h"
#include "foundation/critical_section.h"

#include "win/mediaplayer.h"

#include <string>

// The hidden top-level window that hosts the media player control in a child window.
class WMAWindow {
public:
    WMAWindow() = default;
    ~WMAWindow();
    WMAWindow(const WMAWindow&) = delete;
    WMAWindow& operator=(const WMAWindow&) = delete;

    // A top-level window with the title "Windows Media" and the topmost style, not shown.
    bool create(const RECT& rect);
    void destroy();
    // Names the file to the control and waits until it is loaded; false when it cannot be named.
    bool Play(const std::u16string& path);
    LRESULT OnCreate();

    HWND m_hWnd = nullptr;
    // The host child window that holds the control.
    HWND m_wndView = nullptr;
    IMediaPlayer* m_spWMPPlayer = nullptr;

private:
    static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
};

// Measures, seeks, pauses and plays a WMA file through the control; positions and sizes are in
// milliseconds. Its output port delivers no data: the control plays the sound itself.
class FileReaderWMA : public Source<AudioBuffer>, public FileReader {
public:
    explicit FileReaderWMA(const std::u16string& path);
    ~FileReaderWMA() override;

    AudioBuffer get_data(int32_t) override { return AudioBuffer(); }

    bool is_open() override;
    bool is_eof() override;
    int32_t channels() override { return 1; }
    int32_t bits() override { return 16; }
    int32_t rate() override { return 44100; }
    int32_t bit_rate() override;
    int32_t time_to_bytes(double seconds) override { return int32_t(seconds * 1000); }
    double bytes_to_time(int32_t ms) override { return ms * 0.001; }
    int32_t size() override;
    int32_t position() override;
    void seek(int32_t ms) override;
    bool pump_seconds(double) override { return false; }
    bool pump(int32_t) override { return false; }

    // Pauses (true) or plays (false) the control and keeps the flag; always true.
    bool set_paused(bool paused);
    bool is_paused();

private:
    WMAWindow m_host;
    CriticalSection m_lock;
    bool m_paused = false;
    bool m_open = false;
    int32_t m_last_play_state = 0;
};
