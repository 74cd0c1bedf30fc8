// Document: starting, pausing and ending recordings, and the timed start.
#include "document/document.h"

#include <algorithm>

#include "document/recording_formats.h"
#include "document/recording_names.h"
#include "document/recording_splice.h"
#include "foundation/file.h"
#include "foundation/file_info.h"
#include "foundation/log.h"
#include "foundation/path.h"
#include "foundation/stopwatch.h"
#include "foundation/text.h"
#include "foundation/thread.h"
#include "win/mmsystem.h"
#include "win/notify.h"
#include "win/user.h"

namespace {

// Queued bytes above which a parent form shows the progress of a finishing recording.
constexpr int32_t progress_threshold = 100000;

// Seconds in which a finishing recording's queue must shrink before its sink counts as stalled.
constexpr double stall_seconds = 5.0;

// SND_SYNC returns only when the sound has finished, and the callers build on that order.
void play_system_sound(const char16_t* name)
{
    sndPlaySoundW(reinterpret_cast<LPCWSTR>(name), SND_SYNC);
}

} // namespace

// ---- Recording --------------------------------------------------------------------------------------

void Document::check_voice_activation()
{
    if (!m_settings.vas_on)
        return;
    // Acts only when silence and the pause state disagree, so a steady state causes no repeated
    // bookmarks or notifications. A pause made by hand looks the same to is_paused() and is also
    // ended by sound.
    bool silent = m_recording.silence.is_silent_long_enough();
    if (silent && !is_paused()) {
        pause();
        add_bookmark(u"Bookmark");
        notify(DocumentChange());
    } else if (!silent && is_paused()) {
        resume();
        notify(DocumentChange());
    }
}

void Document::check_scheduled_end()
{
    // A value of 0 means no end is set. stop() clears the time again, so the end fires once per
    // recording.
    if (m_record_until.value() != 0
        && static_cast<int64_t>(DateTime::now().value()) > static_cast<int64_t>(m_record_until.value())) {
        stop(nullptr);
        notify(DocumentChange());
    }
}

void Document::drop_recorder_and_sink()
{
    // The recorder goes first, so that nothing more is fed into the chain when the sink is taken
    // away.
    if (m_recorder) {
        connect<AudioBuffer>(m_recorder.get(), nullptr);
        m_recorder.reset();
    }
    // Only this sink is unlinked: a stalled one stays linked until its write returns.
    if (m_sink && m_recording.active_buffer.linked_consumer() == m_sink->entry())
        connect<AudioBuffer>(&m_recording.active_buffer, nullptr);
    m_sink.reset();
}

bool Document::prepare_recording(const std::u16string& target)
{
    if (m_finishing) {
        get_log() << u"Document: no recording while a recording is being written out\n";
        return false;
    }
    // The result is not needed: if this write-out stalls, it leaves a stalled sink behind, which
    // the next check finds. That check therefore has to come after this call.
    if (m_recorder)
        stop_recording(nullptr);
    if (!release_stalled_sink()) {
        get_log() << u"Document: no recording while the last recording's file is still being written\n";
        return false;
    }
    // Playback of another file may go on beside the recording; only a reader on the target itself
    // has to go before the file is written.
    if (m_source && (path_equal(m_current_item.path, target)))
        stop_playback();
    return true;
}

bool Document::start_recorder(const std::u16string&)
{
    // The sound is played to its end before the recorder starts, so it does not run into the
    // recording.
    play_system_sound(u"Voicbeep.wav");
    return m_recorder && m_recorder->start();
}

