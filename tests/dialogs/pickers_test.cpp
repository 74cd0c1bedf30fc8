// The file and folder pickers on a test tree, and the properties form of files made by sox, lame
// and oggenc checked against ffprobe.
#include "controls/plain_controls.h"
#include "dialogs/form_file_properties.h"
#include "dialogs/form_pickers.h"
#include "foundation/application.h"
#include "skin/skin.h"
#include "temp_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string host(const std::string& relative)
{
    return test_support::temp_device_root() + "/" + relative;
}

std::string narrow(const std::u16string& text)
{
    return std::string(text.begin(), text.end());
}

std::u16string widen(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

std::pair<std::string, int> run(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return { out, -1 };
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, got);
    return { out, pclose(pipe) };
}

Control* child(Form& form, const std::u16string& name)
{
    for (Control* c : form.children())
        if (c->name() == name)
            return c;
    return nullptr;
}

// Posts a tap on the named control of a shown form.
void post_tap(Form& form, const std::u16string& name)
{
    Control* target = child(form, name);
    ASSERT_NE(target, nullptr) << narrow(name);
    const int x = target->position().first + target->size().first / 2;
    const int y = target->position().second + target->size().second / 2;
    PostMessageW(form.hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    PostMessageW(form.hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

// A picker whose user is the test: the stage runs once the form is shown, then the real modal
// loop handles what it posted.
template <class Picker> class Scripted : public Picker {
public:
    using Picker::Picker;
    std::function<void(Scripted&)> stage;

    void run_modal() override
    {
        this->show(true);
        if (stage)
            stage(*this);
        Picker::run_modal();
    }
};

// The names the file list shows, sorted.
std::vector<std::string> listed(ControlListFiles& list)
{
    std::vector<std::string> names;
    for (const FileItem& item : list.entries())
        names.push_back(narrow(item.name));
    std::sort(names.begin(), names.end());
    return names;
}

class PickersTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        register_plain_controls();
        const fs::path built = fs::path(WAVORIUM_BINARY_DIR) / "data/skins/settings";
        fs::create_directories(host("skins/settings"));
        for (const char* file : { "settings.skin", "dialog.bmp", "dialog_x2.bmp" })
            fs::copy_file(built / file, host(std::string("skins/settings/") + file),
                fs::copy_options::overwrite_existing);
        // The tree: sound files of every type and others at the root and one level down.
        fs::create_directories(host("pick/inner"));
        for (const char* file : { "r1.wav", "r2.mp3", "r3.ogg", "r4.wma", "r5.txt", "r6.m3u", "pick/a.wav",
                 "pick/b.mp3", "pick/c.MP3", "pick/d.ogg", "pick/e.wma", "pick/f.txt", "pick/inner/g.mp3" })
            std::ofstream(host(file)) << "x";
    }
    static void TearDownTestSuite()
    {
        std::error_code ignored;
        for (const char* file : { "r1.wav", "r2.mp3", "r3.ogg", "r4.wma", "r5.txt", "r6.m3u" })
            fs::remove(host(file), ignored);
        fs::remove_all(host("pick"), ignored);
        fs::remove_all(host("props"), ignored);
        fs::remove_all(host("skins/settings"), ignored);
    }
    void SetUp() override
    {
        application = std::make_unique<Application>(nullptr, u"PickersTest");
        skin = std::make_unique<Skin>(
            u"\\skins\\settings\\settings.skin", SkinPair { 240, 320 }, SkinPair { 240, 268 });
        ASSERT_TRUE(skin->is_valid());
    }
    void TearDown() override
    {
        skin.reset();
        application.reset();
    }

    std::unique_ptr<Application> application;
    std::unique_ptr<Skin> skin;
};

TEST(FileTypes, CaptionsAndExtensionsInOrder)
{
    const std::vector<FileType> types = build_file_types();
    const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
        { "Sound Files(*.mp3,*.wav,*.ogg,*.wma)", { "mp3", "wav", "ogg", "wma" } },
        { "Mp3 files (*.mp3)", { "mp3" } },
        { "Wav files (*.wav)", { "wav" } },
        { "Ogg files (*.ogg)", { "ogg" } },
        { "Wma files (*.wma)", { "wma" } },
    };
    ASSERT_EQ(types.size(), expected.size());
    for (size_t i = 0; i < types.size(); ++i) {
        EXPECT_EQ(narrow(types[i].caption), expected[i].first);
        std::vector<std::string> extensions;
        for (const std::u16string& e : types[i].extensions)
            extensions.push_back(narrow(e));
        EXPECT_EQ(extensions, expected[i].second) << i;
    }
}

