// Loading key=value files into a Properties dictionary.
#include "foundation/properties.h"

#include "foundation/file.h"
#include "foundation/text.h"
#include "foundation/text_file.h"

namespace {

// Turns text into dictionary entries in one forward pass, in which a single index moves over white
// space, key, separator and value in turn. The path constructor, from_file and load all end in
// add_text, which merges into the entries already there. reload parses into a separate object
// first, so a file that cannot be opened leaves the current entries and path as they were.
bool is_line_end(char16_t unit)
{
    return unit == u'\r' || unit == u'\n';
}

} // namespace

Properties::Properties(const std::u16string& path)
    : m_path(path)
{
    load(path);
}

Properties Properties::from_file(const std::u16string& path)
{
    return Properties(path);
}

// Does not touch m_path; the constructor and reload set it.
bool Properties::load(const std::u16string& path)
{
    File file(path, File::mode_read);
    if (!file.is_open())
        return false;
    add_text(read_text(file, 0x7FFFFFFF));
    return true;
}

bool Properties::reload(const std::u16string& path)
{
    Properties fresh;
    if (!fresh.load(path))
        return false;
    m_entries.swap(fresh.m_entries);
    m_path = path;
    return true;
}

void Properties::add_text(const std::u16string& text)
{
    std::size_t i = 0;
    std::size_t end = text.size();
    while (i < end) {
        // Also consumes the line end left by the previous value, blank lines and indentation
        // before a key.
        while (i < end && is_space(text[i]))
            ++i;
        if (i >= end)
            break;
        std::size_t key_start = i;
        while (i < end && !is_space(text[i]) && text[i] != u'=')
            ++i;
        std::u16string key = text.substr(key_start, i - key_start);
        // Only an "=" directly behind the key is dropped: "a=b" gives the value "b", while "a = b"
        // ends the key at the blank and gives "= b".
        if (i < end && text[i] == u'=') {
            ++i;
        } else {
            // The key ended at white space: blanks up to the value are skipped, the line end is not.
            while (i < end && is_space(text[i]) && !is_line_end(text[i]))
                ++i;
        }
        // A key alone on its line stops here at once and gets an empty value.
        std::size_t value_start = i;
        while (i < end && !is_line_end(text[i]))
            ++i;
        // A line starting with "=" has an empty key; its value has been passed over by now, so
        // parsing resumes on the next line.
        if (!key.empty())
            m_entries[key] = text.substr(value_start, i - value_start);
    }
}

std::u16string Properties::get_or(const std::u16string& key, const std::u16string& fallback) const
{
    auto found = m_entries.find(key);
    return found == m_entries.end() ? fallback : found->second;
}

bool Properties::lookup(const std::u16string& key, std::u16string& value) const
{
    auto found = m_entries.find(key);
    if (found == m_entries.end())
        return false;
    value = found->second;
    return true;
}