bool Document::record_new(const std::u16string& folder)
{
    mark_state_changed();
    if (m_finishing)
        return false;
    // Ends playback too, whatever file it is on, unlike record() and record_to(). If a recording
    // stalls while ending here, prepare_recording() refuses the new one further down.
    stop(nullptr);
    std::u16string target_folder = folder;
    // With the default folder switched on, the folder from the settings replaces the caller's.
    if (m_settings.default_folder) {
        target_folder = m_settings.folder;
        // The day's subfolder is named year, month and day, joined by hyphens. If it cannot be
        // created, the test file below does not open and the fallback folder takes over.
        if (m_settings.date_folder) {
            DateTimeFields today = DateTime::now().to_fields();
            std::u16string name;
            append_int(name, today.year);
            name += u"-" + two_digits(today.month) + u"-" + two_digits(today.day);
            FileInfo(target_folder).create_subfolder(name);
            target_folder = combine_path(target_folder, name);
        }
    }
    // Every codec other than mp3 is written into a wav file.
    std::u16string extension = m_settings.codec == u"mp3" ? u"mp3" : u"wav";
    std::u16string name = m_settings.include_date
        ? recording_file_name(target_folder, m_settings.prefix, extension)
        : unique_file_name(target_folder, m_settings.prefix, extension);
    // Every counter (or date counter) name is taken: no recording.
    if (name.empty())
        return false;
    // Opening the file for writing shows whether the folder can be written to. The temporary File
    // is gone at the end of the statement, so the sink can open the path itself.
    bool created = File(name, File::mode_write).is_open();
    if (!created) {
        // Second try in the documents folder, always with the naming of recording_file_name(),
        // whether or not include_date is set.
        name = recording_file_name(expand_path(u"%my_documents%"), m_settings.prefix, extension);
        if (name.empty())
            return false;
        File test(name, File::mode_write);
        if (!test.is_open())
            return false;
    }
    m_recording_path = name;
    std::unique_ptr<Sink> sink;
    // For a combination the codec does not take, the sink stays null. record_to() then returns
    // false, and the cleanup below removes the test file.
    if (codec_accepts(m_settings.codec, m_settings.channels, m_settings.samples, m_settings.bits))
        sink = create_sink(name, m_settings.codec, m_settings.channels, m_settings.bits, m_settings.samples,
            m_settings.bitrate, false);
    if (record_to(std::move(sink), name))
        return true;
    // Nothing is recorded: the test file goes again.
    drop_recorder_and_sink();
    m_recording_path.clear();
    // The sink has been destroyed by now and no longer holds the file that is removed here.
    FileInfo(name).remove();
    return false;
}

bool Document::record_to(std::unique_ptr<Sink> sink, const std::u16string& path)
{
    std::unique_ptr<Sink> owned = std::move(sink);
    // This may end a running recording, which empties m_sink. The new sink therefore waits in a
    // local variable and is moved into the member only afterwards.
    if (!prepare_recording(path))
        return false;
    mark_state_changed();
    // The sink comes from the caller, so its own format is checked against the channels, rate and
    // bits the recorder is about to use, not the codec named in the settings.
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
    m_recording.duration.reset();
    // Joins the two open ends of the recording chain: the recorder in front and the sink behind
    // the queue. Both links must stand before the recorder starts.
    connect<AudioBuffer>(m_recorder.get(), &m_recording.mute);
    connect<AudioBuffer>(&m_recording.active_buffer, m_sink->entry());
    return start_recorder(path);
}

bool Document::refuse_recording(const char16_t* reason, const std::u16string& path)
{
    get_log() << u"Document::record: " << reason << u": " << path << u"\n";
    drop_recorder_and_sink();
    return false;
}

