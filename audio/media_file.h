// MediaFile (an opened sound file), open_media_file and probe_media_file, the bookmark readers, Sink and
// create_sink.
#pragma once

#include "audio/bookmark.h"
#include "audio/file_reader.h"
#include "audio/file_writer_wav.h"
#include "audio/mp3_frame.h"
#include "audio/port.h"

#include <memory>
#include <string>

class Sink;

// A sound file opened for playback or copying: its reader, the decoder that turns the stored data
// into PCM where one is needed, and the output port playback connects to.
class MediaFile {
public:
    virtual ~MediaFile();

    virtual Source<AudioBuffer>* output() = 0;
    // The reader as the rest of the program sees it: its seeks restart the output.
    FileReader* reader();
    virtual bool set_paused(bool) { return false; }
    virtual bool is_paused() { return false; }
    // Played through the PCM playback chain and the player.
    virtual bool uses_player() { return true; }
    std::u16string format_id() const { return m_format_id; }
    std::u16string name() const { return m_name; }
    // Connects the reader straight to the sink's writer when the sink stores this format.
    virtual bool accept(Sink& sink) = 0;
    virtual void reset_decoder() { }

protected:
    MediaFile(
        std::unique_ptr<FileReader> reader, const std::u16string& path, const std::u16string& format_id);

    class SeekCounter;
    class Output;
    // Puts the output node behind a source: its first buffer, and the first after each seek
    // through reader(), is marked as a restart (after calling the restart hook).
    Source<AudioBuffer>* make_output(Source<AudioBuffer>* source, void (*restart)(void*), void* context);
    // Unlinks the output node from its source.
    void unlink_output();

    std::u16string m_format_id;
    std::unique_ptr<FileReader> m_reader;
    std::u16string m_name;

private:
    std::unique_ptr<SeekCounter> m_counter;
    std::unique_ptr<Output> m_output;
};

// Without a list: the readers' own detection in a fixed order (the file name is never looked at).
// With a list: a bookmark reader that delivers only the play order's stretches. Null when no
// reader opens the file.
std::unique_ptr<MediaFile> open_media_file(const std::u16string& path, const BookmarkList* bookmarks);
std::unique_ptr<MediaFile> probe_media_file(const std::u16string& path);

// The target of a recording or a conversion: an encoder (none for PCM) and a file writer.
class Sink {
public:
    virtual ~Sink() = default;
    virtual BitRateInfo* bit_rate_info() = 0;
    // Where the recording chain feeds in.
    virtual Consumer<AudioBuffer>* entry() = 0;
    virtual WriterStatus* status() = 0;
    virtual std::u16string format_id() = 0;
    // Take: the reader of the same format is connected straight to the writer, bypassing decoder
    // and encoder; other formats answer false.
    virtual bool take_mpc(Source<AudioBuffer>*) { return false; }
    virtual bool take_vorbis(Source<AudioBuffer>*) { return false; }
    virtual bool take_gsm(Source<ByteBuffer>*) { return false; }
    virtual bool take_adpcm(Source<BlockBuffer>*) { return false; }
    virtual bool take_pcm(Source<AudioBuffer>*) { return false; }
    virtual bool take_mp3(Source<Mp3FrameBuffer>*) { return false; }
};

// "PCM", "mp3", "ADPCM" or "GSM" (exactly); null for any other id. The channels, bits and rate are
// not used: the writers take the format of the data that reaches them.
std::unique_ptr<Sink> create_sink(const std::u16string& path, const std::u16string& format_id,
    int32_t channels, int32_t bits, int32_t rate, int32_t bit_rate, bool append);
