// Saving files so that what was there survives a failed write.
#include "document/safe_save.h"

#include "foundation/file.h"
#include "foundation/file_info.h"
#include "foundation/path.h"
#include "foundation/text.h"

namespace {

// A name beside the path that nothing uses yet: path + suffix, then path + suffix + n.
std::u16string free_name_beside(const std::u16string& path, const std::u16string& suffix)
{
    std::u16string candidate = path + suffix;
    for (int32_t i = 1; FileInfo(candidate).exists() && i < 10000; ++i) {
        // Rebuilt from the start each round so that the digits do not pile up: ".new1" is followed
        // by ".new2", not ".new12".
        candidate = path + suffix;
        append_int(candidate, i);
    }
    return candidate;
}

// Reopens a file that is already written, because xml_save_file takes a path and leaves no handle
// here to flush.
bool flush_file(const std::u16string& path)
{
    File file(path, File::mode_read_write);
    if (!file.is_open())
        return false;
    file.flush();
    return file.close();
}

} // namespace

bool replace_file(const std::u16string& temporary, const std::u16string& target)
{
    std::u16string source = expand_path(temporary);
    std::u16string destination = expand_path(target);
    FileInfo existing(destination);
    // With no old target there is nothing to protect, so a single move is enough.
    if (!existing.exists())
        return FileInfo(source).move_to(destination);
    if (existing.is_directory())
        return false;
    // The old file is renamed within its own folder, for example "a.xml" to "a.xml.old", so its
    // contents survive until the new file has taken the name.
    std::u16string aside = free_name_beside(destination, u".old");
    if (!existing.move_to(aside))
        return false;
    if (!FileInfo(source).move_to(destination)) {
        FileInfo(aside).move_to(destination);
        return false;
    }
    // The result is ignored: the new file is already in place, and a leftover ".old" file does not
    // undo that.
    FileInfo(aside).remove();
    return true;
}

bool save_bytes_safely(const std::u16string& path, const std::string& bytes)
{
    std::u16string target = expand_path(path);
    std::u16string temporary = free_name_beside(target, u".new");
    bool ok;
    {
        // The inner block ends the File's life before the size check and the rename below.
        File file(temporary, File::mode_write);
        ok = file.is_open();
        // Empty input skips the write and yields a file of zero length, which still passes the
        // size check.
        if (ok && !bytes.empty())
            ok = file.write(bytes.data(), static_cast<uint32_t>(bytes.size())) == bytes.size();
        if (file.is_open()) {
            file.flush();
            // close stands first so that it runs even when the write has already failed.
            ok = file.close() && ok;
        }
    }
    if (ok)
        ok = FileInfo(temporary).size() == bytes.size() && replace_file(temporary, target);
    if (!ok)
        FileInfo(temporary).remove();
    return ok;
}

bool save_xml_safely(const XmlNode& document, const std::u16string& path)
{
    std::u16string target = expand_path(path);
    std::u16string temporary = free_name_beside(target, u".new");
    // Each step runs only if the one before succeeded, and the file is parsed again before it may
    // replace the target.
    bool ok
        = xml_save_file(document, temporary) && flush_file(temporary) && !xml_load_file(temporary).empty();
    if (ok)
        ok = replace_file(temporary, target);
    // Also reached when replace_file fails, so no ".new" file is left beside the target.
    if (!ok)
        FileInfo(temporary).remove();
    return ok;
}
