// Properties: the dictionary of key=value lines of a text file (language files, skin database).
#pragma once

#include <map>
#include <string>

// Keys are compared unit for unit. A line holds a key, then "=" or white space, then the value
// up to the line end, untrimmed; a key cannot hold white space or "="; an empty key is ignored
// and a repeated key replaces the earlier value.
class Properties {
public:
    Properties() = default;
    // Stores the path and loads the file; a file that cannot be opened leaves the dictionary empty.
    explicit Properties(const std::u16string& path);
    virtual ~Properties() = default;

    static Properties from_file(const std::u16string& path);

    // Adds every entry of the file; false only when it cannot be opened.
    bool load(const std::u16string& path);
    // Loads the file into a fresh dictionary and, when it could be opened, takes it and the path
    // in place of the old ones.
    bool reload(const std::u16string& path);
    // Adds every entry of a text.
    void add_text(const std::u16string& text);

    std::u16string get_or(const std::u16string& key, const std::u16string& fallback) const;
    bool lookup(const std::u16string& key, std::u16string& value) const;

    const std::u16string& path() const { return m_path; }
    const std::map<std::u16string, std::u16string>& entries() const { return m_entries; }

private:
    std::map<std::u16string, std::u16string> m_entries;
    std::u16string m_path;
};
