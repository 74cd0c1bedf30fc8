// The dialog gallery: opens every dialog form, one after the other, on the built dialog skin (the
// bookmarks form on the main skin), with fixed contents, so that the test can take a shot of each
// through the automation channel. Ends with a copy held at one progress call until the test's tap
// on "btnCancel" arrives.
//   gallery SKIN LOG     (SKIN is not used: the skins are the device's)
// The log gets "shown NAME" once a form has settled, "closed NAME" after it, "cancel X Y" (the
// screen point of the progress form's Cancel button) and "held" while the copy waits, then
// "copy stopped" or "copy finished" and "target absent" or "target present". Each form closes when
// the test creates the file LOG.next; the program ends at the next one after the copy.
#include "app/file_operation_ui.h"
#include "audio/active_buffer.h"
#include "audio/bookmark.h"
#include "audio/id3v1_tag.h"
#include "audio/media_file.h"
#include "controls/plain_controls.h"
#include "dialogs/form_beam.h"
#include "dialogs/form_bookmarks.h"
#include "dialogs/form_convert.h"
#include "dialogs/form_file_properties.h"
#include "dialogs/form_id3_tags.h"
#include "dialogs/form_pickers.h"
#include "dialogs/form_save_active_buffer.h"
#include "dialogs/form_settings.h"
#include "dialogs/message_forms.h"
#include "document/settings.h"
#include "foundation/application.h"
#include "foundation/file_info.h"
#include "foundation/thread.h"
#include "skin/form_impl.h"
#include "skin/skin.h"
#include "tools/resources/program_resources.h"

#include "../../../platform/src/net/infrared.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

FILE* g_log = nullptr;
std::string g_next;
std::atomic<HWND> g_current { nullptr };
std::atomic<bool> g_done { false };

void note(const std::string& line)
{
    std::fprintf(g_log, "%s\n", line.c_str());
    std::fflush(g_log);
}

