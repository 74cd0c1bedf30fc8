// The remote commands 0 to 8 of the main window and the helpers they share.
#include "app/remote_commands.h"

#include "app/file_operation_ui.h"
#include "app/main_form.h"
#include "audio/media_file.h"
#include "document/document.h"
#include "foundation/log.h"
#include "foundation/path.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

// The longest path, number and flag, in UTF-16 units, that next_field copies out of a request.
constexpr size_t g_path_length = 200;
constexpr size_t g_number_length = 20;
constexpr size_t g_flag_length = 1;

const DocumentChange g_empty_change {};

// The fields of each command's request, in order.
enum class Field { path, number, flag };
// The vectors are static because a reference to them is returned. Commands 0, 2 and 3 take the
// default; command 7 carries no text and is handled before this is asked.
const std::vector<Field>& fields_of(int command_id)
{
    static const std::vector<Field> path_flag { Field::path, Field::flag };
    static const std::vector<Field> path_number_flag { Field::path, Field::number, Field::flag };
    static const std::vector<Field> flag { Field::flag };
    static const std::vector<Field> number_flag { Field::number, Field::flag };
    switch (command_id) {
    case 1:
    case 4:
        return path_number_flag;
    case 5:
    case 6:
        return flag;
    case 8:
        return number_flag;
    default:
        return path_flag;
    }
}

// A request, or false when none could be popped. While a file operation runs the window is not
// shown and the busy flag is set: the command answers false and changes nothing.
bool take_request(MainForm& form, int command_id, RemoteRequest& request, bool& busy)
{
    // The argument is popped before the busy test, so a refused command has consumed its request
    // too. False here means that the handler returns without pushing a reply.
    if (!pop_remote_request(get_ipc_channel(), command_id, request))
        return false;
    busy = FileOperationUi::is_operation_running();
    if (!busy && request.show)
        form.show_window(true);
    return true;
}

// The end common to the text commands: notify the views (unless nothing ran), push the result.
bool finish(bool result, bool busy = false)
{
    // The views are told after a failed command as well; only a refusal during a file operation
    // stays silent.
    if (!busy)
        Document::instance()->notify(g_empty_change);
    // The command's own result travels in the reply. What is returned is whether that reply could
    // be pushed, so a failed command with a delivered reply still counts as handled.
    IpcBoolArgument reply(result);
    return push_ipc_argument(get_ipc_channel(), &reply);
}

// The Document plays or records the file: it lets it go before the file is written anew.
void release_file(const std::u16string& path)
{
    // Both paths are expanded before they are compared, so one written with a macro such as
    // %my_documents% matches its full form.
    Document& document = *Document::instance();
    if ((document.is_playing() || document.is_recording())
        && path_equal(expand_path(document.current_path()), expand_path(path)))
        document.stop(nullptr);
}

} // namespace

bool pop_remote_request(IpcChannel& channel, int command_id, RemoteRequest& request)
{
    // Fields that the command does not have must read as an empty path, 0 and false, whatever the
    // caller's object held before.
    request = RemoteRequest();
    // Command 7 sends a single bool argument instead of a comma-separated text.
    if (command_id == 7) {
        IpcBoolArgument show;
        if (!pop_ipc_argument(channel, &show))
            return false;
        request.show = show.value();
        return true;
    }
    IpcStringArgument argument;
    if (!pop_ipc_argument(channel, &argument))
        return false;
    const std::u16string text = argument.text();
    size_t index = 0;
    // For command 1, "a.wav,3,y" gives the path "a.wav" and index 6, then the number 3 and index
    // 8, then the flag. A text that ends early leaves the remaining fields empty, which reads as
    // number 0 and show false.
    for (Field field : fields_of(command_id)) {
        switch (field) {
        case Field::path:
            request.path = next_field(text, index, g_path_length);
            break;
        case Field::number:
            request.number = field_number(next_field(text, index, g_number_length));
            break;
        case Field::flag:
            request.show = next_field(text, index, g_flag_length) == u"y";
            break;
        }
    }
    return true;
}

size_t split_field(const std::u16string& request, size_t start, std::u16string& field)
{
    // The size on entry is the capacity, so the caller must size the string first; an empty string
    // copies nothing.
    const size_t maximum = field.size();
    size_t copied = 0;
    size_t index = start;
    while (index < request.size() && copied < maximum && request[index] != u',')
        field[copied++] = request[index++];
    field.resize(copied);
    // The comma is tested again after the loop because a field that exactly fills its maximum
    // stops in front of it. Without this the next field would begin at that comma and come out
    // empty.
    if (index < request.size() && request[index] == u',')
        return index + 1;
    return index;
}

