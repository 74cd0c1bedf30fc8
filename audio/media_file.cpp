// The media-file kinds, the bookmark readers, the openers' candidate order, and the four recording sinks.
#include "audio/media_file.h"
#include "audio/adpcm_codec.h"
#include "audio/decoder_mp3.h"
#include "audio/file_reader_mp3.h"
#include "audio/file_reader_mpc.h"
#include "audio/file_reader_vorbis.h"
#include "audio/file_reader_wav.h"
#include "audio/file_reader_wma.h"
#include "audio/file_writer_mp3.h"
#include "audio/gsm_codec.h"
#include "audio/id3v1_tag.h"
#include "foundation/path.h"

#include <algorithm>
#include <atomic>

// The derived classes in this file pass a null reader and install m_reader in their own
// constructor bodies, because they need the typed pointer before ownership moves. The name starts
// as the file name; an MP3 title may replace it later.
MediaFile::MediaFile(
    std::unique_ptr<FileReader> reader, const std::u16string& path, const std::u16string& format_id)
    : m_format_id(format_id)
    , m_reader(std::move(reader))
    , m_name(path_file_name(path))
{
}

// Passes every call on to the reader and counts the seeks.
class MediaFile::SeekCounter : public FileReader {
public:
    explicit SeekCounter(FileReader& reader)
        : m_reader(reader)
    {
    }
    bool is_open() override { return m_reader.is_open(); }
    bool is_eof() override { return m_reader.is_eof(); }
    int32_t channels() override { return m_reader.channels(); }
    int32_t bits() override { return m_reader.bits(); }
    int32_t rate() override { return m_reader.rate(); }
    int32_t bit_rate() override { return m_reader.bit_rate(); }
    int32_t time_to_bytes(double seconds) override { return m_reader.time_to_bytes(seconds); }
    double bytes_to_time(int32_t units) override { return m_reader.bytes_to_time(units); }
    int32_t size() override { return m_reader.size(); }
    int32_t position() override { return m_reader.position(); }
    // Counted once the reader has moved, so that the output never keeps audio from before.
    void seek(int32_t units) override
    {
        m_reader.seek(units);
        // The release here pairs with the acquire in seeks(): an Output that sees the new count
        // also sees the reader's move.
        m_seeks.fetch_add(1, std::memory_order_acq_rel);
    }
    bool pump_seconds(double seconds) override { return m_reader.pump_seconds(seconds); }
    bool pump(int32_t units) override { return m_reader.pump(units); }

    uint32_t seeks() const { return m_seeks.load(std::memory_order_acquire); }

private:
    FileReader& m_reader;
    std::atomic<uint32_t> m_seeks { 0 };
};

// The last link of the playback chain. It turns seeks made through the SeekCounter, possibly on
// another thread, into a restart of the decoder and a restart mark on the next buffer that holds
// audio.
class MediaFile::Output : public Filter<AudioBuffer> {
public:
    Output(SeekCounter& counter, void (*restart)(void*), void* context)
        : m_counter(counter)
        , m_restart_hook(restart)
        , m_context(context)
    {
    }

    AudioBuffer get_data(int32_t frames) override
    {
        ScopedLock guard(lock());
        // The count is taken before pulling, so a seek that arrives during the pull is still
        // noticed by the next call.
        uint32_t seeks = m_counter.seeks();
        // Counts are compared, not queued: going from 2 to 5 between two calls gives one restart,
        // and m_seen becomes 5.
        if (seeks != m_seen) {
            m_seen = seeks;
            m_restart = true;
            // The hook runs before the pull so that the decoder starts afresh before it is asked
            // for audio from the new position.
            if (m_restart_hook)
                m_restart_hook(m_context);
        }
        AudioBuffer b = pull(frames);
        // An empty buffer leaves the mark pending for the next one with audio. As m_restart starts
        // true, the first audio of a file is marked as well.
        if (m_restart && !b.empty()) {
            b.restart = true;
            m_restart = false;
        }
        return b;
    }

protected:
    AudioBuffer process(AudioBuffer& input) override { return input; }

private:
    SeekCounter& m_counter;
    void (*m_restart_hook)(void*);
    void* m_context;
    uint32_t m_seen = 0;
    bool m_restart = true;
};

MediaFile::~MediaFile()
{
    // Repeats the unlinking for a derived class that did not do it; a file that made no output,
    // such as WMA, has nothing to unlink.
    unlink_output();
}

