// The Today panel: its buttons send remote commands, its timer shows the main program's state.
#include "today_plugin/today_panel.h"

#include "document/recording_names.h"
#include "foundation/ipc_sender.h"
#include "skin/skin.h"
#include "today_plugin/remote_commands.h"
#include "win/user.h"

namespace {

// The main program's main window class, whose presence tells that it runs.
const char16_t main_window_class[] = u"FaceterClass_Wavorium";

constexpr double refresh_interval = 0.5;

// Values of PlayerStatus::state. Pausing has separate values for playing and recording, because
// the Play and Record buttons each resume only their own kind.
enum PlayerState : int32_t {
    STATE_IDLE = 1,
    STATE_PLAYING = 2,
    STATE_RECORDING = 3,
    STATE_PLAY_PAUSED = 4,
    STATE_RECORD_PAUSED = 5,
};

// What the panel shows for a state of the main program: the buttons enabled and the appearances
// of the two two-state buttons.
struct TodayPanelLook {
    bool stop, next, previous, play, record;
    int32_t play_state, record_state;
};

// The initialisers follow the field order: stop, next, previous, play, record, then the two
// appearances. STATE_PLAYING thus enables all but Record and shows Play in appearance 1; pausing
// returns it to 0. An unknown state leaves only Stop enabled.
TodayPanelLook today_panel_look(int32_t state)
{
    switch (state) {
    case STATE_IDLE:
        return { false, false, false, true, true, 0, 0 };
    case STATE_PLAYING:
        return { true, true, true, true, false, 1, 0 };
    case STATE_RECORDING:
        return { true, false, false, false, true, 0, 1 };
    case STATE_PLAY_PAUSED:
        return { true, true, true, true, false, 0, 0 };
    case STATE_RECORD_PAUSED:
        return { true, false, false, false, true, 0, 0 };
    default:
        return { true, false, false, false, false, 0, 0 };
    }
}

} // namespace

// The constructor picks names by index, so the order here must match it; swapping two entries
// would attach a button to the other's control.
const char16_t* const today_panel_controls[8] = {
    u"btnActivate",
    u"btnPlay",
    u"btnStop",
    u"btnRec",
    u"btnNext",
    u"btnPrev",
    u"frmFilename",
    u"frmElapsedTime",
};

TodayPanel::TodayPanel(FormTodayImpl* window, Skin& skin)
    : FormToday(nullptr, window, skin, u"Main", nullptr)
    , m_activate(this, today_panel_controls[0], KIND_FORM_TEMPLATE)
    , m_play(2, this, today_panel_controls[1], KIND_FORM_TEMPLATE)
    , m_stop(this, today_panel_controls[2], KIND_FORM_TEMPLATE)
    , m_record(2, this, today_panel_controls[3], KIND_FORM_TEMPLATE)
    , m_next(this, today_panel_controls[4], KIND_FORM_TEMPLATE)
    , m_previous(this, today_panel_controls[5], KIND_FORM_TEMPLATE)
    , m_file_name(this, today_panel_controls[6], KIND_FORM_TEMPLATE)
    , m_elapsed_time(this, today_panel_controls[7], KIND_FORM_TEMPLATE)
{
    open_ipc();
    m_idle_text = skin.text_or(u"TapIcon", u"Tap icon to start Wavorium");
    // Started last, since a tick leads to refresh(), which needs the command channel and the idle
    // text.
    m_timer_id = set_timer(refresh_interval);
}

TodayPanel::~TodayPanel() = default;

// A failed query leaves m_status at the last answer received, so callers must check the result
// before relying on it.
bool TodayPanel::query_status(bool show)
{
    return remote_get_status(&m_status, show);
}

// Recognises the button by its address. Every button but Activate ends in refresh(), so the panel
// shows the effect at once instead of at the next tick.
void TodayPanel::on_click(Control* sender, const ClickEvent&)
{
    if (sender == &m_activate) {
        // The first query starts the main program in the background when none answers.
        query_status(false);
        query_status(true);
        return;
    }
    if (sender == &m_play) {
        // Asks afresh because the state may have changed since the last tick. If the query fails,
        // the old m_status is ignored and a play request is sent.
        const bool known = query_status(false);
        if (known && (m_status.state == STATE_PLAYING || m_status.state == STATE_PLAY_PAUSED))
            remote_pause(false);
        else if (!remote_play(u"", false))
            query_status(true); // the user picks a file in the main program
    } else if (sender == &m_stop) {
        remote_stop(false);
    } else if (sender == &m_record) {
        const bool known = query_status(false);
        // A recording in progress or paused is toggled by the pause command; in any other state,
        // or with no answer, a new recording is requested with an empty path and format index 0.
        if (known && (m_status.state == STATE_RECORDING || m_status.state == STATE_RECORD_PAUSED))
            remote_pause(false);
        else
            remote_record(u"", 0, false);
    } else if (sender == &m_next) {
        remote_step(1, false);
    } else if (sender == &m_previous) {
        remote_step(-1, false);
    } else {
        return;
    }
    refresh();
}

void TodayPanel::on_timer(uint32_t id)
{
    if (id == m_timer_id)
        refresh();
}

void TodayPanel::refresh()
{
    set_label_color(m_file_name, today_text_color());
    // Checked before the query because a query can start the main program; without this test the
    // timer alone would launch it.
    if (!FindWindowW(main_window_class, nullptr)) {
        show_idle();
        return;
    }
    // On failure the controls keep what they last showed, apart from the label colour set above.
    if (!query_status(false))
        return;
    show_status(m_status);
}

// Enables the same buttons as the STATE_IDLE look, but needs no status record, so it works while
// the main program is not running.
void TodayPanel::show_idle()
{
    m_play.set_state(0);
    m_record.set_state(0);
    m_file_name.set_text(m_idle_text);
    m_elapsed_time.set_text(u"00:00");
    m_play.set_enabled(true);
    m_record.set_enabled(true);
    m_stop.set_enabled(false);
    m_previous.set_enabled(false);
    m_next.set_enabled(false);
}

void TodayPanel::show_status(const PlayerStatus& status)
{
    // Dividing by 1000.0 keeps the fraction; format_elapsed_time drops it.
    m_elapsed_time.set_text(format_elapsed_time(status.position_ms / 1000.0));
    const std::u16string path = status.path_text();
    // An empty path means there is no file to name, so the idle hint takes its place.
    m_file_name.set_text(path.empty() ? m_idle_text : path);
    const TodayPanelLook look = today_panel_look(status.state);
    m_stop.set_enabled(look.stop);
    m_next.set_enabled(look.next);
    m_previous.set_enabled(look.previous);
    m_play.set_enabled(look.play);
    m_record.set_enabled(look.record);
    m_play.set_state(look.play_state);
    m_record.set_state(look.record_state);
}

std::u16string format_elapsed_time(double seconds)
{
    // Truncated toward zero; values beyond the 32-bit range are held at its ends.
    int32_t s = 0;
    // The range is tested before the cast, as converting a double that does not fit into int32_t
    // is undefined. NaN fails all three tests, including the comparison with itself, and leaves s
    // at 0.
    if (seconds >= 2147483647.0)
        s = 2147483647;
    else if (seconds <= -2147483648.0)
        s = -2147483647 - 1;
    else if (seconds == seconds)
        s = static_cast<int32_t>(seconds);
    const int32_t hours = s / 3600;
    const int32_t minutes = (s % 3600) / 60;
    if (hours == 0)
        return two_digits(minutes) + u":" + two_digits(s % 60);
    return two_digits(hours) + u":" + two_digits(minutes);
}