TEST(FileSizeText, SmallAndPastFourGibibytes)
{
    const std::pair<uint64_t, const char*> cases[] = {
        { 0, "" },
        { 512, "512B" },
        { 1023, "1023B" },
        { 1024, "1K" },
        { 1048575, "1023K" },
        { 1572864, "1,5M" },
        { 2147483648ull, "2048,0M" },
        { 5ull * 1073741824 + 1572864, "5121,5M" },
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(narrow(file_size_text(bytes)), text) << bytes;
}

TEST_F(PickersTest, FilePickerFiltersGoesUpAndFollowsTheFolderCombo)
{
    Scripted<FormSelectFiles> form(nullptr, *skin);
    // Opens on the device root with the first type: the four sound types only.
    EXPECT_EQ(narrow(form.folders().text_part().text()), "\\");
    EXPECT_EQ(narrow(form.types().text_part().text()), "Sound Files(*.mp3,*.wav,*.ogg,*.wma)");
    EXPECT_EQ(listed(form.files()), (std::vector<std::string> { "r1.wav", "r2.mp3", "r3.ogg", "r4.wma" }));

    // At the root "btnUp" changes nothing.
    form.on_click(child(form, u"btnUp"), ClickEvent {});
    EXPECT_EQ(narrow(form.folders().text_part().text()), "\\");
    EXPECT_EQ(listed(form.files()).size(), 4u);

    // The combo's tree passing a folder relists it (the combo shows it, then tells its form).
    form.folders().text_part().set_text(u"\\pick\\inner");
    form.on_selection_changed(&form.folders());
    EXPECT_EQ(narrow(form.files().folder()), "\\pick\\inner");
    EXPECT_EQ(listed(form.files()), (std::vector<std::string> { "g.mp3" }));
    form.folders().text_part().set_text(u"\\pick");
    form.on_selection_changed(&form.folders());
    EXPECT_EQ(
        listed(form.files()), (std::vector<std::string> { "a.wav", "b.mp3", "c.MP3", "d.ogg", "e.wma" }));

    // Only mp3 once the type drop-down closes; closing it again unchanged applies the same filter.
    form.types().select(1);
    EXPECT_EQ(narrow(form.types().text_part().text()), "Mp3 files (*.mp3)");
    for (int time = 0; time < 2; ++time) {
        form.on_dropdown_closed(&form.types());
        EXPECT_EQ(listed(form.files()), (std::vector<std::string> { "b.mp3", "c.MP3" })) << time;
    }
    // Another control's drop-down leaves the filter alone.
    form.types().select(2);
    form.on_dropdown_closed(&form.folders());
    EXPECT_EQ(listed(form.files()), (std::vector<std::string> { "b.mp3", "c.MP3" }));
    form.types().select(1);

    // One level below the root, "btnUp" shows and lists the root with the filter in force.
    form.on_click(child(form, u"btnUp"), ClickEvent {});
    EXPECT_EQ(narrow(form.folders().text_part().text()), "\\");
    EXPECT_EQ(listed(form.files()), (std::vector<std::string> { "r2.mp3" }));

    // Confirmed with the selection of the list.
    form.folders().text_part().set_text(u"\\pick");
    form.on_selection_changed(&form.folders());
    form.files().select_path(u"\\pick\\c.MP3");
    form.stage = [](Scripted<FormSelectFiles>& f) { post_tap(f, u"btnOk"); };
    ASSERT_TRUE(show_picker(form));
    const std::vector<std::u16string> chosen = form.selected_files();
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(narrow(chosen[0]), "\\pick\\c.MP3");
}

TEST_F(PickersTest, FilePickerCancelAndCloseAnswerFalse)
{
    for (const bool cancel : { true, false }) {
        Scripted<FormSelectFiles> form(nullptr, *skin);
        form.stage = [cancel](Scripted<FormSelectFiles>& f) {
            if (cancel)
                post_tap(f, u"btnCancel");
            else
                PostMessageW(f.hwnd(), WM_CLOSE, 0, 0);
        };
        EXPECT_FALSE(show_picker(form)) << cancel;
    }
}

TEST_F(PickersTest, FolderPickerAnswersTheCurrentRowAndIgnoresOkWithoutOne)
{
    {
        // No current row: "btnOk" leaves the picker open, the window's close then answers false.
        Scripted<FormSelectFolder> form(nullptr, *skin);
        EXPECT_EQ(form.tree().current_row(), -1);
        EXPECT_EQ(narrow(form.selected_folder()), "");
        form.stage = [](Scripted<FormSelectFolder>& f) {
            post_tap(f, u"btnOk");
            PostMessageW(f.hwnd(), WM_CLOSE, 0, 0);
        };
        EXPECT_FALSE(show_picker(form));
    }
    {
        // A folder chosen in the tree: shown in "frmName", answered on OK.
        Scripted<FormSelectFolder> form(nullptr, *skin);
        FolderNode* node = form.tree().find_node(u"\\pick\\inner");
        ASSERT_NE(node, nullptr);
        form.tree().set_current(node->row_index());
        EXPECT_EQ(narrow(form.selected_folder()), "\\pick\\inner");
        EXPECT_EQ(narrow(form.name_label().text()), "\\pick\\inner");
        form.stage = [](Scripted<FormSelectFolder>& f) { post_tap(f, u"btnOk"); };
        EXPECT_TRUE(show_picker(form));
        EXPECT_EQ(narrow(form.selected_folder()), "\\pick\\inner");
    }
    {
        // Cancel answers false even with a current row.
        Scripted<FormSelectFolder> form(nullptr, *skin);
        form.tree().set_current(0);
        form.stage = [](Scripted<FormSelectFolder>& f) { post_tap(f, u"btnCancel"); };
        EXPECT_FALSE(show_picker(form));
    }
}

// One value of ffprobe's flat output ("key=value").
std::string probe_value(const std::string& out, const std::string& key)
{
    const size_t at = out.find("\n" + key + "=");
    if (at == std::string::npos)
        return "<missing " + key + ">";
    const size_t from = at + key.size() + 2;
    std::string value = out.substr(from, out.find('\n', from) - from);
    if (value.size() >= 2 && value.front() == '"')
        value = value.substr(1, value.size() - 2);
    return value;
}

std::string hms(double seconds)
{
    const int whole = int(std::floor(seconds));
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", whole / 3600 % 100, whole / 60 % 60, whole % 60);
    return text;
}

TEST_F(PickersTest, PropertiesAgreeWithFfprobe)
{
    fs::create_directories(host("props"));
    const std::string d = host("props/");
    const auto [made, status] = run("sox -n -r 22050 -c 2 -b 16 '" + d + "tone.wav' synth 2.5 sine 440 2>&1"
        + " && sox -n -r 44100 -c 2 -b 16 '" + d + "long.wav' synth 3.2 sine 330 2>&1"
        + " && lame --quiet -b 128 '" + d + "long.wav' '" + d + "tone.mp3' 2>&1" + " && oggenc --quiet -o '"
        + d + "tone.ogg' '" + d + "long.wav' 2>&1" + " && cp '" + d + "tone.wav' '" + d
        + "huge.wav' && truncate -s 5370281984 '" + d + "huge.wav'");
    ASSERT_EQ(status, 0) << made;

    struct Case {
        const char* file;
        const char* format;
        bool compare_bits; // the stored bit depth; decoded formats give what playback receives
        bool compare_bit_rate; // ffprobe reports Vorbis's nominal rate only
    };
    const Case cases[] = {
        { "tone.wav", "PCM", true, true },
        { "tone.mp3", "mp3", false, true },
        { "tone.ogg", "Vorbis", false, false },
        { "huge.wav", "PCM", true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // ffprobe would read the sparse tail of the huge file: it is probed as the small one it grew from.
        const std::string probed_file = std::string(c.file) == "huge.wav" ? "tone.wav" : c.file;
        const auto [out, probed]
            = run("ffprobe -v error -select_streams a:0 -show_entries "
                  "stream=channels,sample_rate,bit_rate,bits_per_sample:format=duration,size "
                  "-of flat=s=_ '"
                + d + probed_file + "' 2>&1");
        ASSERT_EQ(probed, 0) << out;
        const std::string flat = "\n" + out;
        FormFileProperties form(nullptr, *skin, u"Properties", u"\\props\\" + widen(c.file));
        EXPECT_EQ(narrow(form.file_name().text()), c.file);
        EXPECT_EQ(narrow(form.format().text()), c.format);
        EXPECT_EQ(narrow(form.channels().text()), probe_value(flat, "streams_stream_0_channels"));
        EXPECT_EQ(narrow(form.sample_rate().text()), probe_value(flat, "streams_stream_0_sample_rate"));
        if (c.compare_bits)
            EXPECT_EQ(narrow(form.bits().text()), probe_value(flat, "streams_stream_0_bits_per_sample"));
        else
            EXPECT_EQ(narrow(form.bits().text()), "16");
        // An MP3's rate is measured over its frames, the tag frame among them: within 2 %.
        if (c.compare_bit_rate)
            EXPECT_NEAR(std::stod(narrow(form.bit_rate().text())),
                std::stod(probe_value(flat, "streams_stream_0_bit_rate")),
                std::string(c.format) == "mp3"
                    ? 0.02 * std::stod(probe_value(flat, "streams_stream_0_bit_rate"))
                    : 0);
        else
            EXPECT_FALSE(form.bit_rate().text().empty());
        // The whole size, also one past 4 GiB.
        const uint64_t size = std::string(c.file) == "huge.wav"
            ? uint64_t(fs::file_size(d + c.file))
            : std::stoull(probe_value(flat, "format_size"));
        EXPECT_EQ(narrow(form.file_size().text()), narrow(file_size_text(size)));
        if (std::string(c.file) == "huge.wav")
            EXPECT_EQ(narrow(form.file_size().text()), "5121,5M");
        // Whole seconds; the huge file's header still speaks of its 2.5 s.
        EXPECT_EQ(narrow(form.duration().text()), hms(std::stod(probe_value(flat, "format_duration"))));
    }
    std::error_code ignored;
    fs::remove(d + "huge.wav", ignored);
}

TEST_F(PickersTest, PropertiesOfAFileNoReaderOpensShowTheNameOnly)
{
    fs::create_directories(host("props"));
    std::ofstream(host("props/noise.wav")) << "this is not a sound file at all";
    FormFileProperties form(nullptr, *skin, u"Properties", u"\\props\\noise.wav");
    EXPECT_EQ(narrow(form.file_name().text()), "noise.wav");
    for (ControlText* label : { &form.format(), &form.duration(), &form.channels(), &form.sample_rate(),
             &form.bit_rate(), &form.bits(), &form.file_size() })
        EXPECT_EQ(narrow(label->text()), "") << narrow(label->name());
    // "btnOk" closes it.
    form.show(true);
    post_tap(form, u"btnOk");
    form.do_modal();
}

} // namespace
