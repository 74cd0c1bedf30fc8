// FormBeam: sends one file to a device in infrared range. A worker thread searches for devices,
// then, once the user has picked one and tapped "btnBeam", connects and pushes the file while
// the form shows the progress. Every failure ends in the "on_failed_to_beam" message.
#pragma once

#include "controls/control_button.h"
#include "controls/control_grid.h"
#include "controls/control_text.h"
#include "controls/control_track.h"
#include "dialogs/beam_connector.h"
#include "foundation/thread.h"
#include "skin/form.h"

#include <atomic>
#include <string>

class FormBeam : public Form, public Thread {
public:
    // The state word, written by the form and the worker in turn.
    enum State : int32_t {
        searching = 0, // search requested or running (form)
        searched = 1, // search finished, list not yet shown (worker)
        listed = 2, // device list shown (form)
        send_requested = 3, // "btnBeam" tapped (form)
        sending = 4, // connection attempt ended, sending (worker)
        sent = 5, // sending ended (worker)
    };

    // The skin form "Beam"; the search starts with the worker.
    FormBeam(Form* parent, Skin& skin, const std::u16string& path);
    ~FormBeam() override;

    // Starts the worker one level below normal priority and runs the form modally.
    virtual void run_form();
    void start_search();

    void on_click(Control* sender, const ClickEvent& click) override;
    void on_selection_changed(Control* sender) override;
    void on_timer(uint32_t id) override;
    // The close query: stops and waits for the worker, then always allows the close.
    bool can_close() override { return stop(); }
    bool stop();

    int32_t state() const { return m_state.load(); }
    ControlListStrings& devices() { return m_devices; }
    ControlButton& beam_button() { return m_beam; }
    ControlButton& refresh_button() { return m_refresh; }
    ControlProgress& progress() { return m_progress; }

protected:
    void run() override;
    // Shows the failure message on the form's skin (tests replace it).
    virtual void show_error();

private:
    void show_devices();

    ControlText m_file_name;
    ControlListStrings m_devices;
    ControlButton m_beam;
    std::atomic<int32_t> m_device_index { 0 };
    std::u16string m_path;
    uint32_t m_timer_id = 0;
    std::atomic<int32_t> m_state { searching };
    // A failure the connector does not know of (a file that cannot be beamed).
    std::atomic<bool> m_failed { false };
    BeamConnector m_connector;
    ControlProgress m_progress;
    ControlButton m_refresh;
};