// Closes the form in front each time the test asks for the next one.
void watch()
{
    while (!g_done.load()) {
        if (access(g_next.c_str(), F_OK) == 0) {
            HWND window = g_current.load();
            if (window) {
                std::remove(g_next.c_str());
                g_current.store(nullptr);
                PostMessageW(window, WM_CLOSE, 0, 0);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Shows a form whose looks are settled once it is shown; `run` runs its modal loop.
template <typename Run> void show(Form& form, const std::string& name, Run run)
{
    form.show(true);
    g_current.store(form.hwnd());
    note("shown " + name);
    run();
    note("closed " + name);
}

void show(Form& form, const std::string& name)
{
    show(form, name, [&] { form.do_modal(); });
}

// The beaming form once its search has found no device.
class GalleryBeam : public FormBeam {
public:
    using FormBeam::FormBeam;
    void on_timer(uint32_t id) override
    {
        FormBeam::on_timer(id);
        if (state() == searched && !m_noted) {
            m_noted = true;
            g_current.store(hwnd());
            note("shown Beam");
        }
    }

private:
    bool m_noted = false;
};

// The conversion form with its worker held after the first step.
class GalleryConvert : public FormConvert {
public:
    using FormConvert::FormConvert;
    void on_timer(uint32_t id) override
    {
        FormConvert::on_timer(id);
        if (m_held.load() && !m_noted) {
            m_noted = true;
            g_current.store(hwnd());
            note("shown Convert");
        }
    }

protected:
    void after_step() override
    {
        m_held.store(true);
        while (!stop_requested())
            sleep_seconds(0.005);
    }
    void show_error() override { note("convert error"); }

private:
    std::atomic<bool> m_held { false };
    bool m_noted = false;
};

// A writer that keeps the queue in front of it until released.
class HeldWriter : public Consumer<AudioBuffer> {
public:
    void on_data(const AudioBuffer&) override
    {
        while (!m_released.load())
            sleep_seconds(0.005);
    }
    void release() { m_released.store(true); }

private:
    std::atomic<bool> m_released { false };
};

// The copy with its progress form, held at one progress call until Cancel is tapped.
class HeldCopy : public FileOperationUi {
public:
    HeldCopy(Form* parent, Skin& skin, int hold_at)
        : FileOperationUi(parent, skin, u"Confirm5Way")
        , m_hold_at(hold_at)
    {
    }
    bool on_progress(const std::u16string& path, const std::u16string& second_path, double file_fraction,
        double total_fraction) override
    {
        if (++m_calls != m_hold_at)
            return FileOperationUi::on_progress(path, second_path, file_fraction, total_fraction);
        Form& form = progress_form();
        Control* cancel = nullptr;
        for (Control* c : form.children())
            if (c->name() == u"btnCancel")
                cancel = c;
        if (cancel) {
            const SkinPair at = form.window_position();
            note("cancel " + std::to_string(at.first + cancel->position().first + cancel->size().first / 2)
                + " " + std::to_string(at.second + cancel->position().second + cancel->size().second / 2));
        }
        bool first = true;
        while (FileOperationUi::on_progress(path, second_path, file_fraction, total_fraction)) {
            if (first)
                note("held");
            first = false;
            sleep_seconds(0.01);
        }
        return false;
    }

private:
    int m_hold_at;
    int m_calls = 0;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: gallery SKIN LOG\n");
        return 2;
    }
    g_log = std::fopen(argv[2], "w");
    if (!g_log)
        return 1;
    g_next = std::string(argv[2]) + ".next";
    Application application(nullptr, u"Wavorium");
    register_program_resources();
    register_plain_controls();
    Skin dialogs(u"\\skins\\settings\\settings.skin", get_screen_size(), { 0, 0 });
    Skin main_skin(u"\\skins\\Default\\Default.skin", get_screen_size(), { 0, 0 });
    if (!dialogs.is_valid() || !main_skin.is_valid())
        return 3;
    dialogs.load_texts(u"\\English.lng");
    main_skin.load_texts(u"\\English.lng");
    platform::set_infrared_peers({});
    std::thread watcher(watch);
    {
        FormError error(nullptr, dialogs);
        error.set_texts(u"Copy error", u"Cannot copy \\gallery\\song.wav.");
        show(error, "Error");
    }
    for (const char16_t* kind : { u"ConfirmYesNo", u"Confirm5Way" }) {
        FormMessage question(nullptr, dialogs, kind);
        question.set_texts(u"Replace file", u"\\gallery\\song.wav already exists. Replace it?");
        show(question, std::string(kind, kind + std::char_traits<char16_t>::length(kind)));
    }
    {
        Settings settings;
        FormSettings form(nullptr, dialogs, &settings);
        show(form, "Settings");
    }
    {
        FormSelectFiles form(nullptr, dialogs);
        show(form, "SelectFiles");
    }
    {
        FormSelectFolder form(nullptr, dialogs);
        show(form, "SelectFolder");
    }
    {
        FormFileProperties form(nullptr, dialogs, u"Properties", u"\\gallery\\song.wav");
        show(form, "Properties");
    }
    {
        FormId3Tags form(nullptr, dialogs);
        Id3v1Tag tag;
        tag.title = u"Morning walk";
        tag.artist = u"The Recorders";
        tag.album = u"Field notes";
        tag.year = u"2004";
        tag.comment = u"recorded outside";
        tag.track = 3;
        tag.genre = 12;
        show(form, "Id3Tags", [&] { form.edit(tag); });
    }
    {
        GalleryConvert form(nullptr, dialogs, u"\\gallery\\song.wav", u"\\gallery\\song.mp3");
        form.show(true);
        form.run_form();
        note("closed Convert");
    }
    {
        // A queue of four buffers behind a writer that takes the first and then waits.
        HeldWriter writer;
        ActiveBuffer queue;
        connect<AudioBuffer>(&queue, &writer);
        AudioFormat format;
        format.channels = 1;
        format.bits = 16;
        format.rate = 8000;
        const std::vector<uint8_t> silence(3200, 0);
        for (int i = 0; i < 4; ++i)
            queue.on_data(AudioBuffer(ByteBuffer::with_copy(silence.size(), silence.data()), format));
        {
            FormSaveActiveBuffer form(nullptr, dialogs, queue);
            show(form, "SaveActiveBuffer");
        }
        writer.release();
        while (queue.get_count() > 0)
            sleep_seconds(0.01);
        connect<AudioBuffer>(&queue, nullptr);
    }
    {
        GalleryBeam form(nullptr, dialogs, u"\\gallery\\song.wav");
        form.show(true);
        form.run_form();
        note("closed Beam");
    }
    {
        std::unique_ptr<MediaFile> media = open_media_file(u"\\gallery\\song.wav", nullptr);
        BookmarkList list;
        list.load(u"\\gallery\\song.wav.bm");
        if (media) {
            FormBookmarks form(nullptr, main_skin, u"Bookmarks", *media->reader(), u"\\gallery\\song.wav");
            show(form, "Bookmarks", [&] { form.edit(list); });
        }
    }
    {
        Form owner(nullptr, dialogs, u"Error", nullptr);
        HeldCopy copy(&owner, dialogs, 40);
        const bool copied = copy.copy_all({ u"\\gallery\\big.bin" }, u"\\gallery\\copies");
        note(copied ? "copy finished" : "copy stopped");
        note(FileInfo(u"\\gallery\\copies\\big.bin").exists() ? "target present" : "target absent");
    }
    g_done.store(true);
    watcher.join();
    // The program stays until the test has had its answers.
    while (access(g_next.c_str(), F_OK) != 0) {
        Form::pump_messages();
        sleep_seconds(0.01);
    }
    std::remove(g_next.c_str());
    std::fclose(g_log);
    return 0;
}