// Callers get the counter once an output exists, because a seek made directly on m_reader would
// not be counted and Output would miss it. Without make_output the plain reader is returned, which
// may be null.
FileReader* MediaFile::reader()
{
    if (m_counter)
        return m_counter.get();
    return m_reader.get();
}

// m_reader must already be set, since the counter keeps a reference to it. The source feeds the
// new Output, which this object owns; the returned pointer is borrowed. The context must stay
// valid for as long as the output can be pulled, because the hook receives it.
Source<AudioBuffer>* MediaFile::make_output(
    Source<AudioBuffer>* source, void (*restart)(void*), void* context)
{
    m_counter = std::make_unique<SeekCounter>(*m_reader);
    m_output = std::make_unique<Output>(*m_counter, restart, context);
    connect<AudioBuffer>(source, m_output.get());
    return m_output.get();
}

void MediaFile::unlink_output()
{
    if (m_output) {
        // The source may have been handed to a sink since the output was made. Its link is cut
        // only if it still leads to this output; otherwise the sink's writer would lose its input.
        if (Source<AudioBuffer>* source = m_output->linked_source())
            if (source->linked_consumer() == m_output.get())
                connect<AudioBuffer>(source, nullptr);
        connect<AudioBuffer>(m_output.get(), nullptr);
    }
}

