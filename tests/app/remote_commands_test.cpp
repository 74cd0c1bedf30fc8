// The remote commands as another process sends them: a request pushed on the channel, the
// handler run, its reply popped; the fields of a request and the status record.
#include "app/remote_commands.h"
#include "main_form_fixture.h"

#include "foundation/ipc_channel.h"

using namespace app_test;

namespace {

// Checks the remote commands in three stages: the field parsers on plain strings, whole requests
// popped from the channel, and the form's handlers run end to end. The channel works as a stack:
// the test pushes a request, the code under test pops it, and a handler that accepts it pushes its
// answer for the test to pop. That channel is shared state, so each exchange begins by clearing
// it, and the test that runs without the form creates and deletes its own.
TEST(SplitField, CopiesUpToACommaTheEndOrTheMaximum)
{
    // The returned index is where the next split must start: past the comma if one ended the field
    // ("a.wav,y" gives 6), otherwise where copying stopped, which at the end is the length of the
    // text.
    struct Case {
        const char16_t* request;
        size_t start;
        size_t maximum;
        const char16_t* field;
        size_t next;
    } cases[] = {
        { u"a.wav,y", 0, 200, u"a.wav", 6 },
        { u"a.wav,y", 6, 1, u"y", 7 },
        { u",y", 0, 200, u"", 1 },
        { u"abcdef,y", 0, 3, u"abc", 3 }, // cut: the rest of the field is the next field's
        { u"abc,y", 0, 3, u"abc", 4 }, // the comma right after a full field still ends it
        { u"abc", 3, 1, u"", 3 },
        { u"", 0, 1, u"", 0 },
        { u"12,n", 0, 0, u"", 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(controls_test::narrow(c.request) + " from " + std::to_string(c.start));
        // The length on entry is the maximum to copy, and split_field shrinks the string to what
        // it found. The '?' filler would show in the comparison if any of it were left over.
        std::u16string field(c.maximum, u'?');
        EXPECT_EQ(split_field(c.request, c.start, field), c.next);
        EXPECT_EQ(field, c.field);
    }
}

TEST(RemoteFields, NumbersAndRecordingFormats)
{
    // Parsing takes a sign and the leading digits and stops at the first other character, so "7z"
    // is 7 and text without digits is 0. Values out of range stick at the int32_t limits; the
    // lowest is written as a subtraction because 2147483648 does not fit an int.
    struct Number {
        const char16_t* text;
        int32_t value;
    } numbers[] = { { u"12", 12 }, { u"-1", -1 }, { u"+1", 1 }, { u"", 0 }, { u"x", 0 }, { u"7z", 7 },
        { u"99999999999999999999", 2147483647 }, { u"-99999999999999999999", -2147483647 - 1 } };
    for (const Number& n : numbers)
        EXPECT_EQ(field_number(n.text), n.value) << controls_test::narrow(n.text);

    // Numbers 0 to 8 bound the known formats, and the neighbours -1 and 9 are refused. PCM comes
    // with a bit rate of 0.
    struct Format {
        int32_t number;
        bool known;
        const char16_t* id;
        int32_t bit_rate;
    } formats[] = { { 0, true, u"mp3", 16000 }, { 1, true, u"mp3", 16000 }, { 2, true, u"mp3", 32000 },
        { 3, true, u"mp3", 32000 }, { 4, true, u"PCM", 0 }, { 8, true, u"PCM", 0 }, { 9, false, u"", 0 },
        { -1, false, u"", 0 } };
    for (const Format& f : formats) {
        // Both outputs start afresh for each number, so a result from the case before cannot pass
        // for the answer to a refused one.
        std::u16string id;
        int32_t rate = 0;
        EXPECT_EQ(remote_record_format(f.number, id, rate), f.known) << f.number;
        EXPECT_EQ(id, f.id) << f.number;
        EXPECT_EQ(rate, f.bit_rate) << f.number;
    }
}

TEST(RemoteRequests, EachCommandSplitsItsOwnFields)
{
    // Longer than the 200 characters a path may have. The cut leaves 50 of the p's in front of the
    // comma, so the flag is read from them and never reaches the y.
    const std::u16string long_path(250, u'p');
    // The command number decides how the text is split: 0 and 2 take a path and a flag, 1 and 4
    // put a number between them, 5 and 6 take the flag alone, and 8 a number and a flag. Fields a
    // command lacks stay empty or 0.
    struct Case {
        int command;
        std::u16string text;
        std::u16string path;
        int32_t number;
        bool show;
    } cases[] = {
        { 0, u"\\a.wav,y", u"\\a.wav", 0, true },
        { 0, u"\\a.wav", u"\\a.wav", 0, false }, // no comma: the flag is empty
        { 1, u"\\b.mp3,2,n", u"\\b.mp3", 2, false }, { 1, u",,y", u"", 0, true },
        { 4, u"\\c.wav,abc,y", u"\\c.wav", 0, true }, // not a number: 0
        { 5, u"y", u"", 0, true }, { 6, u"Y", u"", 0, false }, { 8, u"-1,n", u"", -1, false },
        { 2, long_path + u",y", long_path.substr(0, 200), 0, false }, // the rest of the path is the flag's
    };
    create_shared_memory_channel(ipc_data_size, u"remote-requests-test");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.command) + " " + controls_test::narrow(c.text));
        get_ipc_channel().clear();
        IpcStringArgument argument(c.text);
        ASSERT_TRUE(push_ipc_argument(get_ipc_channel(), &argument));
        RemoteRequest request;
        ASSERT_TRUE(pop_remote_request(get_ipc_channel(), c.command, request));
        EXPECT_EQ(request.path, c.path);
        EXPECT_EQ(request.number, c.number);
        EXPECT_EQ(request.show, c.show);
    }
    // Command 7 is the exception: its argument is a bool, not text to split.
    get_ipc_channel().clear();
    IpcBoolArgument show(true);
    ASSERT_TRUE(push_ipc_argument(get_ipc_channel(), &show));
    RemoteRequest status;
    ASSERT_TRUE(pop_remote_request(get_ipc_channel(), 7, status));
    EXPECT_TRUE(status.show);
    // The pop before took the only argument, so this one finds nothing and must fail instead of
    // returning an empty request.
    EXPECT_FALSE(pop_remote_request(get_ipc_channel(), 0, status)) << "an empty stack";
    delete_ipc_channel();
}

