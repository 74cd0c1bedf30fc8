// Document: the one application model between the views and the audio engine, with its change
// notifications, the live settings, playback, the play order, recording and the timed start.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "audio/bookmark.h"
#include "audio/media_file.h"
#include "audio/recorder_pcm.h"
#include "document/chains.h"
#include "document/play_order.h"
#include "document/playlist.h"
#include "document/recording_formats.h"
#include "document/settings.h"
#include "foundation/date_time.h"

class ActiveBuffer;
class Form;
class DocumentListener;

// Shows the write-out of a finishing recording on the parent form and returns when the queue is
// empty or the user closed it. The program sets it: the form belongs to the dialogs.
using SaveProgressHook = std::function<void(Form& parent, ActiveBuffer& queue)>;

// What changed since the views were last told; written with designated initialisers, such as
// DocumentChange { .position_changed = true }.
struct DocumentChange {
    bool items_changed { false };
    bool position_changed { false };
    bool state_changed { false };
    bool volume_changed { false };
    std::u16string recorded_path;
};

// The base of every view: registered with the Document while it lives.
class DocumentListener {
public:
    DocumentListener();
    virtual ~DocumentListener();
    DocumentListener(const DocumentListener&) = delete;
    DocumentListener& operator=(const DocumentListener&) = delete;
    virtual void on_document_changed(const DocumentChange& change) = 0;
};

class Document {
public:
    Document();
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    static Document* instance();

    // Delivers the caller's flags merged with those marked since the last call; the recorded
    // path is the Document's own.
    void notify(const DocumentChange& change);

    // Settings.
    Settings& settings() { return m_settings; }
    void set_settings(const Settings& settings);
    PlayMode play_mode() const { return m_settings.mode; }
    void set_play_mode(PlayMode mode);
    double volume();
    void set_volume(double volume);
    double speed() const { return m_settings.speed; }
    void set_speed(double speed, bool pitch_lock);
    bool vas_on() const { return m_settings.vas_on; }
    void set_vas_on(bool on);
    double vas_threshold() const { return m_settings.vas; }
    void set_vas_threshold(double threshold);
    double input_level();
    void set_input(double level);
    void set_input_on(bool on);
    void set_booster(int index);
    void set_noise(int index);
    void set_limiter(int index);
    void apply_equalizer();
    void apply_dynamics();
    void set_can_play(bool can);
    void set_can_record(bool can);

    // Status.
    bool is_playing() const;
    bool is_recording() const;
    // A recording is being written out; start operations are refused meanwhile.
    bool is_finishing() const { return m_finishing; }
    bool is_ok();
    bool is_paused();
    double position();
    double position_fraction();
    double remaining_seconds();
    int32_t size_bytes();
    int32_t position_bytes();
    int32_t sample_rate();
    int32_t bits_per_sample();
    bool is_stereo();
    int32_t bitrate_kbps();
    std::u16string sample_rate_text();
    std::u16string bits_text();
    std::u16string bitrate_text();
    std::u16string format_id();
    std::u16string title() const;
    std::u16string current_path() const;
    std::u16string recording_path() const { return m_recording_path; }
    double output_peak(int channel);
    double input_peak(int channel);
    double vas_peak(int channel);
    bool is_input_active();
    bool has_next() const;
    bool has_previous() const;
    bool can_play() const;
    bool can_record() const;

    // Playlist and playback.
    void set_playlist(
        const std::u16string& name, const std::vector<PlaylistItem>& items, int start, bool bookmark_ordered);
    int item_count() const { return static_cast<int>(m_items.size()); }
    PlaylistItem current_item() const { return m_current_item; }
    const PlayOrder& play_order() const { return m_play_order; }
    bool play_item(int index, int32_t start);
    bool step(int step);
    bool next() { return step(1); }
    bool previous() { return step(-1); }
    bool pause();
    bool resume();
    bool seek_by(double seconds);
    bool seek_fraction(double fraction);
    // Stops playback, or ends a recording and writes it out completely. With a parent form, more
    // than 100000 bytes queued and a progress hook set, the hook shows the write-out; after it
    // (and without it) the end of a recording waits with the wait cursor for as long as the sink
    // goes on writing. A sink that has taken nothing for 5 seconds is given up: the result is
    // false, the reason is logged, the file keeps what was written, and no recording starts until
    // its last write has returned.
    bool stop(Form* parent = nullptr);
    void set_save_progress_hook(SaveProgressHook hook) { m_save_progress = std::move(hook); }
    BookmarkList& bookmarks() { return m_bookmarks; }
    bool reload_bookmarks();
    void add_bookmark(const std::u16string& name);
    void on_timer();

