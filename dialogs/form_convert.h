// FormConvert: converts one sound file into a 64 kbit/s MP3 on a worker thread, carries the
// source's bookmarks over to the new file, and shows the progress. An unfinished or failed
// conversion leaves no target file.
#pragma once

#include "audio/file_writer_mp3.h"
#include "audio/media_file.h"
#include "controls/control_text.h"
#include "controls/control_track.h"
#include "foundation/thread.h"
#include "skin/form.h"

#include <atomic>
#include <memory>
#include <string>

class FormConvert : public Form, public Thread {
public:
    static constexpr int32_t bit_rate = 64000;

    // The skin form "Convert". The target is created only when the source opens as a sound file
    // and is not the target itself; otherwise `run` shows the conversion error instead.
    FormConvert(Form* parent, Skin& skin, const std::u16string& source, const std::u16string& target);
    ~FormConvert() override;

    // Whether the target's volume has room for the source's length at the encoder's bit rate.
    bool has_enough_space();
    // Starts the worker and runs the form modally; a failed conversion ends in the error form.
    virtual void run_form();

    // Every 0.1 s: the bar follows the source; its end, a writer failure or a closed source
    // closes the form.
    void on_timer(uint32_t id) override;

    // Whether the constructor could set the conversion up.
    bool is_prepared() const { return m_writer != nullptr; }
    // Whether the conversion ended with the whole target written and closed.
    bool is_finished() const { return m_finished.load(); }
    ControlText& file_name() { return m_file_name; }
    ControlProgress& progress() { return m_progress; }

protected:
    void run() override;
    // Shows the conversion error on the form's skin (tests replace it).
    virtual void show_error();
    // Called by the worker after each step through the chain (tests hold the worker here).
    virtual void after_step() { }

private:
    bool source_at_end();
    bool has_failed();
    void carry_bookmarks();

    ControlText m_file_name;
    ControlProgress m_progress;
    std::unique_ptr<MediaFile> m_media;
    std::unique_ptr<EncoderMP3> m_encoder;
    std::unique_ptr<FileWriterMP3> m_writer;
    std::u16string m_source;
    std::u16string m_target;
    uint32_t m_timer_id = 0;
    std::atomic<bool> m_finished { false };
    std::atomic<bool> m_close_failed { false };
};
