// Document: its listeners, construction and notification, the live settings and the status queries.
#include "document/document.h"

#include <algorithm>

#include "foundation/fatal_error.h"
#include "foundation/file_system.h"
#include "foundation/log.h"
#include "foundation/path.h"
#include "foundation/text.h"

namespace {

Document* g_instance = nullptr;

// The dynamics levels indexed by the booster, noise and limiter settings.
const int dynamics_levels[4] = { 0, 8, 32, 128 };

int dynamics_level(int index)
{
    return dynamics_levels[std::clamp(index, 0, 3)];
}

std::u16string number_text(int32_t value, const char16_t* unit)
{
    std::u16string text;
    append_int(text, value);
    return text + unit;
}

} // namespace

// ---- Listeners ----------------------------------------------------------------------------------

DocumentListener::DocumentListener()
{
    Document* document = Document::instance();
    if (!document)
        fatal_error(u"DocumentListener::DocumentListener()", u"no Document");
    document->listen(this);
}

DocumentListener::~DocumentListener()
{
    if (Document* document = Document::instance())
        document->forget(this);
}

void Document::listen(DocumentListener* listener)
{
    m_listeners.emplace_back(listener, ++m_listener_serial);
}

void Document::forget(DocumentListener* listener)
{
    m_listeners.erase(std::remove_if(m_listeners.begin(), m_listeners.end(),
                          [listener](const auto& entry) { return entry.first == listener; }),
        m_listeners.end());
}

// ---- Construction ---------------------------------------------------------------------------------

Document* Document::instance()
{
    return g_instance;
}

Document::Document()
{
    if (g_instance)
        fatal_error(u"Document::Document()", u"Document is already instantiated");
    g_instance = this;
    m_settings.load(settings_file_path());
    m_settings.apply_associations(m_settings.holds_association(type_wav),
        m_settings.holds_association(type_mp3), m_settings.holds_association(type_m3u),
        m_settings.holds_association(type_ogg), m_settings.holds_association(type_wma));
    apply_equalizer();
    m_playback.player.set_volume(m_settings.volume);
    m_recording.mute.set_muted(!m_settings.input_on);
    m_recording.silence.set_threshold(m_settings.vas);
    set_input(m_settings.input);
    set_speed(m_settings.speed, m_settings.pitch_lock);
}

Document::~Document()
{
    stop(nullptr);
    set_settings(m_settings);
    // The chains unlink their own nodes when they go; the source is not theirs.
    if (m_source)
        connect<AudioBuffer>(m_source->output(), nullptr);
    m_source.reset();
    g_instance = nullptr;
}

void Document::notify(const DocumentChange& change)
{
    DocumentChange merged;
    merged.items_changed = change.items_changed || m_pending.items_changed;
    merged.position_changed = change.position_changed || m_pending.position_changed;
    merged.state_changed = change.state_changed || m_pending.state_changed;
    merged.volume_changed = change.volume_changed || m_pending.volume_changed;
    merged.recorded_path = m_pending.recorded_path;
    m_pending = DocumentChange();
    // A listener may add or remove views while it is told: the views registered now are told,
    // each only while it is still registered (a new view at a freed address has a new serial).
    auto snapshot = m_listeners;
    for (const auto& entry : snapshot) {
        if (std::find(m_listeners.begin(), m_listeners.end(), entry) != m_listeners.end())
            entry.first->on_document_changed(merged);
    }
}

// ---- Settings ---------------------------------------------------------------------------------------

void Document::set_settings(const Settings& settings)
{
    mark_state_changed();
    m_settings = settings;
    m_settings.save(settings_file_path());
    set_play_mode(m_settings.mode);
    schedule_next_run();
}

void Document::set_play_mode(PlayMode mode)
{
    mark_state_changed();
    m_settings.mode = mode;
    m_play_order.set_mode(mode);
}

double Document::volume()
{
    return m_playback.player.get_volume();
}

void Document::set_volume(double volume)
{
    m_pending.volume_changed = true;
    m_settings.volume = volume;
    m_playback.player.set_volume(volume);
}

void Document::set_speed(double speed, bool pitch_lock)
{
    mark_state_changed();
    int factor = 1;
    double filter_speed = speed;
    if (pitch_lock) {
        if (speed > 0.75) {
            speed = 1.0;
        } else if (speed < 0.75) {
            factor = 2;
            speed = 0.5;
        }
        filter_speed = 1.0;
    }
    m_playback.stretch.set_factor(factor);
    m_playback.speed.set_speed(filter_speed);
    m_settings.speed = speed;
    m_settings.pitch_lock = pitch_lock;
}

void Document::set_vas_on(bool on)
{
    mark_state_changed();
    m_settings.vas_on = on;
}

void Document::set_vas_threshold(double threshold)
{
    mark_state_changed();
    m_settings.vas = threshold;
    m_recording.silence.set_threshold(threshold);
}

double Document::input_level()
{
    return m_recording.input_volume.get_level();
}

void Document::set_input(double level)
{
    get_log() << u"Document::set_input" << level << u"\n";
    mark_state_changed();
    m_settings.input = level;
    m_recording.input_volume.set_level(level);
}

void Document::set_input_on(bool on)
{
    mark_state_changed();
    m_settings.input_on = on;
    m_recording.mute.set_muted(!on);
}

void Document::set_booster(int index)
{
    if (index != m_settings.booster) {
        m_settings.booster = index;
        set_settings(m_settings);
    }
    apply_dynamics();
}