    // Recording.
    bool record_new(const std::u16string& folder);
    bool record_to(std::unique_ptr<Sink> sink, const std::u16string& path);
    bool record(const std::u16string& format_file, const std::u16string& target, bool append);
    // Records the file anew in its own format, or with append adds to its end (a "Bookmark"
    // marks the join).
    bool record_file(const std::u16string& path, bool append = false);
    bool record_append(const std::u16string& path) { return record_file(path, true); }
    bool record_insert(std::u16string target, int32_t position);
    bool record_insert_here();
    std::u16string start_scheduled_recording();
    void schedule_next_run();
    // The time after which the running recording stops; 0 for none.
    const DateTime& record_until() const { return m_record_until; }

    // The nodes, for views and tests that look at the chains.
    PassFilter& pass_through() { return m_playback.pass_through; }
    EqualizerFilter& band(int index) { return m_playback.bands[index]; }
    SpeedFilter& speed_filter() { return m_playback.speed; }
    StretchFilter& stretch() { return m_playback.stretch; }
    DynamicsFilter& dynamics() { return m_playback.dynamics; }
    SilenceFilter& silence() { return m_recording.silence; }

private:
    void listen(DocumentListener* listener);
    void forget(DocumentListener* listener);
    friend class DocumentListener;

    void mark_state_changed() { m_pending.state_changed = true; }
    bool playing() const { return m_source != nullptr && m_recorder == nullptr; }
    FileReader* reader() const;
    bool stop_playback();
    bool stop_recording(Form* parent);
    // Waits while the queue of a finishing recording shrinks; false when its sink has stalled.
    bool drain_active_buffer();
    // Lets go of the sink of a recording whose end gave up on it once its last write has returned;
    // false while it is still writing.
    bool release_stalled_sink();
    // The steps of the timer: whether the current item has ended (no source, or its end read and
    // played out), what follows that end, voice activation's pause and resume, and the end of a
    // timed recording.
    bool item_ended();
    void end_of_item();
    void check_voice_activation();
    void check_scheduled_end();
    void drop_recorder_and_sink();
    // Logs why a recording does not start, drops its recorder and sink; false.
    bool refuse_recording(const char16_t* reason, const std::u16string& path);
    // Ends a running recording and stops playback of the file a recording is about to write.
    bool prepare_recording(const std::u16string& target);
    bool start_recorder(const std::u16string& start_sound);

    std::vector<std::pair<DocumentListener*, uint64_t>> m_listeners;
    uint64_t m_listener_serial { 0 };
    bool m_bookmark_ordered { false };
    bool m_item_active { false };
    std::u16string m_playlist_name;
    std::u16string m_title;
    std::u16string m_recording_path;
    std::u16string m_insert_target;
    int32_t m_insert_position { 0 };
    PlaylistItem m_current_item;
    std::vector<PlaylistItem> m_items;
    PlayOrder m_play_order;
    BookmarkList m_bookmarks;
    bool m_can_play { false };
    bool m_can_record { false };
    PlaybackChain m_playback;
    std::unique_ptr<MediaFile> m_source;
    // Declared before the recording chain, so that its queue's thread has ended before this sink goes.
    std::unique_ptr<Sink> m_stalled_sink;
    RecordingChain m_recording;
    std::unique_ptr<RecorderPCM> m_recorder;
    std::unique_ptr<Sink> m_sink;
    Settings m_settings;
    DocumentChange m_pending {
        .items_changed = true, .position_changed = true, .state_changed = true, .volume_changed = true
    };
    DateTime m_record_until;
    bool m_finishing { false };
    SaveProgressHook m_save_progress;
};
