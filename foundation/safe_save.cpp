// Saving files so that what was there survives a kill or a failed write.
#include "foundation/safe_save.h"

#include <algorithm>
#include <vector>

#include "foundation/file.h"
#include "foundation/file_info.h"
#include "foundation/path.h"
#include "foundation/text.h"
#include "win/files.h"

namespace {

// Replaces a file by completing a neighbour file first and then renaming it over the target. Both
// save functions expand the path, write under the temporary name, verify what reached the disk,
// call replace_file, and remove the temporary file if a step failed. recover_saved_file is the
// counterpart that runs before a load: when the target is missing it promotes the newest leftover
// that is_whole accepts, then clears the others. The suffix made by temporary_save_name must stay
// among those is_left_by_a_save recognises, or an interrupted save would not be found again.
bool flush_file(const std::u16string& path)
{
    File file(path, File::mode_read_write);
    if (!file.is_open())
        return false;
    file.flush();
    return file.close();
}

bool is_digits(const std::u16string& text)
{
    if (text.empty())
        return false;
    for (char16_t c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// What an interrupted save may have left beside the path: the temporary file, the platform's
// temporary files of XML saves (".wvtmp"), and from older saves ".newN", ".old" and ".oldN".
bool is_left_by_a_save(const std::u16string& name, const std::u16string& base)
{
    // The name must be longer than the base, so the file itself never counts as its own leftover.
    // Case is ignored, as Windows does for file names.
    if (name.size() <= base.size() || to_lower(name.substr(0, base.size())) != to_lower(base))
        return false;
    std::u16string rest = to_lower(name.substr(base.size()));
    if (rest.size() >= 6 && rest.compare(rest.size() - 6, 6, u".wvtmp") == 0) {
        rest.resize(rest.size() - 6);
        if (rest.empty())
            return true; // the platform's temporary file of an XML save to the path itself
    }
    for (const char16_t* stem : { u".new", u".old" }) {
        std::u16string s(stem);
        // With base "a.xml", the rest ".new" or ".old12" matches, while ".newer" fails because
        // "er" is not digits.
        if (rest == s || (rest.compare(0, s.size(), s) == 0 && is_digits(rest.substr(s.size()))))
            return true;
    }
    return false;
}

// A file that holds a whole save: not empty, and an XML text parses.
bool is_whole(const std::u16string& path, uint64_t size)
{
    if (size == 0)
        return false;
    File file(path, File::mode_read);
    char head[4] = {};
    uint32_t got = file.read(head, sizeof head);
    file.close();
    // An XML text is recognised by '<' at the start, after a three-byte UTF-8 mark, or after a
    // little-endian UTF-16 mark. Other content passes on its size alone.
    bool xml = (got >= 1 && head[0] == '<') || (got >= 4 && head[0] == '\xEF' && head[3] == '<')
        || (got >= 4 && head[0] == '\xFF' && head[1] == '\xFE' && head[2] == '<');
    return !xml || !xml_load_file(path).empty();
}

} // namespace

std::u16string temporary_save_name(const std::u16string& path)
{
    return path + u".new";
}

bool replace_file(const std::u16string& temporary, const std::u16string& target)
{
    std::u16string source = expand_path(temporary);
    std::u16string destination = expand_path(target);
    // Without the flag that allows copying, a move to another volume fails instead of turning into
    // a copy that could be interrupted halfway.
    return MoveFileExW(source.c_str(), destination.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
}

bool save_bytes_safely(const std::u16string& path, const std::string& bytes)
{
    std::u16string target = expand_path(path);
    std::u16string temporary = temporary_save_name(target);
    bool ok;
    {
        File file(temporary, File::mode_write);
        ok = file.is_open();
        if (ok && !bytes.empty())
            ok = file.write(bytes.data(), static_cast<uint32_t>(bytes.size())) == bytes.size();
        if (file.is_open()) {
            file.flush();
            // close() stands first so that it runs even after a failed write; an open handle would
            // hinder the rename and the removal below.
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
    std::u16string temporary = temporary_save_name(target);
    // The order matters: the finished file is reopened to flush it, and only then parsed back as
    // proof that it can be loaded.
    bool ok
        = xml_save_file(document, temporary) && flush_file(temporary) && !xml_load_file(temporary).empty();
    if (ok)
        ok = replace_file(temporary, target);
    if (!ok)
        FileInfo(temporary).remove();
    return ok;
}

bool recover_saved_file(const std::u16string& path)
{
    std::u16string target = expand_path(path);
    std::u16string folder = path_folder(target);
    std::u16string base = path_file_name(target);
    if (base.empty())
        return false;
    std::vector<FileInfo> left;
    WIN32_FIND_DATAW data;
    std::u16string pattern = combine_path(folder, base + u".*");
    HANDLE find = FindFirstFileW(pattern.c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::u16string name(data.cFileName);
            if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && is_left_by_a_save(name, base))
                left.emplace_back(combine_path(folder, name));
        } while (FindNextFileW(find, &data));
        FindClose(find);
    }
    // Taken before the loop: if the target already exists, every leftover is removed, even one
    // newer than it.
    bool present = FileInfo(target).exists();
    std::sort(left.begin(), left.end(), [](const FileInfo& a, const FileInfo& b) {
        return a.last_write_time().value() > b.last_write_time().value();
    });
    for (FileInfo& candidate : left) {
        // Newest first, the loop stops promoting once one candidate is in place. If the rename
        // fails, present stays false and the next older candidate gets its turn.
        if (!present && is_whole(candidate.path(), candidate.size())) {
            present = replace_file(candidate.path(), target); // kept when it could not be put in place
            continue;
        }
        candidate.remove();
    }
    return present;
}
