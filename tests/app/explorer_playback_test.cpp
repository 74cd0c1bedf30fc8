// The explorer while the Document plays files made by sox: the playing entry marked in the shown
// list, the record operations offered, and the play list followed through navigation.
#include "explorer_fixture.h"

#include "skin/key_codes.h"

#include <cstdlib>

using namespace explorer_test;

namespace {

// Plays for real: SetUp makes three 30-second tones, long enough that a started file is still
// playing when a test checks it. The tests act through the panel with keys, commands and taps,
// then read the result from the document and the file list. State changes are handed to the panel
// by calling on_document_changed directly. Playback is stopped before the base fixture is torn
// down.
class ExplorerPlaybackTest : public ExplorerTest {
protected:
    void SetUp() override
    {
        ExplorerTest::SetUp();
        for (const char* name : { "a.wav", "b.wav", "c.wav" }) {
            const std::string command
                = "sox -q -n -r 8000 -c 1 -b 16 '" + host(std::string("x/") + name) + "' synth 30 sine 440";
            ASSERT_EQ(std::system(command.c_str()), 0);
        }
        open();
    }
    void TearDown() override
    {
        // TearDown runs even when an assertion in SetUp failed before open(), so document may be
        // null here.
        if (document)
            document->stop();
        ExplorerTest::TearDown();
    }
    std::string marked(ControlListFiles& list)
    {
        const int32_t index = list.current_index();
        // A negative index means that no entry is marked; it gives an empty name and must not
        // reach the size_t cast.
        return index < 0 ? std::string() : narrow(list.entries()[size_t(index)].name);
    }
};

TEST_F(ExplorerPlaybackTest, ThePlayingFileIsMarkedAfterEachStateChange)
{
    select(panel->file_list(), { "b.wav" });
    ASSERT_TRUE(panel->on_key(KEY_ENTER));
    ASSERT_TRUE(document->is_playing());
    EXPECT_EQ(to_narrow(document->current_path()), "\\x\\b.wav");
    // A new listing loses the mark; the next state change brings it back.
    panel->execute_command(u"ShowFolder");
    panel->on_document_changed(DocumentChange { .state_changed = true });
    EXPECT_EQ(marked(panel->file_list()), "b.wav");
    document->stop();
    panel->on_document_changed(DocumentChange { .state_changed = true });
    EXPECT_EQ(marked(panel->file_list()), "");
}

TEST_F(ExplorerPlaybackTest, RecordOperationsWhilePlaying)
{
    select(panel->file_list(), { "a.wav" });
    panel->play_selection(false, 0);
    ASSERT_TRUE(document->is_playing());
    panel->execute_command(u"RecordOperation");
    // The selection moves to c.wav while a.wav plays on: Overwrite and Append are expected off
    // even for a file that is not the playing one.
    select(panel->file_list(), { "c.wav" });
    panel->refresh();
    EXPECT_FALSE(panel->menu_entry(u"Overwrite")->own_enabled());
    EXPECT_FALSE(panel->menu_entry(u"Append")->own_enabled());
    EXPECT_TRUE(panel->menu_entry(u"Insert")->own_enabled());
}

TEST_F(ExplorerPlaybackTest, RouteAndDoubleTapPlayTheEntry)
{
    select(panel->file_list(), { "c.wav" });
    panel->execute_command(u"Route");
    EXPECT_TRUE(document->is_playing());
    EXPECT_EQ(to_narrow(document->current_path()), "\\x\\c.wav");
    GridCellEvent tap;
    // Row 0 is a.wav, so the path changing from c.wav shows that the tap replaced the running
    // playback.
    tap.row = 0;
    tap.tap = 1;
    panel->on_cell_down(&panel->file_list(), tap);
    EXPECT_EQ(to_narrow(document->current_path()), "\\x\\a.wav");
}

} // namespace
