// Splicing a recorded piece into the file it was recorded for.
#include "document/recording_splice.h"

#include <algorithm>
#include <memory>

#include "audio/media_file.h"
#include "document/recording_formats.h"
#include "document/recording_names.h"
#include "foundation/safe_save.h"
#include "foundation/file_info.h"
#include "foundation/log.h"
#include "foundation/path.h"

// Builds the spliced sound in a temporary file beside the target and swaps it in only once its
// length is proven. Data flows from two readers into one sink in three runs: the target up to
// position, the whole piece, then the rest of the target. The bookmarks are merged in memory
// meanwhile and reach the disk only after the swap. The piece is deleted last, so a failure before
// that still leaves it in place.
bool splice_recording(const std::u16string& target, const std::u16string& piece_path, int32_t position,
    const BookmarkList& piece_marks)
{
    std::u16string output = unique_file_name(path_parent(target), u"insert", u"tmp");
    if (output.empty())
        return false;
    std::unique_ptr<MediaFile> original(open_media_file(target, nullptr));
    std::unique_ptr<MediaFile> piece(open_media_file(piece_path, nullptr));
    std::unique_ptr<Sink> sink(create_sink_for(piece_path, output, false, nullptr));
    if (!original || !piece || !sink || !original->reader() || !piece->reader()
        || !original->reader()->is_open() || !piece->reader()->is_open()) {
        // Everything is closed before the temporary file is deleted, since Windows normally
        // refuses to delete an open file.
        piece.reset();
        original.reset();
        sink.reset();
        FileInfo(output).remove();
        return false;
    }
    FileReader* before = original->reader();
    FileReader* inserted = piece->reader();
    int32_t original_size = before->size();
    int32_t piece_size = inserted->size();
    position = std::clamp<int32_t>(position, 0, original_size);
    bool ok = original->accept(*sink);
    ok = ok && before->pump(position);
    ok = ok && piece->accept(*sink) && inserted->pump(piece_size);
    // The count written so far is where the target's tail starts. With a target of 1000, a piece
    // of 200 and position 300, the runs are 300, 200 and 700, piece_end is 500 and the total must
    // be 1200.
    int32_t piece_end = sink->status()->bytes_written();
    ok = ok && original->accept(*sink) && before->pump(before->size() - before->position());
    // Only a complete file replaces the target.
    ok = ok && sink->status()->is_ok()
        && static_cast<int64_t>(sink->status()->bytes_written())
            == static_cast<int64_t>(original_size) + piece_size;
    BookmarkList marks;
    if (ok) {
        marks.load(bookmark_file_name(target));
        // The shift comes before the two join marks are added; in the other order, the mark at
        // piece_end would itself be moved by the piece's length.
        marks.insert_list(position, piece_size, piece_marks);
        marks.add_bookmark(position, u"Bookmark");
        marks.add_bookmark(piece_end, u"Bookmark");
    }
    // The target and the output must be closed before replace_file renames them.
    original.reset();
    piece.reset();
    sink.reset();
    if (!ok || !replace_file(output, target)) {
        FileInfo(output).remove();
        get_log() << u"splice_recording failed for " << target << u"\n";
        return false;
    }
    marks.save(bookmark_file_name(target));
    FileInfo(piece_path).remove();
    // The piece's own bookmarks are now the target's.
    FileInfo(bookmark_file_name(piece_path)).remove();
    return true;
}