namespace {

// PCM, Vorbis and Musepack readers deliver the same AudioBuffer type, so the payload type alone
// cannot choose the sink's method for them.
enum class Kind { pcm, adpcm, gsm, vorbis, mpc, mp3, wma };

// Has no general definition, so a payload type without its own specialisation cannot be built into
// a working call.
template <class Payload> bool take(Kind kind, Sink& sink, Source<Payload>* source);

template <> bool take<AudioBuffer>(Kind kind, Sink& sink, Source<AudioBuffer>* source)
{
    switch (kind) {
    case Kind::pcm:
        return sink.take_pcm(source);
    case Kind::vorbis:
        return sink.take_vorbis(source);
    case Kind::mpc:
        return sink.take_mpc(source);
    // The remaining kinds do not deliver AudioBuffer to a sink, so they are refused here.
    default:
        return false;
    }
}

template <> bool take<BlockBuffer>(Kind, Sink& sink, Source<BlockBuffer>* source)
{
    return sink.take_adpcm(source);
}

template <> bool take<ByteBuffer>(Kind, Sink& sink, Source<ByteBuffer>* source)
{
    return sink.take_gsm(source);
}

template <> bool take<Mp3FrameBuffer>(Kind, Sink& sink, Source<Mp3FrameBuffer>* source)
{
    return sink.take_mp3(source);
}

// PCM, Vorbis and Musepack: the reader is the output.
template <class Reader> class MediaFileDirect : public MediaFile {
public:
    // m_source is taken while the parameter still owns the reader; moving it into the base
    // initialiser would leave a null pointer to read here.
    MediaFileDirect(
        std::unique_ptr<Reader> reader, const std::u16string& path, const std::u16string& id, Kind kind)
        : MediaFile(nullptr, path, id)
        , m_source(reader.get())
        , m_kind(kind)
    {
        m_reader = std::move(reader);
        // Follows the move because make_output dereferences m_reader. With no decoder in between,
        // there is no state to restart and the hook is null.
        m_output = make_output(m_source, nullptr, nullptr);
    }
    ~MediaFileDirect() override { unlink_output(); }
    Source<AudioBuffer>* output() override { return m_output; }
    // Offers the reader itself and not m_output, so a sink that accepts is fed straight from the
    // file and the playback output is bypassed.
    bool accept(Sink& sink) override { return take<AudioBuffer>(m_kind, sink, m_source); }

private:
    Source<AudioBuffer>* m_source;
    Source<AudioBuffer>* m_output;
    Kind m_kind;
};

// ADPCM, GSM and MP3: a decoder between the reader and the output.
template <class Reader, class Payload, class Decoder> class MediaFileDecoded : public MediaFile {
public:
    MediaFileDecoded(
        std::unique_ptr<Reader> reader, const std::u16string& path, const std::u16string& id, Kind kind)
        : MediaFile(nullptr, path, id)
        , m_source(reader.get())
        , m_kind(kind)
        , m_decoder(std::make_unique<Decoder>())
    {
        m_reader = std::move(reader);
        // Builds the chain reader, decoder, output. The decoder is already there because the
        // member initialisers have run.
        connect<Payload>(m_source, m_decoder.get());
        // The lambda captures nothing, so it converts to a plain function pointer, and the decoder
        // travels as the context. The pointer goes in as a Decoder* and must come out as the same
        // type for the cast to be valid.
        m_output = make_output(
            m_decoder.get(), [](void* decoder) { static_cast<Decoder*>(decoder)->restart(); },
            m_decoder.get());
        // A missing tag or an empty title keeps the file name as the name.
        if (kind == Kind::mp3) {
            Id3v1Tag tag = Id3v1Tag::read(path);
            if (tag.present && !tag.title.empty())
                m_name = tag.title;
        }
    }
    ~MediaFileDecoded() override
    {
        // After a splice the reader feeds a writer that may be gone already: only the link to
        // the decoder is cut.
        if (m_source->linked_consumer() == m_decoder.get())
            connect<Payload>(m_source, nullptr);
        // Must come before the decoder goes: unlinking asks the output's source, which is the
        // decoder, for its consumer.
        unlink_output();
        m_decoder.reset();
    }
    Source<AudioBuffer>* output() override { return m_output; }
    // Offers the payload as the reader delivers it, so a sink of the same format can store it
    // without decoding and encoding again.
    bool accept(Sink& sink) override { return take<Payload>(m_kind, sink, m_source); }
    void reset_decoder() override
    {
        // The call is discarded at compile time for the other decoders, which therefore need no
        // reset method; for them this does nothing.
        if constexpr (std::is_same_v<Decoder, DecoderMP3>)
            m_decoder->reset();
    }

private:
    Source<Payload>* m_source;
    Kind m_kind;
    std::unique_ptr<Decoder> m_decoder;
    Source<AudioBuffer>* m_output = nullptr;
};

// WMA: plays itself through the media player control, never through the PCM chain.
class MediaFileWMA : public MediaFile {
public:
    MediaFileWMA(
        std::unique_ptr<FileReaderWMA> reader, const std::u16string& path, const std::u16string& id, Kind)
        : MediaFile(nullptr, path, id)
        , m_wma(reader.get())
    {
        // The base owns the reader and m_wma is a typed view of it. No output is made, so seeks go
        // to the reader uncounted.
        m_reader = std::move(reader);
    }
    Source<AudioBuffer>* output() override { return m_wma; }
    bool set_paused(bool paused) override { return m_wma->set_paused(paused); }
    bool is_paused() override { return m_wma->is_paused(); }
    bool uses_player() override { return false; }
    bool accept(Sink&) override { return false; }

private:
    FileReaderWMA* m_wma;
};

using MediaFilePCM = MediaFileDirect<FileReaderPCM>;
using MediaFileVorbis = MediaFileDirect<FileReaderVorbis>;
using MediaFileMPC = MediaFileDirect<FileReaderMPC>;
using MediaFileADPCM = MediaFileDecoded<FileReaderADPCM, BlockBuffer, DecoderADPCM>;
using MediaFileGSM = MediaFileDecoded<FileReaderGSM, ByteBuffer, DecoderGSM>;
using MediaFileMP3 = MediaFileDecoded<FileMP3, Mp3FrameBuffer, DecoderMP3>;

// A reader of its kind that delivers only the stretches of the play order, in that order.
template <class Base, class Payload> class BookmarkReader : public Base {
public:
    // The list is copied, so the caller's may change or go away afterwards. Reading starts at the
    // first played place; if there is none, m_place is already at the end and is_eof holds from
    // the start.
    BookmarkReader(const std::u16string& path, const BookmarkList& list)
        : Base(path)
        , m_list(list)
    {
        ScopedLock guard(this->m_lock);
        m_place = m_list.next_played(-1);
        if (m_place < m_list.play_count())
            Base::seek(m_list.play_item(m_place).position);
    }

    // The end is that of the play order, not of the file: the last stretch may stop well before
    // the file does, or lie earlier than the one before it.
    bool is_eof() override
    {
        ScopedLock guard(this->m_lock);
        return m_place >= m_list.play_count();
    }

    Payload get_data(int32_t n) override
    {
        ScopedLock guard(this->m_lock);
        // Carries on in the current stretch. An empty result means that it is used up or that the
        // position lies outside it, and either one leads to the next place.
        Payload piece = read_piece(n);
        if (piece.size() > 0)
            return piece;
        // An empty stretch moves on to the next place until one has data or the order ends.
        while (m_place < m_list.play_count()) {
            m_place = m_list.next_played(m_place);
            // Tries the new stretch before seeking. If one ends at 1000 and the next runs from
            // 1000 to 2000, reading simply goes on; a unit that ran over to 1040 is not delivered
            // twice.
            piece = read_piece(n);
            if (piece.size() > 0)
                return piece;
            if (m_place >= m_list.play_count())
                break;
            // The position was not inside the new stretch, so the reader jumps to its mark and
            // tries once more; a stretch that is still empty sends the loop on.
            Base::seek(m_list.play_item(m_place).position);
            piece = read_piece(n);
            if (piece.size() > 0)
                return piece;
        }
        // Parks the reader at the end of the file when the order is done; the empty payload tells
        // the caller there is no more.
        Base::seek(Base::size());
        return Payload();
    }

private:
    // Expects the caller to hold m_lock. It neither seeks nor moves m_place, which get_data does
    // between calls.
    Payload read_piece(int32_t n)
    {
        if (m_place >= m_list.play_count())
            return Payload();
        int64_t position = Base::position();
        int64_t marked = m_list.play_item(m_place).position;
        // The sum is made in 64 bits, so a mark near the 32-bit limit plus a length cannot wrap.
        int64_t end = marked + m_list.play_length(m_place, Base::size());
        // A mark need not fall on a unit boundary. With 4-byte frames and a mark at 1001 the start
        // is 1000, so a reader standing at 1000 counts as inside and the stretch is not skipped.
        int64_t start = unit_start(marked);
        if (position < start || position >= end)
            return Payload();
        // Limits the request to the stretch: for PCM with 4-byte frames, n of 1000 and 2000 bytes
        // left, 500 frames are read. Less than one frame left gives 0 and ends the stretch.
        int64_t count = std::min<int64_t>(n, units_left(end - position));
        if (count <= 0)
            return Payload();
        // The count is at most n, so the cast back to 32 bits loses nothing.
        return Base::get_data(int32_t(count));
    }

    // Converts what is left, in position units, to the count that get_data takes. Each reader used
    // with this template needs its own specialisation, as there is no general one.
    int64_t units_left(int64_t left);
    // The start of the unit that holds a position (a whole sample frame for PCM).
    int64_t unit_start(int64_t position) { return position; }

    BookmarkList m_list;
    // Index into the play order; at or past play_count() the order is finished.
    int32_t m_place = 0;
};

template <> int64_t BookmarkReader<FileReaderPCM, AudioBuffer>::units_left(int64_t left)
{
    int32_t align = wave_header().block_align;
    // Rounds down to whole frames: 10 bytes with 4-byte frames give 2. The test keeps a header
    // without a block size from dividing by zero.
    return align > 0 ? left / align : 0;
}

template <> int64_t BookmarkReader<FileReaderPCM, AudioBuffer>::unit_start(int64_t position)
{
    int32_t align = wave_header().block_align;
    return align > 0 ? position - position % align : position;
}

template <> int64_t BookmarkReader<FileReaderADPCM, BlockBuffer>::units_left(int64_t left)
{
    // No conversion is made, so the request stays at n until fewer than n position units are left.
    return left;
}

template <> int64_t BookmarkReader<FileReaderGSM, ByteBuffer>::units_left(int64_t left)
{
    return left;
}

template <> int64_t BookmarkReader<FileReaderVorbis, AudioBuffer>::units_left(int64_t left)
{
    return left;
}

// One frame per call: a frame that starts inside the stretch is delivered whole.
template <> int64_t BookmarkReader<FileMP3, Mp3FrameBuffer>::units_left(int64_t left)
{
    // With 5000 bytes left and n at 10 the count is still 1, so the position is checked against
    // the end before every frame.
    return std::min<int64_t>(left, 1);
}

using BookmarkReaderWAV = BookmarkReader<FileReaderPCM, AudioBuffer>;
using BookmarkReaderADPCM = BookmarkReader<FileReaderADPCM, BlockBuffer>;
using BookmarkReaderGSM = BookmarkReader<FileReaderGSM, ByteBuffer>;
using BookmarkReaderVorbis = BookmarkReader<FileReaderVorbis, AudioBuffer>;
using BookmarkReaderMP3 = BookmarkReader<FileMP3, Mp3FrameBuffer>;

// Turns a file whose reader did not open into null, destroying it on the way, so that the openers
// can test the pointer alone.
std::unique_ptr<MediaFile> usable(std::unique_ptr<MediaFile> file)
{
    if (file && file->reader() && file->reader()->is_open())
        return file;
    return nullptr;
}

template <class File, class Reader, class... Extra>
std::unique_ptr<MediaFile> candidate(
    const std::u16string& path, const char16_t* id, Kind kind, const Extra&... extra)
{
    // The whole chain is built before the reader is asked whether it opened. A rejected one is
    // gone before the next candidate opens the same path. The extra arguments carry the bookmark
    // list, or nothing for plain readers.
    return usable(std::make_unique<File>(std::make_unique<Reader>(path, extra...), path, id, kind));
}

} // namespace