// Plays the sending process against the fixture's form, calling the handlers directly in place of
// a message from outside.
class RemoteCommandsTest : public MainFormTest {
protected:
    // Pushes the request, runs the handler and pops its bool reply; false when the handler failed.
    bool send(bool (*handler)(MainForm&), const std::u16string& request, bool& reply)
    {
        IpcChannel& channel = get_ipc_channel();
        channel.clear();
        IpcStringArgument argument(request);
        EXPECT_TRUE(push_ipc_argument(channel, &argument));
        // A handler that fails has pushed no answer, so there is nothing to pop and reply keeps
        // its old value.
        if (!handler(*form))
            return false;
        IpcBoolArgument answer;
        EXPECT_TRUE(pop_ipc_argument(channel, &answer));
        reply = answer.value();
        return true;
    }
    // Keeps two kinds of failure apart: a handler that returns false fails the test here, while a
    // false reply is an ordinary answer for the caller to check.
    bool reply_of(bool (*handler)(MainForm&), const std::u16string& request)
    {
        bool reply = false;
        EXPECT_TRUE(send(handler, request, reply)) << controls_test::narrow(request);
        return reply;
    }
    PlayerStatus status(bool show = false)
    {
        IpcChannel& channel = get_ipc_channel();
        channel.clear();
        IpcBoolArgument flag(show);
        EXPECT_TRUE(push_ipc_argument(channel, &flag));
        EXPECT_TRUE(MainForm::on_remote_get_status(*form));
        // Last in, first out: the bool lies on top of the record, so it has to be popped first.
        IpcBoolArgument done;
        EXPECT_TRUE(pop_ipc_argument(channel, &done));
        EXPECT_TRUE(done.value());
        IpcRecordArgument record;
        EXPECT_TRUE(pop_ipc_argument(channel, &record));
        return record.status();
    }
};

// State 1 is idle; the later tests show 2 for playing, 3 for recording and 4 for paused. Unknown
// sizes are -1, not 0, and the format and stereo fields hold 2 where a playing tone gives 1.
TEST_F(RemoteCommandsTest, StatusWhileIdle)
{
    const PlayerStatus idle = status();
    EXPECT_EQ(idle.state, 1);
    EXPECT_EQ(idle.path_text(), u"");
    EXPECT_EQ(idle.data_size, -1);
    EXPECT_EQ(idle.data_position, -1);
    EXPECT_EQ(idle.format_kind, 2);
    EXPECT_EQ(idle.stereo, 2);
    EXPECT_EQ(idle.sample_rate, 0);
    // The first request carried a false flag, so asking for the status does not show the window by
    // itself.
    EXPECT_FALSE(form->is_window_visible());
    status(true);
    EXPECT_TRUE(form->is_window_visible()) << "a status request with its flag set shows the window";
}

