// Splicing a recorded piece into the file it was recorded for.
#pragma once

#include <cstdint>
#include <string>

#include "audio/bookmark.h"

// Writes target[0, position) + piece + target[position, end) into a new file beside the target,
// copying the stored data of both (the piece is in the target's format), and puts it in place of
// the target. position is in the target reader's units and is held within the target. The
// target's bookmarks after position move by the piece's length, the piece's own marks come in
// at position, and "Bookmark" marks both joins; the piece and its bookmark file are removed.
// False when a file cannot be opened, the copy is not complete or the target cannot be replaced:
// then the target, its bookmarks and the piece stay as they were.
bool splice_recording(const std::u16string& target, const std::u16string& piece, int32_t position,
    const BookmarkList& piece_marks);
