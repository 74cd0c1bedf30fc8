#include "dialogs/form_convert.h"

#include "audio/file_reader_mp3.h"
#include "dialogs/message_forms.h"
#include "dialogs/worker_form.h"
#include "foundation/file_info.h"
#include "foundation/file_system.h"
#include "foundation/log.h"
#include "foundation/path.h"
#include "skin/skin.h"

#include <algorithm>

namespace {

// What the worker moves through the chain between two looks at the stop request.
constexpr int32_t step_bytes = 5000;

// The reader's units that hold at least the given number of stored bytes.
int32_t units_for_bytes(FileReader& reader, int32_t bytes)
{
    const int32_t rate = reader.bit_rate();
    if (rate <= 0)
        return bytes;
    return std::max<int32_t>(1, reader.time_to_bytes(bytes * 8.0 / rate));
}

} // namespace

FormConvert::FormConvert(Form* parent, Skin& skin, const std::u16string& source, const std::u16string& target)
    : Form(parent, skin, u"Convert", nullptr)
    , m_file_name(this, u"frmFileName", KIND_FORM_TEMPLATE)
    , m_progress(this, u"pbProgress", KIND_FORM_TEMPLATE)
    , m_source(source)
    , m_target(target)
{
    m_file_name.set_text(path_file_name(source));
    // A target naming the source would delete the source when the conversion is undone.
    if (path_equal(source, target)) {
        get_log() << u"FormConvert: the target is the source\n";
    } else {
        m_media = open_media_file(source, nullptr);
        if (!m_media)
            get_log() << u"FormConvert: the source does not open as a sound file\n";
    }
    if (m_media) {
        m_encoder = std::make_unique<EncoderMP3>(bit_rate);
        m_writer = std::make_unique<FileWriterMP3>(target, false);
        connect<AudioBuffer>(m_media->output(), m_encoder.get());
        connect<Mp3FrameBuffer>(m_encoder.get(), m_writer.get());
    }
    m_timer_id = set_timer(0.1);
}

FormConvert::~FormConvert()
{
    request_stop();
    wait(INFINITE);
    if (m_timer_id != 0)
        kill_timer(m_timer_id);
    if (m_media)
        connect<AudioBuffer>(m_media->output(), nullptr);
    if (m_encoder)
        connect<Mp3FrameBuffer>(m_encoder.get(), nullptr);
    const bool keep = m_finished.load();
    m_writer.reset();
    // Nothing half-written stays behind: not after a cancel, a failure or no run at all. The
    // target's bookmark file is written only by a finished conversion, so one there now is older.
    if (m_media && !keep)
        FileInfo(m_target).remove();
    m_encoder.reset();
    m_media.reset();
}

bool FormConvert::has_enough_space()
{
    if (!m_media)
        return true;
    const double needed = m_media->reader()->length_seconds() * m_encoder->bit_rate() * 0.125;
    return double(disk_free_space(path_folder(m_target))) > needed;
}

void FormConvert::run_form()
{
    if (!is_prepared()) {
        show_error();
        return;
    }
    run_with_worker(*this, *this);
    // At the source's end the worker is still closing the target: its result decides.
    if (source_at_end())
        wait(INFINITE);
    if (has_failed())
        show_error();
}

void FormConvert::show_error()
{
    show(false);
    FormError error(this, skin());
    error.set_texts(skin().text(u"on_convert_error_caption"), skin().text(u"on_convert_error"));
    error.do_modal();
}

bool FormConvert::source_at_end()
{
    return m_media && m_media->reader()->is_eof();
}

bool FormConvert::has_failed()
{
    if (!m_media)
        return true;
    return m_close_failed.load() || !m_writer->is_ok() || !m_media->reader()->is_open();
}

void FormConvert::on_timer(uint32_t id)
{
    if (id != m_timer_id || m_timer_id == 0) {
        Form::on_timer(id);
        return;
    }
    if (!m_media) {
        close();
        return;
    }
    FileReader& reader = *m_media->reader();
    const int32_t size = reader.size();
    if (size > 0)
        m_progress.set_value_in_range(0, size, reader.position());
    else
        m_progress.set_value(0);
    if (reader.is_eof() || !m_writer->is_ok() || !reader.is_open())
        close();
}

void FormConvert::run()
{
    if (!m_media)
        return;
    FileReader& reader = *m_media->reader();
    const int32_t step = units_for_bytes(reader, step_bytes);
    while (!stop_requested()) {
        if (reader.is_eof())
            break;
        if (!reader.pump(step) && !reader.is_eof())
            break;
        if (!m_writer->is_ok())
            break;
        after_step();
    }
    if (!reader.is_eof())
        return;
    m_encoder->flush();
    if (!m_writer->close()) {
        m_close_failed.store(true);
        return;
    }
    carry_bookmarks();
    m_finished.store(true);
}

void FormConvert::carry_bookmarks()
{
    BookmarkList source;
    source.load(m_source + u".bm");
    if (source.count() == 0)
        return;
    BookmarkList target;
    FileMP3 mp3(m_target);
    FileReader& reader = *m_media->reader();
    const auto converted
        = [&](int32_t position) { return mp3.time_to_bytes(reader.bytes_to_time(position)); };
    // The played bookmarks keep the source's play order: added one by one, a bookmark could
    // land inside the span of an earlier one and be placed there instead.
    for (int32_t place = 0; place < source.play_count(); ++place) {
        const Bookmark& b = source.play_item(place);
        target.add_to_play_order(target.insert(converted(b.position), b.name, false));
    }
    for (const Bookmark& b : source.bookmarks())
        if (b.play_place == -1)
            target.add_bookmark(converted(b.position), b.name);
    target.save(m_target + u".bm");
}