bool Document::record(const std::u16string& format_file, const std::u16string& target, bool append)
{
    // Prepares everything but does not start the recorder: record_file() and record_insert() first
    // set their title and then call start_recorder(). The old recorder and sink have to be gone
    // before the members are filled again.
    if (!prepare_recording(target))
        return false;
    int32_t size = 0;
    // The format comes from the existing file and not from the settings, because the new sound has
    // to match what it is joined to.
    m_recorder = create_recorder_for(format_file);
    if (!m_recorder || !m_recorder->is_ok())
        return refuse_recording(u"no recorder in the format of", format_file);
    m_sink = create_sink_for(format_file, target, append, &size);
    if (!m_sink)
        return refuse_recording(u"no sink of the format of the file can write", target);
    if (!codec_accepts(m_sink->format_id(), m_recorder->channels(), m_recorder->rate(), m_recorder->bits()))
        return refuse_recording(u"the codec does not take the format of", format_file);
    // New MS ADPCM blocks joined to a file's own must have its block size.
    bool joined = append || !path_equal(format_file, target);
    if (joined && m_sink->format_id() == u"ADPCM"
        && !adpcm_blocks_fit(format_file, m_recorder->rate(), m_recorder->channels()))
        return refuse_recording(u"new blocks would not match the block size of", format_file);
    m_bookmarks = BookmarkList();
    // When appending, the file's existing bookmarks are kept and the join is marked at the size
    // that create_sink_for() gave back. Otherwise the recording starts with an empty list.
    if (append) {
        m_bookmarks.load(bookmark_file_name(format_file));
        m_bookmarks.add_bookmark(size, u"Bookmark");
        m_bookmarks.save(bookmark_file_name(format_file));
    }
    // For an insertion this is the path of the temporary piece, not of the file it will end up in.
    m_recording_path = target;
    m_recording.duration.reset();
    connect<AudioBuffer>(m_recorder.get(), &m_recording.mute);
    connect<AudioBuffer>(&m_recording.active_buffer, m_sink->entry());
    return true;
}

bool Document::record_file(const std::u16string& path, bool append)
{
    mark_state_changed();
    if (!record(path, path, append))
        return false;
    m_title = path_file_name(path);
    return start_recorder(path);
}

// The target is taken by value for a reason: record_insert_here() passes the path of the current
// item, and stop() empties that item.
bool Document::record_insert(std::u16string target, int32_t position)
{
    if (m_finishing)
        return false;
    stop(nullptr);
    {
        // Opened only to learn the size; the block closes the file again before recording begins.
        // For a size of 8000, a position of 10000 becomes 8000 and -5 becomes 0.
        std::unique_ptr<MediaFile> file(open_media_file(target, nullptr));
        if (!file || !file->reader())
            return false;
        position = std::clamp<int32_t>(position, 0, file->reader()->size());
    }
    // A target that is not empty is what makes stop_recording() splice the piece in. It is set
    // after stop(), which would otherwise use it for the recording being ended, and is cleared
    // again when no recording starts.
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
    mark_state_changed();
    FileReader* r = playing() ? reader() : nullptr;
    if (!r)
        return false;
    // The position is read before record_insert() runs, because its stop() destroys the reader.
    return record_insert(m_current_item.path, r->position());
}