// The first reader that opens the file wins, so the order decides when more than one would take
// it. MP3 comes last and its result is returned even when null. WMA is not tried here, only in
// open_media_file.
std::unique_ptr<MediaFile> probe_media_file(const std::u16string& path)
{
    std::unique_ptr<MediaFile> file;
    if ((file = candidate<MediaFilePCM, FileReaderPCM>(path, u"PCM", Kind::pcm)))
        return file;
    if ((file = candidate<MediaFileADPCM, FileReaderADPCM>(path, u"ADPCM", Kind::adpcm)))
        return file;
    if ((file = candidate<MediaFileGSM, FileReaderGSM>(path, u"GSM", Kind::gsm)))
        return file;
    if ((file = candidate<MediaFileVorbis, FileReaderVorbis>(path, u"Vorbis", Kind::vorbis)))
        return file;
    if ((file = candidate<MediaFileMPC, FileReaderMPC>(path, u"MPC", Kind::mpc)))
        return file;
    return candidate<MediaFileMP3, FileMP3>(path, u"mp3", Kind::mp3);
}

std::unique_ptr<MediaFile> open_media_file(const std::u16string& path, const BookmarkList* bookmarks)
{
    std::unique_ptr<MediaFile> file;
    // A null pointer asks for the whole file; a list selects readers that deliver just its
    // stretches.
    if (!bookmarks) {
        file = probe_media_file(path);
        // The WMA reader, which plays through the media player control, is tried last here.
        if (!file)
            file = candidate<MediaFileWMA, FileReaderWMA>(path, u"WMA", Kind::wma);
        return file;
    }
    // Musepack and WMA have no bookmark reader, so neither of their own readers is tried on this
    // path, and null comes back if no other one opens the file.
    const BookmarkList& list = *bookmarks;
    if ((file = candidate<MediaFileDirect<BookmarkReaderWAV>, BookmarkReaderWAV>(
             path, u"PCM", Kind::pcm, list)))
        return file;
    if ((file = candidate<MediaFileDecoded<BookmarkReaderADPCM, BlockBuffer, DecoderADPCM>,
             BookmarkReaderADPCM>(path, u"ADPCM", Kind::adpcm, list)))
        return file;
    if ((file = candidate<MediaFileDecoded<BookmarkReaderGSM, ByteBuffer, DecoderGSM>, BookmarkReaderGSM>(
             path, u"GSM", Kind::gsm, list)))
        return file;
    if ((file = candidate<MediaFileDirect<BookmarkReaderVorbis>, BookmarkReaderVorbis>(
             path, u"Vorbis", Kind::vorbis, list)))
        return file;
    return candidate<MediaFileDecoded<BookmarkReaderMP3, Mp3FrameBuffer, DecoderMP3>, BookmarkReaderMP3>(
        path, u"mp3", Kind::mp3, list);
}