void Document::set_noise(int index)
{
    if (index != m_settings.noise) {
        m_settings.noise = index;
        set_settings(m_settings);
    }
    apply_dynamics();
}

void Document::set_limiter(int index)
{
    if (index != m_settings.limiter) {
        m_settings.limiter = index;
        set_settings(m_settings);
    }
    apply_dynamics();
}

void Document::apply_equalizer()
{
    m_playback.set_bands(m_settings.equalizer);
}

void Document::apply_dynamics()
{
    m_playback.dynamics.clear_state();
    m_playback.dynamics.set_params(dynamics_level(m_settings.booster), dynamics_level(m_settings.noise),
        dynamics_level(m_settings.limiter));
}

void Document::set_can_play(bool can)
{
    mark_state_changed();
    m_can_play = can;
}

void Document::set_can_record(bool can)
{
    mark_state_changed();
    m_can_record = can;
}

// ---- Status -----------------------------------------------------------------------------------------

FileReader* Document::reader() const
{
    return m_source ? m_source->reader() : nullptr;
}

bool Document::is_playing() const
{
    return playing();
}

bool Document::is_recording() const
{
    return m_recorder != nullptr;
}

bool Document::is_ok()
{
    if (m_recorder)
        return m_recorder->is_ok() && m_recording.active_buffer.is_valid();
    if (m_source)
        return reader() && reader()->is_open();
    return !m_item_active;
}

double Document::position()
{
    if (m_recorder)
        return m_recording.duration.seconds();
    if (FileReader* r = playing() ? reader() : nullptr)
        return r->position_seconds();
    return 0.0;
}

double Document::position_fraction()
{
    FileReader* r = playing() ? reader() : nullptr;
    if (!r || r->size() == 0)
        return 0.0;
    return static_cast<double>(r->position()) / static_cast<double>(r->size());
}

double Document::remaining_seconds()
{
    if (m_recorder) {
        int32_t bit_rate = m_sink ? m_sink->bit_rate_info()->bit_rate() : 0;
        if (bit_rate <= 0)
            return 0.0;
        uint64_t free_bytes = disk_free_space(path_parent(m_recording_path));
        return static_cast<double>(free_bytes / static_cast<uint64_t>(bit_rate)) * 8.0;
    }
    if (FileReader* r = playing() ? reader() : nullptr)
        return r->length_seconds() - r->position_seconds();
    return 0.0;
}

int32_t Document::size_bytes()
{
    if (m_recorder)
        return m_sink ? m_sink->status()->bytes_written() : 0;
    FileReader* r = playing() ? reader() : nullptr;
    return r ? r->size() : 0;
}

int32_t Document::position_bytes()
{
    if (m_recorder)
        return m_sink ? m_sink->status()->bytes_written() : 0;
    FileReader* r = playing() ? reader() : nullptr;
    return r ? r->position() : 0;
}

int32_t Document::sample_rate()
{
    if (m_recorder)
        return m_recorder->rate();
    FileReader* r = playing() ? reader() : nullptr;
    return r ? r->rate() : 0;
}

int32_t Document::bits_per_sample()
{
    if (m_recorder)
        return m_recorder->bits();
    FileReader* r = playing() ? reader() : nullptr;
    return r ? r->bits() : 0;
}

bool Document::is_stereo()
{
    if (m_recorder)
        return m_recorder->channels() == 2;
    FileReader* r = playing() ? reader() : nullptr;
    return r && r->channels() == 2;
}

int32_t Document::bitrate_kbps()
{
    if (m_recorder)
        return m_sink ? m_sink->bit_rate_info()->bit_rate() / 1000 : 0;
    FileReader* r = playing() ? reader() : nullptr;
    return r ? r->bit_rate() / 1000 : 0;
}

std::u16string Document::sample_rate_text()
{
    if (!m_recorder && !playing())
        return std::u16string();
    return number_text(sample_rate() / 1000, u"kHz");
}

std::u16string Document::bits_text()
{
    if (!m_recorder && !playing())
        return std::u16string();
    return number_text(bits_per_sample(), u"bit");
}

std::u16string Document::bitrate_text()
{
    if (!m_recorder && !playing())
        return std::u16string();
    return number_text(bitrate_kbps(), u"kbps");
}

std::u16string Document::format_id()
{
    if (m_recorder)
        return m_sink ? m_sink->format_id() : std::u16string();
    if (playing())
        return m_source->format_id();
    return m_settings.codec;
}

std::u16string Document::title() const
{
    return m_recorder || playing() ? m_title : std::u16string();
}

std::u16string Document::current_path() const
{
    if (m_recorder)
        return m_recording_path;
    if (playing() || m_item_active)
        return m_current_item.path;
    return std::u16string();
}

double Document::output_peak(int)
{
    return playing() ? m_playback.level_history.get_level() : 0.0;
}

double Document::input_peak(int)
{
    return m_recorder && is_input_active() ? m_recording.silence.get_level() : 0.0;
}

double Document::vas_peak(int channel)
{
    return m_settings.vas_on ? input_peak(channel) : 0.0;
}

bool Document::is_input_active()
{
    return m_recording.input_volume.linked_consumer() == &m_recording.silence && !m_recording.mute.is_muted();
}

bool Document::has_next() const
{
    return playing() && m_play_order.has_next();
}

bool Document::has_previous() const
{
    return playing() && m_play_order.place > 0;
}

bool Document::can_play() const
{
    return m_recorder ? false : m_can_play;
}

bool Document::can_record() const
{
    return playing() ? false : m_can_record;
}
