// Document: the playlist, playback control and the timer's steps.
#include "document/document.h"

#include <algorithm>

#include "document/recording_names.h"
#include "foundation/log.h"

// ---- Playback ---------------------------------------------------------------------------------------

void Document::set_playlist(
    const std::u16string& name, const std::vector<PlaylistItem>& items, int start, bool bookmark_ordered)
{
    // Swaps only the list and the play order. A source that is already open keeps playing, and the
    // new list takes effect with the next play_item() or step().
    mark_state_changed();
    m_items = items;
    m_playlist_name = name;
    m_bookmark_ordered = bookmark_ordered;
    m_play_order.reset(static_cast<int>(m_items.size()), start, m_settings.mode);
}

bool Document::play_item(int index, int32_t start)
{
    // The progress hook can keep a form open while stop_recording() is still at work, so a call
    // may arrive in the middle of a write-out.
    if (m_finishing)
        return false;
    int count = static_cast<int>(m_items.size());
    // An index outside the list, such as -1, leaves the choice to the play mode: repeat asks the
    // order for advance(0), shuffle for advance(1), and the other modes take item 0.
    if (index < 0 || index >= count) {
        if (m_settings.mode == play_playlist_repeat)
            index = m_play_order.advance(0);
        else if (m_settings.mode == play_playlist_shuffle)
            index = m_play_order.advance(1);
        else
            index = 0;
    }
    // Catches an empty list as well: with a count of 0 even index 0 is out of range.
    if (index < 0 || index >= count) {
        m_title.clear();
        mark_state_changed();
        return false;
    }
    // Set before the file is opened. If opening fails, the item stays active without a source,
    // item_ended() reports true, and the next timer tick goes on as after a normal end.
    m_item_active = true;
    m_current_item = m_items[static_cast<std::size_t>(index)];
    // The old source is unlinked before it is destroyed, so the playback chain is not left joined
    // to a node that is gone.
    if (m_source) {
        connect<AudioBuffer>(m_source->output(), nullptr);
        m_source.reset();
    }
    get_log() << u"play item: " << m_current_item.path << u"\n";
    // The bookmarks have to be loaded before the file is opened, because a bookmark-ordered
    // playlist hands them to open_media_file().
    m_bookmarks = BookmarkList();
    m_bookmarks.load(bookmark_file_name(m_current_item.path));
    m_source = open_media_file(m_current_item.path, m_bookmark_ordered ? &m_bookmarks : nullptr);
    if (!m_source) {
        m_title.clear();
        mark_state_changed();
        return false;
    }
    // An empty title tag counts as a missing one; the name of the source then takes its place.
    auto title = m_current_item.tags.find(u"title");
    m_title = title != m_current_item.tags.end() && !title->second.empty() ? title->second : m_source->name();
    if (start != 0 && reader())
        reader()->seek(start);
    mark_state_changed();
    // A source that uses the player feeds the playback chain, which must be linked before the
    // player starts. Any other source is started by lifting its own pause.
    if (m_source->uses_player()) {
        connect<AudioBuffer>(m_source->output(), &m_playback.pass_through);
        return m_playback.player.play();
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
    m_playback.level_history.set_paused(true);
    // playing() is false while a recorder exists, so during a recording the pause applies to the
    // recording and not to a file playing beside it.
    if (playing()) {
        mark_state_changed();
        return m_source->uses_player() ? m_playback.player.pause() : m_source->set_paused(true);
    }
    // A recording is paused by cutting the link behind the silence filter. The recorder itself
    // keeps running, and check_voice_activation() goes on asking that filter whether there is
    // sound again.
    if (m_recorder && !is_paused()) {
        mark_state_changed();
        connect<AudioBuffer>(&m_recording.silence, nullptr);
        return true;
    }
    return false;
}

bool Document::resume()
{
    m_playback.level_history.set_paused(false);
    mark_state_changed();
    if (m_recorder) {
        connect<AudioBuffer>(&m_recording.silence, &m_recording.duration);
        return true;
    }
    if (playing())
        return m_source->uses_player() ? m_playback.player.play() : m_source->set_paused(false);
    return false;
}

bool Document::is_paused()
{
    // The missing link is the paused state of a recording; no separate flag has to be kept in step
    // with it.
    if (m_recorder)
        return m_recording.silence.linked_consumer() == nullptr;
    if (playing())
        return m_source->uses_player() ? m_playback.player.is_paused() : m_source->is_paused();
    return false;
}

bool Document::seek_by(double seconds)
{
    m_pending.position_changed = true;
    FileReader* r = playing() ? reader() : nullptr;
    if (!r)
        return false;
    // Stays within the file: 10 seconds back from second 3 gives 0, and 10 seconds on from second
    // 55 of a 60 second file gives 60.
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
    // With a size of 1000, a fraction of 0.25 seeks to 250, and 1.5 is cut to 1.0 and seeks to
    // 1000.
    r->seek(static_cast<int32_t>(static_cast<double>(r->size()) * std::clamp(fraction, 0.0, 1.0)));
    return true;
}

bool Document::stop_playback()
{
    mark_state_changed();
    m_item_active = false;
    m_record_until = DateTime();
    // The flags above are cleared even with no source open, which also ends an active item whose
    // file could not be opened.
    if (!m_source)
        return false;
    connect<AudioBuffer>(m_source->output(), nullptr);
    m_source.reset();
    m_playback.level_history.reset();
    m_playback.player.stop();
    m_current_item = PlaylistItem();
    return true;
}

bool Document::stop(Form* parent)
{
    // The recorder decides first: with a recording running, the result tells how its write-out
    // went, not whether playback was stopped.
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
        // The mark is set at the bytes the sink reports as written, whereas a playing file uses
        // the position of its reader.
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
    if (m_item_active && !m_recorder && item_ended()) {
        end_of_item();
    } else if (m_recorder) {
        check_voice_activation();
        check_scheduled_end();
    }
    // Tested afresh because the checks above may already have ended the recording. A sink that
    // reports an error ends it here.
    if (m_recorder && m_sink && !m_sink->status()->is_ok()) {
        stop(nullptr);
        notify(DocumentChange());
    }
    if (m_recorder || m_source)
        notify(DocumentChange { .position_changed = true });
}

bool Document::item_ended()
{
    if (!m_source || !reader())
        return true;
    // A source that bypasses the player has nothing left to play out, so the end of its reader is
    // the end of the item.
    if (!m_source->uses_player())
        return reader()->is_eof();
    // The reader's end is only where the player starts to play out what it holds; while paused
    // that stays unheard.
    PlayerPCM& player = m_playback.player;
    if (player.is_paused())
        return false;
    bool played_out = player.is_played_out();
    if (!reader()->is_eof()) {
        // A seek back after the player went quiet: it does not pull again by itself.
        if (played_out)
            player.play();
        return false;
    }
    return played_out;
}

void Document::end_of_item()
{
    // Cleared first, so that an end is handled once; play_item() sets it again when another item
    // starts.
    m_item_active = false;
    int mode = m_settings.mode;
    // The comparisons rely on the order of the PlayMode values. A bookmark-ordered list stops here
    // in every mode above play_single_repeat, whatever the play order still holds.
    if (m_bookmark_ordered && mode > play_single_repeat)
        stop(nullptr);
    else if (mode == play_single_repeat)
        play_item(m_play_order.advance(0), 0);
    else if (mode >= play_playlist_once && mode <= play_playlist_shuffle && m_play_order.has_next())
        play_item(m_play_order.advance(1), 0);
    else
        stop(nullptr);
    notify(DocumentChange { .position_changed = true, .state_changed = true });
}