TEST_F(RemoteCommandsTest, AnEmptyStackIsRefusedWithoutAReply)
{
    bool (*handlers[])(MainForm&) = { &MainForm::on_remote_play, &MainForm::on_remote_record,
        &MainForm::on_remote_record_start, &MainForm::on_remote_record_append,
        &MainForm::on_remote_record_insert, &MainForm::on_remote_pause, &MainForm::on_remote_stop,
        &MainForm::on_remote_get_status, &MainForm::on_remote_step };
    for (auto handler : handlers) {
        get_ipc_channel().clear();
        EXPECT_FALSE(handler(*form));
        // Starts at a value other than the expected one, so the 0 has to come from the channel.
        uint32_t used = 1;
        ASSERT_TRUE(get_ipc_channel().used_length(used));
        EXPECT_EQ(used, 0u) << "nothing was pushed";
    }
}

TEST_F(RemoteCommandsTest, PlayAPathThenPauseAndResume)
{
    const std::u16string path = u"\\My Documents\\tone.wav";
    ASSERT_TRUE(make_tone(path, 30.0, 2));
    // The handler itself succeeds here; the missing file is reported only through the false reply.
    EXPECT_FALSE(reply_of(&MainForm::on_remote_play, u"\\My Documents\\missing.wav,n"));
    EXPECT_FALSE(document->is_playing()) << "a missing file plays nothing";

    EXPECT_TRUE(reply_of(&MainForm::on_remote_play, path + u",n"));
    EXPECT_FALSE(form->is_window_visible()) << "the flag n leaves the window hidden";
    PlayerStatus playing = status();
    EXPECT_EQ(playing.state, 2);
    EXPECT_EQ(playing.path_text(), path);
    EXPECT_EQ(playing.format_kind, 1);
    EXPECT_EQ(playing.sample_rate, 22050);
    EXPECT_EQ(playing.bits, 16);
    EXPECT_EQ(playing.stereo, 1);
    EXPECT_GT(playing.data_size, 0);

    EXPECT_TRUE(reply_of(&MainForm::on_remote_pause, u"n"));
    EXPECT_EQ(status().state, 4);
    // The same command toggles: sent again while paused, it resumes, and the state goes from 4
    // back to 2.
    EXPECT_TRUE(reply_of(&MainForm::on_remote_pause, u"Y"));
    EXPECT_EQ(status().state, 2);
    EXPECT_FALSE(form->is_window_visible()) << "only a lower-case y shows the window";
    EXPECT_TRUE(reply_of(&MainForm::on_remote_stop, u"y"));
    EXPECT_TRUE(form->is_window_visible());
    EXPECT_EQ(status().state, 1);

    // An empty path plays what the explorer has selected.
    EXPECT_TRUE(reply_of(&MainForm::on_remote_play, u",n"));
    EXPECT_TRUE(document->is_playing());
}

TEST_F(RemoteCommandsTest, RecordWithAFormatNumber)
{
    const std::u16string path = u"\\My Documents\\remote.wav";
    EXPECT_FALSE(reply_of(&MainForm::on_remote_record, path + u",9,n"));
    EXPECT_FALSE(document->is_recording()) << "format 9 records nothing";

    EXPECT_TRUE(reply_of(&MainForm::on_remote_record, path + u",4,n"));
    EXPECT_TRUE(document->is_recording());
    EXPECT_EQ(document->recording_path(), path);
    EXPECT_EQ(status().state, 3);
    EXPECT_EQ(document->format_id(), u"PCM");
    // Lets some sound be recorded before the stop, so that soxi has a real file to examine.
    ASSERT_TRUE(wait_for_position(*document, 0.5));
    EXPECT_TRUE(reply_of(&MainForm::on_remote_stop, u"n"));
    EXPECT_FALSE(document->is_recording());
    std::string info;
    // Each option prints one line (type, channels, rate), and the three are compared as one
    // string. With 2>&1 an error from soxi lands in that string and shows in the failure.
    for (const char* option : { "-t", "-c", "-r" })
        info += run_command(std::string("soxi ") + option + " '" + host_of(path) + "' 2>&1");
    // The request carries neither channels nor rate. Here samples is a rate, as it is compared
    // with what soxi -r prints.
    const Settings& settings = document->settings();
    EXPECT_EQ(
        info, "wav\n" + std::to_string(settings.channels) + "\n" + std::to_string(settings.samples) + "\n")
        << "channels and rate come from the settings";
}

TEST_F(RemoteCommandsTest, RecordWithoutAPathNamesANewFileInMyDocuments)
{
    // Both the path and the number are empty; an empty number reads as 0, which is a known format,
    // so the recording still starts.
    EXPECT_TRUE(reply_of(&MainForm::on_remote_record, u",,n"));
    ASSERT_TRUE(document->is_recording());
    EXPECT_EQ(strip_trailing_slash(path_folder(document->recording_path())), u"\\My Documents");
    EXPECT_TRUE(reply_of(&MainForm::on_remote_stop, u"n"));
}

} // namespace
