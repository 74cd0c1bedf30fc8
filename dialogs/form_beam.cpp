/*
 * Runs the search for devices and the sending of the file on a worker thread, while the form stays
 * responsive and follows it by a timer. The two sides hand over through m_state: the form stores a
 * request and resumes the worker, and the worker stores its result, which the next tick picks up.
 * The worker does not touch the controls; on_timer updates them. Between a search and the next
 * request the worker is suspended, so each request has to store its state before it calls resume.
 */
#include "dialogs/form_beam.h"

#include "dialogs/message_forms.h"
#include "dialogs/worker_form.h"
#include "foundation/log.h"
#include "foundation/path.h"
#include "skin/skin.h"

FormBeam::FormBeam(Form* parent, Skin& skin, const std::u16string& path)
    : Form(parent, skin, u"Beam", nullptr)
    , m_file_name(this, u"frmFileName", KIND_FORM_TEMPLATE)
    , m_devices(this, u"lstDevices", KIND_FORM_TEMPLATE)
    , m_beam(this, u"btnBeam", KIND_FORM_TEMPLATE)
    , m_path(path)
    , m_progress(this, u"pbProgress", KIND_FORM_TEMPLATE)
    , m_refresh(this, u"btnRefresh", KIND_FORM_TEMPLATE)
{
    m_file_name.set_text(path_file_name(path));
    m_timer_id = set_timer(0.1);
    start_search();
}

FormBeam::~FormBeam()
{
    stop();
    const uint32_t timer = m_timer_id;
    m_timer_id = 0;
    if (timer != 0)
        kill_timer(timer);
}

void FormBeam::run_form()
{
    run_with_worker(*this, *this);
}

bool FormBeam::stop()
{
    // The order matters: the stop request must be visible before the worker wakes, cancel ends a
    // connector call in progress, and without resume a suspended worker would keep the wait from
    // ending.
    request_stop();
    m_connector.cancel();
    resume();
    wait(INFINITE);
    return true;
}

void FormBeam::start_search()
{
    m_devices.strings.clear();
    m_devices.set_current(-1);
    m_devices.strings.push_back(skin().text(u"BEAM_SEARCHING"));
    m_devices.refresh();
    m_refresh.set_enabled(false);
    m_beam.set_enabled(false);
    m_state.store(searching);
    resume();
}

void FormBeam::on_click(Control* sender, const ClickEvent&)
{
    if (!sender)
        return;
    if (sender == &m_beam) {
        m_beam.set_enabled(false);
        m_state.store(send_requested);
        resume();
    } else if (sender->name() == u"btnOk") {
        close();
    } else if (sender == &m_refresh) {
        start_search();
    }
}

void FormBeam::on_selection_changed(Control* sender)
{
    if (sender != &m_devices)
        return;
    const int32_t index = m_devices.current().second;
    m_device_index.store(index);
    // The list also holds plain messages such as the searching text, so a valid index is not
    // enough: the button needs the listed state too.
    m_beam.set_enabled(m_state.load() == listed && index >= 0 && index < int32_t(m_devices.strings.size()));
}

void FormBeam::show_devices()
{
    m_progress.set_value(1);
    m_devices.strings.clear();
    m_devices.set_current(-1);
    m_refresh.set_enabled(true);
    const std::vector<IrdaDevice>& found = m_connector.devices();
    if (!found.empty()) {
        for (const IrdaDevice& device : found)
            m_devices.strings.push_back(device.name);
        // Stored before the first device is selected, as on_selection_changed enables the beam
        // button in this state alone.
        m_state.store(listed);
        m_devices.refresh();
        m_devices.set_current(-1);
        m_devices.set_current(0);
    } else {
        m_devices.strings.push_back(skin().text(u"BEAM_NO_DEVICES"));
        m_devices.refresh();
    }
}

void FormBeam::on_timer(uint32_t id)
{
    if (id != m_timer_id || m_timer_id == 0) {
        Form::on_timer(id);
        return;
    }
    // Ticks that arrive while the message is shown are not ours to handle.
    m_timer_id = 0;
    switch (m_state.load()) {
    case searching:
        m_progress.set_value(m_connector.get_progress());
        break;
    case searched:
        show_devices();
        break;
    case sending:
        m_progress.set_value(m_connector.get_progress());
        break;
    case sent:
        if (!m_connector.is_ok() || m_failed.load())
            show_error();
        close();
        break;
    default:
        break;
    }
    m_timer_id = id;
}

void FormBeam::show_error()
{
    FormError error(this, skin());
    error.set_texts(skin().text(u"on_failed_to_beam_caption"), skin().text(u"on_failed_to_beam"));
    error.do_modal();
}

void FormBeam::run()
{
    if (stop_requested())
        return;
    // A resumed worker looks at the state again: searching starts another round, send_requested
    // leaves the loop and goes on to the sending.
    while (m_state.load() == searching) {
        m_connector.discover();
        m_state.store(searched);
        if (stop_requested())
            return;
        suspend();
    }
    if (stop_requested())
        return;
    // The Length header has 32 bits: a larger file (or none) fails before anything is sent.
    if (!BeamConnector::is_sendable(m_path)) {
        get_log() << u"FormBeam: cannot beam " << m_path << u"\n";
        m_failed.store(true);
        m_state.store(sent);
        return;
    }
    const bool connected = m_connector.connect(m_device_index.load());
    m_state.store(sending);
    // A failed connection that the connector does not show as an error is noted in m_failed,
    // unless the form is stopping. This comes before the sent state, because on_timer reads
    // m_failed once it sees that state.
    if (connected)
        m_connector.send_file(m_path);
    else if (m_connector.is_ok() && !stop_requested())
        m_failed.store(true);
    m_state.store(sent);
}
