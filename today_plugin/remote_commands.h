// The client side of the remote commands: each sends one command to the running main program
// and answers true only when it answered and its reply says success.
#pragma once

#include "foundation/ipc_channel.h"

#include <cstdint>
#include <string>

// Command ids the main program answers.
enum RemoteCommand : int {
    REMOTE_PLAY = 0,
    REMOTE_RECORD = 1,
    REMOTE_RECORD_START = 2,
    REMOTE_RECORD_APPEND = 3,
    REMOTE_RECORD_INSERT = 4,
    REMOTE_PAUSE = 5,
    REMOTE_STOP = 6,
    REMOTE_GET_STATUS = 7,
    REMOTE_STEP = 8,
};

// The longest request text, without its terminator. A longer one is refused (false, nothing
// sent): cutting it would make the main program record into or play another path.
inline constexpr size_t remote_request_limit = 199;

// show asks the main program to show its window and bring it to the front. An empty path plays
// the main program's selection.
bool remote_play(const std::u16string& path, bool show);
// Records in the fixed format of that index.
bool remote_record(const std::u16string& path, int32_t format_index, bool show);
bool remote_record_start(const std::u16string& path, bool show);
bool remote_record_append(const std::u16string& path, bool show);
bool remote_record_insert(const std::u16string& path, int32_t position, bool show);
// Pauses or resumes what plays or records.
bool remote_pause(bool show);
bool remote_stop(bool show);
// Steps through the play order by step items.
bool remote_step(int32_t step, bool show);
// The main program's status into destination; on any failure destination is left untouched.
bool remote_get_status(PlayerStatus* destination, bool show);

// The reply readers of the commands, on the channel after the main program answered.
// The bool reply of every command but status: false when the pop fails.
bool read_bool_reply(IpcChannel& channel);
// The status reply: the bool, and only when it is true the record; true with the record in
// status only when both pops succeeded.
bool read_status_reply(IpcChannel& channel, PlayerStatus& status);