namespace {

// The bit-rate face of an encoder that answers bit_rate without deriving from BitRateInfo.
template <class Encoder> class EncoderBitRate : public BitRateInfo {
public:
    // Keeps a reference, so the encoder must outlive the last call to bit_rate.
    explicit EncoderBitRate(Encoder& encoder)
        : m_encoder(encoder)
    {
    }
    int32_t bit_rate() override { return m_encoder.bit_rate(); }

private:
    Encoder& m_encoder;
};

// PCM needs no encoder, so the writer alone serves as entry, status and bit rate. The pointers
// handed out are borrowed and end with the sink.
class SinkPCM : public Sink {
public:
    SinkPCM(const std::u16string& path, bool append)
        : m_writer(path, append)
    {
    }
    BitRateInfo* bit_rate_info() override { return &m_writer; }
    Consumer<AudioBuffer>* entry() override { return &m_writer; }
    WriterStatus* status() override { return &m_writer; }
    std::u16string format_id() override { return u"PCM"; }
    bool take_pcm(Source<AudioBuffer>* source) override
    {
        connect<AudioBuffer>(source, &m_writer);
        return true;
    }

private:
    FileWriterPCM m_writer;
};

// An encoder connected to its writer; the encoder goes first, so what it holds reaches the file.
template <class Encoder, class Writer, class Payload> class SinkEncoded : public Sink {
public:
    // Members are initialised in the order of their declaration, not of this list: m_bit_rate must
    // stay declared after m_encoder, which it dereferences.
    SinkEncoded(
        std::unique_ptr<Encoder> encoder, const std::u16string& path, bool append, const std::u16string& id)
        : m_writer(std::make_unique<Writer>(path, append))
        , m_encoder(std::move(encoder))
        , m_format_id(id)
        , m_bit_rate(*m_encoder)
    {
        connect<Payload>(m_encoder.get(), m_writer.get());
    }
    ~SinkEncoded() override
    {
        m_format_id.clear();
        // Destroying an encoder can still push out a last block, as EncoderGSM does by flushing,
        // so the writer must be alive and linked. The writer then goes and brings its header up to
        // date.
        m_encoder.reset();
        m_writer.reset();
    }
    BitRateInfo* bit_rate_info() override { return &m_bit_rate; }
    // Audio enters here and is encoded. The take methods below are the other way in: they link a
    // source of finished payloads to the writer and bypass the encoder.
    Consumer<AudioBuffer>* entry() override { return m_encoder.get(); }
    WriterStatus* status() override { return m_writer.get(); }
    std::u16string format_id() override { return m_format_id; }
    bool take_adpcm(Source<BlockBuffer>* source) override { return take_same<BlockBuffer>(source); }
    bool take_gsm(Source<ByteBuffer>* source) override { return take_same<ByteBuffer>(source); }
    bool take_mp3(Source<Mp3FrameBuffer>* source) override { return take_same<Mp3FrameBuffer>(source); }

private:
    template <class T> bool take_same(Source<T>* source)
    {
        // Only the branch that matches is compiled, because the writer cannot consume another
        // payload type. A mismatch returns false and leaves the links as they were.
        if constexpr (std::is_same_v<T, Payload>) {
            connect<Payload>(source, m_writer.get());
            return true;
        } else {
            (void)source;
            return false;
        }
    }

    std::unique_ptr<Writer> m_writer;
    std::unique_ptr<Encoder> m_encoder;
    std::u16string m_format_id;
    EncoderBitRate<Encoder> m_bit_rate;
};

} // namespace

// The identifiers are those given to files by the openers and must match exactly, so "mp3" works
// and "MP3" does not. The unnamed numbers are ignored, and bit_rate matters to MP3 alone.
std::unique_ptr<Sink> create_sink(const std::u16string& path, const std::u16string& format_id, int32_t,
    int32_t, int32_t, int32_t bit_rate, bool append)
{
    if (format_id == u"PCM")
        return std::make_unique<SinkPCM>(path, append);
    if (format_id == u"mp3")
        return std::make_unique<SinkEncoded<EncoderMP3, FileWriterMP3, Mp3FrameBuffer>>(
            std::make_unique<EncoderMP3>(bit_rate), path, append, format_id);
    if (format_id == u"ADPCM")
        return std::make_unique<SinkEncoded<EncoderADPCM, FileWriterADPCM, BlockBuffer>>(
            std::make_unique<EncoderADPCM>(), path, append, format_id);
    if (format_id == u"GSM")
        return std::make_unique<SinkEncoded<EncoderGSM, FileWriterGSM, ByteBuffer>>(
            std::make_unique<EncoderGSM>(), path, append, format_id);
    // Other formats, including "Vorbis", "MPC" and "WMA", can be read but not recorded, so the
    // caller must expect null.
    return nullptr;
}