std::u16string next_field(const std::u16string& request, size_t& index, size_t maximum)
{
    std::u16string field(maximum, u'\0');
    // An index past the end is pulled back to the end, which yields an empty field.
    index = split_field(request, std::min(index, request.size()), field);
    return field;
}

// Skips blanks, takes one optional sign and reads digits up to the first other character: " -12x"
// gives -12, while "x" or a lone "-" gives 0.
int32_t field_number(const std::u16string& field)
{
    size_t i = 0;
    while (i < field.size() && (field[i] == u' ' || field[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < field.size() && (field[i] == u'+' || field[i] == u'-'))
        negative = field[i++] == u'-';
    int64_t value = 0;
    for (; i < field.size() && field[i] >= u'0' && field[i] <= u'9'; ++i) {
        value = value * 10 + (field[i] - u'0');
        // The value is held at 2147483648, one above the largest int32_t. That keeps the next
        // multiplication by ten within 64 bits and still lets "-2147483648" come out exactly; the
        // clamp below brings the positive case down to 2147483647.
        if (value > int64_t(std::numeric_limits<int32_t>::max()) + 1)
            value = int64_t(std::numeric_limits<int32_t>::max()) + 1;
    }
    if (negative)
        value = -value;
    return int32_t(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

bool remote_record_format(int32_t number, std::u16string& format_id, int32_t& bit_rate)
{
    // A refused number leaves both output arguments untouched.
    if (number < 0 || number > 8)
        return false;
    // Numbers 0 and 1 give mp3 at 16000, 2 and 3 give mp3 at 32000, and 4 to 8 give PCM with a bit
    // rate of 0. Channels, bits and sample rate do not come from the number: on_remote_record
    // takes them from the settings.
    format_id = number <= 3 ? u"mp3" : u"PCM";
    bit_rate = number <= 1 ? 16000 : number <= 3 ? 32000 : 0;
    return true;
}

PlayerStatus fill_player_status(Document& document)
{
    // Zeroed as a whole, so a path shorter than the field is terminated and the members that the
    // idle branch does not set read as 0.
    PlayerStatus status {};
    const bool playing = document.is_playing();
    const bool recording = document.is_recording();
    if (playing || recording) {
        const bool paused = document.is_paused();
        // The states are 1 idle, 2 playing, 3 recording, 4 playback paused and 5 recording paused.
        // Playing is asked first and wins if both were reported.
        status.state = playing ? (paused ? 4 : 2) : (paused ? 5 : 3);
        const std::u16string path = document.current_path();
        // A path of 260 units or more fills the field without a terminator.
        std::copy_n(path.begin(), std::min<size_t>(path.size(), 260), status.path);
        status.data_size = document.size_bytes();
        status.data_position = document.position_bytes();
        const std::u16string format = document.format_id();
        // Kind 1 covers PCM, ADPCM and GSM, 0 is mp3, and 2 is any other format; the idle branch
        // uses 2 as well.
        status.format_kind = format == u"PCM" || format == u"ADPCM" || format == u"GSM" ? 1
            : format == u"mp3"                                                          ? 0
                                                                                        : 2;
        status.sample_rate = document.sample_rate();
        status.bits = document.bits_per_sample();
        status.bit_rate = document.bitrate_kbps();
        status.stereo = document.is_stereo() ? 1 : 0;
    } else {
        status.state = 1;
        status.data_size = -1;
        status.data_position = -1;
        status.format_kind = 2;
        status.stereo = 2;
    }
    const double ms = document.position() * 1000.0;
    // Seconds become milliseconds, 1.5 giving 1500. Converting a NaN or an out-of-range double to
    // int32_t is undefined in C++, hence the test for finite values and the clamp before the cast.
    status.position_ms = std::isfinite(ms) ? int32_t(std::clamp(ms, -2147483648.0, 2147483647.0)) : 0;
    return status;
}

void register_remote_commands(MainForm& form)
{
    // Registered once for the life of the process: the handlers outlive no form, since no
    // message is dispatched after the main form has gone.
    static std::vector<std::unique_ptr<CommandDelegate>> delegates;
    // The position in this array is the command id, so the order must stay: the status handler is
    // number 7 and the step handler number 8.
    const CommandDelegate::Function handlers[] = { &MainForm::on_remote_play, &MainForm::on_remote_record,
        &MainForm::on_remote_record_start, &MainForm::on_remote_record_append,
        &MainForm::on_remote_record_insert, &MainForm::on_remote_pause, &MainForm::on_remote_stop,
        &MainForm::on_remote_get_status, &MainForm::on_remote_step };
    delegates.clear();
    for (int id = 0; id < 9; ++id) {
        // The vector owns the delegates and the registration receives a plain pointer, so an entry
        // must live as long as its id can be dispatched.
        delegates.push_back(std::make_unique<CommandDelegate>(form, handlers[id]));
        register_ipc_handler(id, delegates.back().get());
    }
}

bool MainForm::on_remote_play(MainForm& form)
{
    RemoteRequest request;
    bool busy = false;
    if (!take_request(form, 0, request, busy))
        return false;
    if (busy)
        return finish(false, true);
    // Without a path the explorer's present selection is played.
    return finish(
        request.path.empty() ? form.m_explorer.play_selection(false, 0) : form.play_path(request.path));
}

bool MainForm::on_remote_record(MainForm& form)
{
    RemoteRequest request;
    bool busy = false;
    if (!take_request(form, 1, request, busy))
        return false;
    if (busy)
        return finish(false, true);
    Document& document = *Document::instance();
    bool result = false;
    // With an empty path the format number is not looked at, and record_new is given only the
    // documents folder.
    if (request.path.empty()) {
        result = document.record_new(expand_path(u"%my_documents%"));
    } else {
        std::u16string format_id;
        int32_t bit_rate = 0;
        if (remote_record_format(request.number, format_id, bit_rate)) {
            // This must come before create_sink, which is called for the same path while the
            // arguments of record_to are being evaluated. It stands inside the format check, so an
            // invalid number does not stop what is running.
            release_file(request.path);
            const Settings& settings = document.settings();
            result = document.record_to(create_sink(request.path, format_id, settings.channels, settings.bits,
                                            settings.samples, bit_rate, false),
                request.path);
        }
    }
    // The Document is asked for the path because record_new is given only a folder, so the request
    // does not name the file.
    form.m_explorer.select_path(document.recording_path());
    return finish(result);
}

bool MainForm::on_remote_record_start(MainForm& form)
{
    RemoteRequest request;
    bool busy = false;
    if (!take_request(form, 2, request, busy))
        return false;
    if (busy)
        return finish(false, true);
    // The result is kept while the explorer moves to the file. The selection is therefore made
    // after a failed start too, and before finish notifies the views.
    const bool result = Document::instance()->record_file(request.path);
    form.m_explorer.select_path(request.path);
    return finish(result);
}

bool MainForm::on_remote_record_append(MainForm& form)
{
    RemoteRequest request;
    bool busy = false;
    if (!take_request(form, 3, request, busy))
        return false;
    if (busy)
        return finish(false, true);
    const bool result = Document::instance()->record_append(request.path);
    form.m_explorer.select_path(request.path);
    return finish(result);
}

bool MainForm::on_remote_record_insert(MainForm& form)
{
    RemoteRequest request;
    bool busy = false;
    if (!take_request(form, 4, request, busy))
        return false;
    if (busy)
        return finish(false, true);
    // The number field is the insert position and is passed on unchanged; a request without it
    // inserts at 0.
    const bool result = Document::instance()->record_insert(request.path, request.number);
    form.m_explorer.select_path(request.path);
    return finish(result);
}

bool MainForm::on_remote_pause(MainForm& form)
{
    RemoteRequest request;
    bool busy = false;
    if (!take_request(form, 5, request, busy))
        return false;
    if (busy)
        return finish(false, true);
    Document& document = *Document::instance();
    // One command serves both directions: it resumes what is paused and otherwise pauses.
    return finish(document.is_paused() ? document.resume() : document.pause());
}

bool MainForm::on_remote_stop(MainForm& form)
{
    RemoteRequest request;
    bool busy = false;
    if (!take_request(form, 6, request, busy))
        return false;
    if (busy)
        return finish(false, true);
    return finish(Document::instance()->stop(nullptr));
}

bool MainForm::on_remote_step(MainForm& form)
{
    RemoteRequest request;
    bool busy = false;
    if (!take_request(form, 8, request, busy))
        return false;
    if (busy)
        return finish(false, true);
    // The step is signed: "-5,y" shows the window and passes -5 to the Document.
    return finish(Document::instance()->step(request.number));
}

bool MainForm::on_remote_get_status(MainForm& form)
{
    RemoteRequest request;
    // The status command bypasses take_request and finish, so it is answered during a file
    // operation as well and does not notify the views.
    if (!pop_remote_request(get_ipc_channel(), 7, request))
        return false;
    if (request.show)
        form.show_window(true);
    IpcRecordArgument record(fill_player_status(*Document::instance()));
    // The record is pushed before the closing bool; if that push fails, no bool follows.
    if (!push_ipc_argument(get_ipc_channel(), &record))
        return false;
    IpcBoolArgument done(true);
    return push_ipc_argument(get_ipc_channel(), &done);
}
