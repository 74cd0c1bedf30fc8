// Document: construction, notification, settings, status, playback, play order and recording.
#include "document/document.h"

#include <algorithm>

#include "audio/adpcm_codec.h"
#include "audio/media_file.h"
#include "audio/wave_header.h"
#include "document/recording_names.h"
#include "document/safe_save.h"
#include "foundation/fatal_error.h"
#include "foundation/file.h"
#include "foundation/file_info.h"
#include "foundation/file_system.h"
#include "foundation/log.h"
#include "foundation/path.h"
#include "foundation/stopwatch.h"
#include "foundation/text.h"
#include "foundation/thread.h"
#include "win/mmsystem.h"
#include "win/notify.h"
#include "win/user.h"

namespace {

Document* g_instance = nullptr;

// The dynamics levels indexed by the booster, noise and limiter settings.
const int dynamics_levels[4] = { 0, 8, 32, 128 };

int dynamics_level(int index)
{
    return dynamics_levels[std::clamp(index, 0, 3)];
}

// Queued bytes above which a parent form shows the progress of a finishing recording.
constexpr int32_t progress_threshold = 100000;

// Seconds in which a finishing recording's queue must shrink before its sink counts as stalled.
constexpr double stall_seconds = 5.0;

void play_system_sound(const char16_t* name)
{
    sndPlaySoundW(reinterpret_cast<LPCWSTR>(name), SND_SYNC);
}

// The block size stored in an MS ADPCM file's header; 0 when it cannot be read.
int32_t adpcm_file_block_size(const std::u16string& path)
{
    File file(path, File::mode_read);
    WaveHeaderADPCM header;
    if (!file.is_open() || !header.read(file))
        return 0;
    return header.block_align;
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

// ---- Engine helpers -------------------------------------------------------------------------------

bool codec_accepts(const std::u16string& format_id, int32_t channels, int32_t rate, int32_t bits)
{
    if (channels != 1 && channels != 2)
        return false;
    if (format_id == u"GSM")
        return rate == 8000 && channels == 1 && bits == 16;
    if (format_id == u"ADPCM" || format_id == u"mp3")
        return bits == 16;
    if (format_id == u"PCM")
        return bits == 8 || bits == 16;
    return false;
}

std::unique_ptr<RecorderPCM> create_recorder_for(const std::u16string& path)
{
    std::unique_ptr<MediaFile> file(open_media_file(path, nullptr));
    if (!file || !file->reader())
        return nullptr;
    FileReader* reader = file->reader();
    int32_t channels = reader->channels();
    int32_t bits = reader->bits();
    int32_t rate = reader->rate();
    file.reset();
    auto recorder = std::make_unique<RecorderPCM>(channels, rate, bits);
    if (!recorder->is_ok())
        return nullptr;
    return recorder;
}

std::unique_ptr<Sink> create_sink_for(
    const std::u16string& format_file, const std::u16string& target, bool append, int32_t* size)
{
    std::unique_ptr<MediaFile> file(open_media_file(format_file, nullptr));
    if (!file || !file->reader())
        return nullptr;
    FileReader* reader = file->reader();
    std::u16string id = file->format_id();
    int32_t channels = reader->channels();
    int32_t bits = reader->bits();
    int32_t rate = reader->rate();
    int32_t bit_rate = reader->bit_rate();
    if (size)
        *size = reader->size();
    file.reset();
    std::unique_ptr<Sink> sink(create_sink(target, id, channels, bits, rate, bit_rate, append));
    if (!sink || !sink->status()->is_ok())
        return nullptr;
    return sink;
}

// ---- Construction ---------------------------------------------------------------------------------

Document* Document::instance()
{
    return g_instance;
}

Document::Document()
{
    m_pending = DocumentChange(true, true, true, true);
    if (g_instance)
        fatal_error(u"Document::Document()", u"Document is already instantiated");
    g_instance = this;
    m_settings.load(settings_file_path());
    m_settings.apply_associations(m_settings.holds_association(type_wav),
        m_settings.holds_association(type_mp3), m_settings.holds_association(type_m3u),
        m_settings.holds_association(type_ogg), m_settings.holds_association(type_wma));
    apply_equalizer();
    connect<AudioBuffer>(&m_speed_filter, &m_stretch);
    connect<AudioBuffer>(&m_stretch, &m_dynamics);
    connect<AudioBuffer>(&m_dynamics, &m_level_history);
    connect<AudioBuffer>(&m_level_history, &m_player);
    connect<AudioBuffer>(&m_mute, &m_input_volume);
    connect<AudioBuffer>(&m_input_volume, &m_silence);
    connect<AudioBuffer>(&m_silence, &m_duration);
    connect<AudioBuffer>(&m_duration, &m_active_buffer);

    m_silence.set_threshold(m_settings.vas);
    m_pending.volume_changed = true;
    m_player.set_volume(m_settings.volume);
    m_pending.state_changed = true;
    m_mute.set_muted(!m_settings.input_on);
    set_input(m_settings.input);
    m_pending.state_changed = true;
    m_silence.set_threshold(m_settings.vas);
    set_speed(m_settings.speed, m_settings.pitch_lock);
}

Document::~Document()
{
    stop(nullptr);
    connect<AudioBuffer>(&m_level_history, nullptr);
    set_settings(m_settings);
    // Every node is unlinked before the members go.
    if (m_source)
        connect<AudioBuffer>(m_source->output(), nullptr);
    connect<AudioBuffer>(&m_pass_through, nullptr);
    for (EqualizerFilter& band : m_bands)
        connect<AudioBuffer>(&band, nullptr);
    connect<AudioBuffer>(&m_speed_filter, nullptr);
    connect<AudioBuffer>(&m_stretch, nullptr);
    connect<AudioBuffer>(&m_dynamics, nullptr);
    connect<AudioBuffer>(&m_mute, nullptr);
    connect<AudioBuffer>(&m_input_volume, nullptr);
    connect<AudioBuffer>(&m_silence, nullptr);
    connect<AudioBuffer>(&m_duration, nullptr);
    connect<AudioBuffer>(&m_active_buffer, nullptr);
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
    m_pending.state_changed = true;
    m_settings = settings;
    m_settings.save(settings_file_path());
    set_play_mode(m_settings.mode);
    schedule_next_run();
}

void Document::set_play_mode(PlayMode mode)
{
    m_pending.state_changed = true;
    m_settings.mode = mode;
    m_play_order.set_mode(mode);
}

double Document::volume()
{
    return m_player.get_volume();
}

void Document::set_volume(double volume)
{
    m_pending.volume_changed = true;
    m_settings.volume = volume;
    m_player.set_volume(volume);
}

void Document::set_speed(double speed, bool pitch_lock)
{
    m_pending.state_changed = true;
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
    m_stretch.set_factor(factor);
    m_speed_filter.set_speed(filter_speed);
    m_settings.speed = speed;
    m_settings.pitch_lock = pitch_lock;
}

void Document::set_vas_on(bool on)
{
    m_pending.state_changed = true;
    m_settings.vas_on = on;
}

void Document::set_vas_threshold(double threshold)
{
    m_pending.state_changed = true;
    m_settings.vas = threshold;
    m_silence.set_threshold(threshold);
}

double Document::input_level()
{
    return m_input_volume.get_level();
}

void Document::set_input(double level)
{
    get_log() << u"Document::set_input" << level << u"\n";
    m_pending.state_changed = true;
    m_settings.input = level;
    m_input_volume.set_level(level);
}

void Document::set_input_on(bool on)
{
    m_pending.state_changed = true;
    m_settings.input_on = on;
    m_mute.set_muted(!on);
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
    Source<AudioBuffer>* output = &m_pass_through;
    for (int i = 0; i < 3; ++i) {
        const EqualizerBand& setting = m_settings.equalizer[i];
        if (!setting.active) {
            // A band left out of the chain is unlinked from what it fed.
            if (output != &m_bands[i])
                connect<AudioBuffer>(&m_bands[i], nullptr);
            continue;
        }
        m_bands[i].set_gain(setting.amplitude);
        m_bands[i].set_frequency(setting.frequency);
        m_bands[i].set_bandwidth(setting.width);
        connect<AudioBuffer>(output, &m_bands[i]);
        output = &m_bands[i];
    }
    connect<AudioBuffer>(output, &m_speed_filter);
}

void Document::apply_dynamics()
{
    m_dynamics.clear_state();
    m_dynamics.set_params(dynamics_level(m_settings.booster), dynamics_level(m_settings.noise),
        dynamics_level(m_settings.limiter));
}

void Document::set_can_play(bool can)
{
    m_pending.state_changed = true;
    m_can_play = can;
}

void Document::set_can_record(bool can)
{
    m_pending.state_changed = true;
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
        return m_recorder->is_ok() && m_active_buffer.is_valid();
    if (m_source)
        return reader() && reader()->is_open();
    return !m_item_active;
}

double Document::position()
{
    if (m_recorder)
        return m_duration.seconds();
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
    return playing() ? m_level_history.get_level() : 0.0;
}

double Document::input_peak(int)
{
    return m_recorder && is_input_active() ? m_silence.get_level() : 0.0;
}

double Document::vas_peak(int channel)
{
    return m_settings.vas_on ? input_peak(channel) : 0.0;
}

bool Document::is_input_active()
{
    return m_input_volume.linked_consumer() == &m_silence && !m_mute.is_muted();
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

// ---- Playback ---------------------------------------------------------------------------------------

void Document::set_playlist(
    const std::u16string& name, const std::vector<PlaylistItem>& items, int start, bool bookmark_ordered)
{
    m_pending.state_changed = true;
    m_items = items;
    m_playlist_name = name;
    m_bookmark_ordered = bookmark_ordered;
    m_play_order.reset(static_cast<int>(m_items.size()), start, m_settings.mode);
}

bool Document::play_item(int index, int32_t start)
{
    if (m_finishing)
        return false;
    int count = static_cast<int>(m_items.size());
    if (index < 0 || index >= count) {
        if (m_settings.mode == play_playlist_repeat)
            index = m_play_order.advance(0);
        else if (m_settings.mode == play_playlist_shuffle)
            index = m_play_order.advance(1);
        else
            index = 0;
    }
    if (index < 0 || index >= count) {
        m_title.clear();
        m_pending.state_changed = true;
        return false;
    }
    m_item_active = true;
    m_current_item = m_items[static_cast<std::size_t>(index)];
    if (m_source) {
        connect<AudioBuffer>(m_source->output(), nullptr);
        m_source.reset();
    }
    get_log() << u"play item: " << m_current_item.path << u"\n";
    m_bookmarks = BookmarkList();
    m_bookmarks.load(bookmark_file_name(m_current_item.path));
    m_source = open_media_file(m_current_item.path, m_bookmark_ordered ? &m_bookmarks : nullptr);
    if (!m_source) {
        m_title.clear();
        m_pending.state_changed = true;
        return false;
    }
    auto title = m_current_item.tags.find(u"title");
    m_title = title != m_current_item.tags.end() && !title->second.empty() ? title->second : m_source->name();
    if (start != 0 && reader())
        reader()->seek(start);
    m_pending.state_changed = true;
    if (m_source->uses_player()) {
        connect<AudioBuffer>(m_source->output(), &m_pass_through);
        return m_player.play();
    }
    m_source->set_paused(false);
    return true;
}

bool Document::step(int step)
{
    return play_item(m_play_order.advance(step), 0);
}

bool Document::pause()
{
    m_level_history.set_paused(true);
    if (playing()) {
        m_pending.state_changed = true;
        return m_source->uses_player() ? m_player.pause() : m_source->set_paused(true);
    }
    if (m_recorder && !is_paused()) {
        m_pending.state_changed = true;
        connect<AudioBuffer>(&m_silence, nullptr);
        return true;
    }
    return false;
}

bool Document::resume()
{
    m_level_history.set_paused(false);
    m_pending.state_changed = true;
    if (m_recorder) {
        connect<AudioBuffer>(&m_silence, &m_duration);
        return true;
    }
    if (playing())
        return m_source->uses_player() ? m_player.play() : m_source->set_paused(false);
    return false;
}

bool Document::is_paused()
{
    if (m_recorder)
        return m_silence.linked_consumer() == nullptr;
    if (playing())
        return m_source->uses_player() ? m_player.is_paused() : m_source->is_paused();
    return false;
}

bool Document::seek_by(double seconds)
{
    m_pending.position_changed = true;
    FileReader* r = playing() ? reader() : nullptr;
    if (!r)
        return false;
    double target = std::clamp(r->position_seconds() + seconds, 0.0, r->length_seconds());
    r->seek_seconds(target);
    return true;
}

bool Document::seek_fraction(double fraction)
{
    m_pending.position_changed = true;
    FileReader* r = playing() ? reader() : nullptr;
    if (!r)
        return false;
    r->seek(static_cast<int32_t>(static_cast<double>(r->size()) * std::clamp(fraction, 0.0, 1.0)));
    return true;
}

bool Document::stop_playback()
{
    m_pending.state_changed = true;
    m_item_active = false;
    m_record_until = DateTime();
    if (!m_source)
        return false;
    connect<AudioBuffer>(m_source->output(), nullptr);
    m_source.reset();
    m_level_history.reset();
    m_player.stop();
    m_current_item = PlaylistItem();
    return true;
}

bool Document::stop(Form* parent)
{
    if (m_recorder) {
        bool ok = stop_recording(parent);
        // Playback that went on beside the recording ends with it.
        if (m_source)
            stop_playback();
        return ok;
    }
    return stop_playback();
}

bool Document::reload_bookmarks()
{
    if (!m_recorder && !playing())
        return false;
    m_bookmarks = BookmarkList();
    m_bookmarks.load(bookmark_file_name(current_path()));
    return true;
}

void Document::add_bookmark(const std::u16string& name)
{
    m_pending.position_changed = true;
    if (m_recorder) {
        if (!m_sink)
            return;
        m_bookmarks.add_bookmark(m_sink->status()->bytes_written(), name);
        m_bookmarks.save(bookmark_file_name(m_recording_path));
    } else if (FileReader* r = playing() ? reader() : nullptr) {
        m_bookmarks.add_bookmark(r->position(), name);
        m_bookmarks.save(bookmark_file_name(m_current_item.path));
    }
}

void Document::on_timer()
{
    release_stalled_sink();
    bool ended = m_item_active && !m_recorder && (!m_source || !reader() || reader()->is_eof());
    if (ended) {
        m_item_active = false;
        int mode = m_settings.mode;
        if (m_bookmark_ordered && mode > play_single_repeat)
            stop(nullptr);
        else if (mode == play_single_repeat)
            play_item(m_play_order.advance(0), 0);
        else if (mode >= play_playlist_once && mode <= play_playlist_shuffle) {
            if (m_play_order.has_next())
                play_item(m_play_order.advance(1), 0);
            else
                stop(nullptr);
        } else {
            stop(nullptr);
        }
        notify(DocumentChange(false, true, true, false));
    } else if (m_recorder) {
        if (m_settings.vas_on) {
            bool silent = m_silence.is_silent_long_enough();
            if (silent && !is_paused()) {
                pause();
                add_bookmark(u"Bookmark");
                notify(DocumentChange());
            } else if (!silent && is_paused()) {
                resume();
                notify(DocumentChange());
            }
        }
        if (m_record_until.value() != 0
            && static_cast<int64_t>(DateTime::now().value()) > static_cast<int64_t>(m_record_until.value())) {
            stop(nullptr);
            notify(DocumentChange());
        }
    }
    if (m_recorder && m_sink && !m_sink->status()->is_ok()) {
        stop(nullptr);
        notify(DocumentChange());
    }
    if (m_recorder || m_source)
        notify(DocumentChange(false, true, false, false));
}

// ---- Recording --------------------------------------------------------------------------------------

void Document::drop_recorder_and_sink()
{
    if (m_recorder) {
        connect<AudioBuffer>(m_recorder.get(), nullptr);
        m_recorder.reset();
    }
    // Only this sink is unlinked: a stalled one stays linked until its write returns.
    if (m_sink && m_active_buffer.linked_consumer() == m_sink->entry())
        connect<AudioBuffer>(&m_active_buffer, nullptr);
    m_sink.reset();
}

bool Document::prepare_recording(const std::u16string& target)
{
    if (m_finishing)
        return false;
    if (m_recorder)
        stop_recording(nullptr);
    if (!release_stalled_sink()) {
        get_log() << u"Document: no recording while the last recording's file is still being written\n";
        return false;
    }
    if (m_source && (path_equal(m_current_item.path, target)))
        stop_playback();
    return true;
}

bool Document::start_recorder(const std::u16string&)
{
    play_system_sound(u"Voicbeep.wav");
    return m_recorder && m_recorder->start();
}

bool Document::record_new(const std::u16string& folder)
{
    m_pending.state_changed = true;
    if (m_finishing)
        return false;
    stop(nullptr);
    std::u16string target_folder = folder;
    if (m_settings.default_folder) {
        target_folder = m_settings.folder;
        if (m_settings.date_folder) {
            DateTimeFields today = DateTime::now().to_fields();
            std::u16string name;
            append_int(name, today.year);
            name += u"-" + two_digits(today.month) + u"-" + two_digits(today.day);
            FileInfo(target_folder).create_subfolder(name);
            target_folder = combine_path(target_folder, name);
        }
    }
    std::u16string extension = m_settings.codec == u"mp3" ? u"mp3" : u"wav";
    std::u16string name = m_settings.include_date
        ? recording_file_name(target_folder, m_settings.prefix, extension)
        : unique_file_name(target_folder, m_settings.prefix, extension);
    // Every counter (or date counter) name is taken: no recording.
    if (name.empty())
        return false;
    bool created = File(name, File::mode_write).is_open();
    if (!created) {
        name = recording_file_name(expand_path(u"%my_documents%"), m_settings.prefix, extension);
        if (name.empty())
            return false;
        File test(name, File::mode_write);
        if (!test.is_open())
            return false;
    }
    m_recording_path = name;
    std::unique_ptr<Sink> sink;
    if (codec_accepts(m_settings.codec, m_settings.channels, m_settings.samples, m_settings.bits))
        sink = create_sink(name, m_settings.codec, m_settings.channels, m_settings.bits, m_settings.samples,
            m_settings.bitrate, false);
    if (record_to(std::move(sink), name))
        return true;
    // Nothing is recorded: the test file goes again.
    drop_recorder_and_sink();
    m_recording_path.clear();
    FileInfo(name).remove();
    return false;
}

bool Document::record_to(std::unique_ptr<Sink> sink, const std::u16string& path)
{
    std::unique_ptr<Sink> owned = std::move(sink);
    if (!prepare_recording(path))
        return false;
    m_pending.state_changed = true;
    if (!owned || !owned->status()->is_ok()
        || !codec_accepts(owned->format_id(), m_settings.channels, m_settings.samples, m_settings.bits)) {
        m_sink.reset();
        return false;
    }
    m_sink = std::move(owned);
    m_recording_path = path;
    m_title = path_file_name(path);
    m_bookmarks = BookmarkList();
    m_recorder = std::make_unique<RecorderPCM>(m_settings.channels, m_settings.samples, m_settings.bits);
    m_duration.reset();
    connect<AudioBuffer>(m_recorder.get(), &m_mute);
    connect<AudioBuffer>(&m_active_buffer, m_sink->entry());
    return start_recorder(path);
}

bool Document::record(const std::u16string& format_file, const std::u16string& target, bool append)
{
    if (!prepare_recording(target))
        return false;
    int32_t size = 0;
    m_recorder = create_recorder_for(format_file);
    if (!m_recorder || !m_recorder->is_ok()) {
        drop_recorder_and_sink();
        return false;
    }
    m_sink = create_sink_for(format_file, target, append, &size);
    if (!m_sink
        || !codec_accepts(
            m_sink->format_id(), m_recorder->channels(), m_recorder->rate(), m_recorder->bits())) {
        drop_recorder_and_sink();
        return false;
    }
    // New MS ADPCM blocks joined to a file's own must have its block size.
    bool joined = append || !path_equal(format_file, target);
    if (joined && m_sink->format_id() == u"ADPCM"
        && adpcm_file_block_size(format_file)
            != adpcm_block_size(m_recorder->rate(), m_recorder->channels())) {
        drop_recorder_and_sink();
        return false;
    }
    if (append) {
        m_bookmarks = BookmarkList();
        m_bookmarks.load(bookmark_file_name(format_file));
        m_bookmarks.add_bookmark(size, u"Bookmark");
        m_bookmarks.save(bookmark_file_name(format_file));
    } else {
        m_bookmarks = BookmarkList();
    }
    m_recording_path = target;
    m_duration.reset();
    connect<AudioBuffer>(m_recorder.get(), &m_mute);
    connect<AudioBuffer>(&m_active_buffer, m_sink->entry());
    return true;
}

bool Document::record_file(const std::u16string& path)
{
    m_pending.state_changed = true;
    if (!record(path, path, false))
        return false;
    m_title = path_file_name(path);
    return start_recorder(path);
}

bool Document::record_append(const std::u16string& path)
{
    m_pending.state_changed = true;
    if (!record(path, path, true))
        return false;
    m_title = path_file_name(path);
    return start_recorder(path);
}

bool Document::record_insert(std::u16string target, int32_t position)
{
    if (m_finishing)
        return false;
    stop(nullptr);
    {
        std::unique_ptr<MediaFile> file(open_media_file(target, nullptr));
        if (!file || !file->reader())
            return false;
        position = std::clamp<int32_t>(position, 0, file->reader()->size());
    }
    m_insert_position = position;
    m_insert_target = target;
    std::u16string piece = unique_file_name(path_parent(target), u"insert", u"tmp");
    if (piece.empty() || !record(target, piece, false)) {
        m_insert_target.clear();
        return false;
    }
    m_title = path_file_name(piece) + u" for " + path_file_name(target);
    if (start_recorder(piece))
        return true;
    m_insert_target.clear();
    return false;
}

bool Document::record_insert_here()
{
    m_pending.state_changed = true;
    FileReader* r = playing() ? reader() : nullptr;
    if (!r)
        return false;
    return record_insert(m_current_item.path, r->position());
}

bool Document::drain_active_buffer()
{
    HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    // The count includes the buffer the sink is writing, so 0 means everything is written. A
    // sink that writes slowly is waited for as long as the queue shrinks.
    int32_t count = m_active_buffer.get_count();
    int32_t lowest = count;
    Stopwatch since_progress;
    while (count > 0 && since_progress.elapsed() < stall_seconds) {
        sleep_seconds(0.01);
        count = m_active_buffer.get_count();
        if (count < lowest) {
            lowest = count;
            since_progress.restart();
        }
    }
    SetCursor(previous);
    if (count > 0)
        get_log() << u"Document::stop: the recording's file has taken nothing for " << stall_seconds
                  << u" s; " << count << u" buffers are not written\n";
    return count == 0;
}

bool Document::release_stalled_sink()
{
    if (!m_stalled_sink)
        return true;
    // Nothing is queued any more: once the write in progress has returned, the sink is idle.
    if (m_active_buffer.get_count() > 0)
        return false;
    connect<AudioBuffer>(&m_active_buffer, nullptr);
    m_stalled_sink.reset();
    return true;
}

bool Document::stop_recording(Form*)
{
    m_pending.state_changed = true;
    m_item_active = false;
    m_record_until = DateTime();
    m_pending.recorded_path = m_recording_path;
    m_finishing = true;
    m_recorder->stop();
    connect<AudioBuffer>(m_recorder.get(), nullptr);
    m_recorder.reset();
    connect<AudioBuffer>(&m_silence, &m_duration);
    bool drained = drain_active_buffer();
    m_active_buffer.reset();
    if (!drained) {
        // The sink is still inside a write: it is kept, with what it has written, until that
        // write returns; an inserted piece stays in its own file.
        m_stalled_sink = std::move(m_sink);
        m_insert_target.clear();
        m_finishing = false;
        return false;
    }
    connect<AudioBuffer>(&m_active_buffer, nullptr);
    m_sink.reset();
    play_system_sound(u"RecEnd.wav");
    bool ok = true;
    if (!m_insert_target.empty())
        ok = splice();
    m_finishing = false;
    return ok;
}

bool Document::splice()
{
    std::u16string target = m_insert_target;
    std::u16string piece_path = m_recording_path;
    int32_t position = m_insert_position;
    std::u16string output = unique_file_name(path_parent(target), u"insert", u"tmp");
    m_insert_target.clear();
    m_recording_path.clear();
    if (output.empty())
        return false;
    std::unique_ptr<MediaFile> original(open_media_file(target, nullptr));
    std::unique_ptr<MediaFile> piece(open_media_file(piece_path, nullptr));
    std::unique_ptr<Sink> sink(create_sink_for(piece_path, output, false, nullptr));
    if (!original || !piece || !sink || !original->reader() || !piece->reader()
        || !original->reader()->is_open() || !piece->reader()->is_open()) {
        piece.reset();
        original.reset();
        sink.reset();
        FileInfo(output).remove();
        return false;
    }
    FileReader* before = original->reader();
    FileReader* inserted = piece->reader();
    int32_t original_size = before->size();
    int32_t piece_size = inserted->size();
    position = std::clamp<int32_t>(position, 0, original_size);
    bool ok = original->accept(*sink);
    ok = ok && before->pump(position);
    ok = ok && piece->accept(*sink) && inserted->pump(piece_size);
    int32_t piece_end = sink->status()->bytes_written();
    ok = ok && original->accept(*sink) && before->pump(before->size() - before->position());
    // Only a complete file replaces the target.
    ok = ok && sink->status()->is_ok()
        && static_cast<int64_t>(sink->status()->bytes_written())
            == static_cast<int64_t>(original_size) + piece_size;
    BookmarkList marks;
    if (ok) {
        marks.load(bookmark_file_name(target));
        marks.insert_list(position, piece_size, m_bookmarks);
        marks.add_bookmark(position, u"Bookmark");
        marks.add_bookmark(piece_end, u"Bookmark");
    }
    original.reset();
    piece.reset();
    sink.reset();
    if (!ok || !replace_file(output, target)) {
        FileInfo(output).remove();
        get_log() << u"Document::splice failed for " << target << u"\n";
        return false;
    }
    marks.save(bookmark_file_name(target));
    FileInfo(piece_path).remove();
    // The piece's own bookmarks are now the target's.
    FileInfo(bookmark_file_name(piece_path)).remove();
    return true;
}

std::u16string Document::start_scheduled_recording()
{
    DateTime now = DateTime::now();
    // A scheduled recording whose end has come makes way for the task that starts now.
    if (m_recorder && m_record_until.value() != 0
        && static_cast<int64_t>(now.value()) >= static_cast<int64_t>(m_record_until.value()))
        stop(nullptr);
    int i = m_recorder || m_finishing ? -1 : m_settings.schedule.find_running(now);
    if (i < 0) {
        schedule_next_run();
        return std::u16string();
    }
    DateTime end = m_settings.schedule.at(i).end;
    record_new(m_settings.folder);
    notify(DocumentChange());
    m_record_until = m_recorder ? end : DateTime();
    m_settings.schedule.remove(i);
    set_settings(m_settings);
    return m_recorder ? m_recording_path : std::u16string();
}

void Document::schedule_next_run()
{
    std::u16string program = expand_macros(u"%app_full_name%");
    int i = m_settings.schedule.find_next(DateTime::now());
    if (i < 0) {
        CeRunAppAtTime(reinterpret_cast<LPCWSTR>(program.c_str()), nullptr);
        return;
    }
    SYSTEMTIME start = m_settings.schedule.at(i).begin.to_systemtime();
    CeRunAppAtTime(reinterpret_cast<LPCWSTR>(program.c_str()), &start);
}