bool Document::drain_active_buffer()
{
    HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    // The count includes the buffer the sink is writing, so 0 means everything is written. A
    // sink that writes slowly is waited for as long as the queue shrinks.
    int32_t count = m_recording.active_buffer.get_count();
    // Only a new lowest count restarts the clock. If the count falls from 40 to 39, the sink gets
    // another 5 seconds; if it then stays at 39 for that long, the wait ends with false.
    int32_t lowest = count;
    Stopwatch since_progress;
    while (count > 0 && since_progress.elapsed() < stall_seconds) {
        sleep_seconds(0.01);
        count = m_recording.active_buffer.get_count();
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
    // Called on every timer tick and before each recording, so a stalled sink is let go soon after
    // its write returns; with none kept, the answer is true.
    if (!m_stalled_sink)
        return true;
    // Nothing is queued any more: once the write in progress has returned, the sink is idle.
    if (m_recording.active_buffer.get_count() > 0)
        return false;
    connect<AudioBuffer>(&m_recording.active_buffer, nullptr);
    m_stalled_sink.reset();
    return true;
}

bool Document::stop_recording(Form* parent)
{
    mark_state_changed();
    m_item_active = false;
    m_record_until = DateTime();
    // Noted now for the next notification, because a splice clears m_recording_path further down.
    m_pending.recorded_path = m_recording_path;
    // Set before the progress hook can run a form, so that attempts to play or record from there
    // are refused. It is cleared on both ways out.
    m_finishing = true;
    // The recorder is stopped, then unlinked, then destroyed. From here on nothing new enters the
    // queue, so the waits below see its count only fall.
    m_recorder->stop();
    connect<AudioBuffer>(m_recorder.get(), nullptr);
    m_recorder.reset();
    // A paused recording has this link cut. It is restored here, as the next recording would
    // otherwise begin paused.
    connect<AudioBuffer>(&m_recording.silence, &m_recording.duration);
    // The form may be closed before the queue is empty: the wait below still drains it.
    if (parent && m_save_progress && m_recording.active_buffer.get_size() > progress_threshold)
        m_save_progress(*parent, m_recording.active_buffer);
    bool drained = drain_active_buffer();
    // After a full drain nothing is left to drop. After a stall this discards the waiting buffers,
    // leaving just the write in progress for release_stalled_sink() to wait for.
    m_recording.active_buffer.reset();
    if (!drained) {
        // The sink is still inside a write: it is kept, with what it has written, until that
        // write returns; an inserted piece stays in its own file.
        m_stalled_sink = std::move(m_sink);
        m_insert_target.clear();
        m_finishing = false;
        return false;
    }
    // The queue is empty and the sink idle, so it can be unlinked and destroyed. That has to
    // happen before the splice below works on the piece's file.
    connect<AudioBuffer>(&m_recording.active_buffer, nullptr);
    m_sink.reset();
    play_system_sound(u"RecEnd.wav");
    bool ok = true;
    if (!m_insert_target.empty()) {
        // The views are told of the piece's path, which the splice removes.
        ok = splice_recording(m_insert_target, m_recording_path, m_insert_position, m_bookmarks);
        m_insert_target.clear();
        m_recording_path.clear();
    }
    // Cleared only after the splice, so that nothing can start playing or recording while the
    // target file is being rewritten.
    m_finishing = false;
    return ok;
}

std::u16string Document::start_scheduled_recording()
{
    DateTime now = DateTime::now();
    // A scheduled recording whose end has come makes way for the task that starts now.
    if (m_recorder && m_record_until.value() != 0
        && static_cast<int64_t>(now.value()) >= static_cast<int64_t>(m_record_until.value()))
        stop(nullptr);
    // A recording that is still running or being written out keeps its place: the index becomes
    // -1, and only the next program start is arranged.
    int i = m_recorder || m_finishing ? -1 : m_settings.schedule.find_running(now);
    if (i < 0) {
        schedule_next_run();
        return std::u16string();
    }
    // Copied before the entry is removed from the schedule below.
    DateTime end = m_settings.schedule.at(i).end;
    record_new(m_settings.folder);
    notify(DocumentChange());
    // Has to follow record_new(), whose stop() clears the end time. Whether a recorder exists
    // tells if the recording started.
    m_record_until = m_recorder ? end : DateTime();
    // The entry goes even when no recording started, so it is not tried a second time.
    m_settings.schedule.remove(i);
    set_settings(m_settings);
    return m_recorder ? m_recording_path : std::u16string();
}

void Document::schedule_next_run()
{
    std::u16string program = expand_macros(u"%app_full_name%");
    int i = m_settings.schedule.find_next(DateTime::now());
    if (i < 0) {
        // Without a start time, CeRunAppAtTime deletes the request registered for this program, so
        // an emptied schedule no longer wakes it.
        CeRunAppAtTime(reinterpret_cast<LPCWSTR>(program.c_str()), nullptr);
        return;
    }
    // Only the nearest start is registered; the one after it is arranged when this function runs
    // again.
    SYSTEMTIME start = m_settings.schedule.at(i).begin.to_systemtime();
    CeRunAppAtTime(reinterpret_cast<LPCWSTR>(program.c_str()), &start);
}
