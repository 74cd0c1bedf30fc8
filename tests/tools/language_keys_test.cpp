// The English language file against the keys the program and its skins look up: every key used is
// in the file, and every key in the file is used.
//
// What counts as a use:
// - in the program's sources (the folders below), a u"..." literal passed straight to one of the
//   look-up calls: Skin::text, Skin::text_or, Control::skin_text, Control::skin_text_or_key;
// - in every skin source under data/, the text of a "Text" or "CheckedText" string (a skin stores
//   the key of its texts) that holds a letter: a control's first digits ("00:00") are no text;
// - the keys of g_runtime_keys below: keys the program looks up through a table or builds at run
//   time, which no look-up call names. Add a key there when the code reaches it that way;
// - "<name>_caption" where <name> is a used key (a message's caption) or a form of a skin source
//   (a form's title).
// A key that a look-up call names may be missing from the file only when g_keys_without_text lists
// it (its key is the answer the program wants). Keys that the file holds for code still being
// written are listed in g_keys_ahead_of_their_code until the code lands.
// A key of the file that none of these names is still taken as used when its text appears as a
// string literal in the program's sources (a table of keys, say): only keys that nothing names at
// all count as unused.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const std::string g_root = WAVORIUM_SOURCE_DIR;

// The folders of the program and its libraries.
const char* const g_program_folders[]
    = { "foundation", "audio", "document", "skin", "controls", "app", "dialogs", "today_plugin", "setup" };

// Keys reached through tables or built at run time.
const char* const g_runtime_keys[] = {
    // The turn-off combo's items (controls/control_dropdown.cpp).
    "TurnOffTimeNever",
    "TurnOffTime2sec",
    "TurnOffTime5sec",
    "TurnOffTime10sec",
    "TurnOffTime30sec",
    "TurnOffTime1min",
    // The actions of the settings dialog's Buttons page (dialogs/tab_buttons.cpp).
    "SettingsButtonsNone",
    "SettingsButtonsPlay",
    "SettingsButtonsRecord",
    "SettingsButtonsStop",
    "SettingsButtonsPrevious",
    "SettingsButtonsNext",
    "SettingsButtonsNewBookmark",
    "SettingsButtonsPlayStop",
    "SettingsButtonsRecordStop",
    "SettingsButtonsForward",
    "SettingsButtonsRewind",
    "SettingsButtonsVolumeUp",
    "SettingsButtonsVolumeDown",
    // The file picker's column titles (dialogs/form_pickers.cpp).
    "ControlListFilesHeaderName",
    "ControlListFilesHeaderDate",
    "ControlListFilesHeaderSize",
    // The schedule page's errors, looked up by the key it is handed (dialogs/settings_pages.cpp).
    "SettingsScheduleBadStopStart",
    "SettingsScheduleOverlaped",
    // The file-operation user interface: progress texts, questions and errors by operation, each
    // with its caption.
    "on_progress_delete",
    "on_progress_copy",
    "on_progress_move",
    "on_delete_read_only",
    "on_overwrite",
    "on_overwrite_read_only",
    "on_move_read_only",
    "on_recursive_operation_error",
    "on_self_operation_error",
    "on_delete_error",
    "on_copy_error",
    "on_move_error",
};

// Keys the file holds for code that is still being written; a key leaves this list when its code
// lands (the literal scan finds it then).
const char* const g_keys_ahead_of_their_code[] = {
    "on_not_enough_storage_memory", // the explorer's conversion command
};

// Keys looked up on purpose without a text in the file: the look-up's answer, the key itself, is
// what the program wants then.
// None today: the help page's name has its text.
const std::vector<std::string> g_keys_without_text;

const char* const g_lookups[] = { "text", "text_or", "skin_text", "skin_text_or_key" };

std::string read_all(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The keys and texts of a language file in file order; false with a reason when it is not one.
bool read_language(
    const fs::path& path, std::vector<std::pair<std::string, std::string>>& entries, std::string& why)
{
    const std::string bytes = read_all(path);
    if (bytes.size() < 2 || bytes[0] != '\xff' || bytes[1] != '\xfe') {
        why = "no UTF-16LE byte-order mark";
        return false;
    }
    if (bytes.size() % 2 != 0) {
        why = "an odd number of bytes";
        return false;
    }
    std::string text; // ASCII only: every key is, and a text's other characters need no check here
    for (size_t i = 2; i < bytes.size(); i += 2) {
        const unsigned unit = uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8;
        text += unit < 0x80 ? char(unit) : '?';
    }
    size_t start = 0;
    int line_number = 0;
    while (start < text.size()) {
        ++line_number;
        const size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            why = "line " + std::to_string(line_number) + " does not end with CRLF";
            return false;
        }
        const std::string line = text.substr(start, end - start);
        const size_t equals = line.find('=');
        if (equals == std::string::npos || equals == 0) {
            why = "line " + std::to_string(line_number) + " is not key=text: " + line;
            return false;
        }
        entries.emplace_back(line.substr(0, equals), line.substr(equals + 1));
        start = end + 2;
    }
    return true;
}

// The string literals of a C++ source, each with the name of the call it is the first argument of
// (empty when it is not one). Comments and character literals are skipped.
struct Literal {
    std::string text;
    std::string call;
};

std::vector<Literal> literals(const std::string& source)
{
    std::vector<Literal> out;
    size_t i = 0;
    const size_t n = source.size();
    auto call_before = [&](size_t quote_start) {
        size_t j = quote_start;
        while (j > 0 && std::isspace(uint8_t(source[j - 1])))
            --j;
        if (j == 0 || source[j - 1] != '(')
            return std::string();
        --j;
        size_t end = j;
        while (j > 0 && (std::isalnum(uint8_t(source[j - 1])) || source[j - 1] == '_'))
            --j;
        return source.substr(j, end - j);
    };
    while (i < n) {
        if (source.compare(i, 2, "//") == 0) {
            i = source.find('\n', i);
            if (i == std::string::npos)
                break;
        } else if (source.compare(i, 2, "/*") == 0) {
            i = source.find("*/", i + 2);
            if (i == std::string::npos)
                break;
            i += 2;
        } else if (source[i] == '\'') {
            ++i;
            while (i < n && source[i] != '\'')
                i += source[i] == '\\' ? 2 : 1;
            ++i;
        } else if (source[i] == '"') {
            // A prefix u, u8, U, L or R just before the quote belongs to the literal.
            size_t start = i;
            while (start > 0 && std::isalnum(uint8_t(source[start - 1])) && i - start < 3)
                --start;
            const std::string prefix = source.substr(start, i - start);
            const bool raw = !prefix.empty() && prefix.back() == 'R';
            std::string text;
            if (raw) {
                const size_t open = source.find('(', i);
                const std::string close = ")" + source.substr(i + 1, open - i - 1) + "\"";
                const size_t end = source.find(close, open);
                text = source.substr(open + 1, end - open - 1);
                i = end == std::string::npos ? n : end + close.size();
            } else {
                ++i;
                while (i < n && source[i] != '"') {
                    if (source[i] == '\\' && i + 1 < n) {
                        text += source[i + 1] == '\\' ? '\\' : source[i + 1] == '"' ? '"' : '?';
                        i += 2;
                    } else {
                        text += source[i++];
                    }
                }
                ++i;
            }
            out.push_back({ text, prefix == "u" ? call_before(start) : std::string() });
        } else {
            ++i;
        }
    }
    return out;
}

struct SkinUses {
    std::set<std::string> texts; // Text and CheckedText strings
    std::set<std::string> forms;
};

// The words of a skin source line; a quoted word without its quotes (escapes left as they are).
std::vector<std::string> skin_words(const std::string& line)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(uint8_t(line[i])))
            ++i;
        if (i >= line.size() || line[i] == '#')
            break;
        std::string word;
        if (line[i] == '"') {
            ++i;
            while (i < line.size() && line[i] != '"') {
                if (line[i] == '\\' && i + 1 < line.size())
                    word += line[i++];
                word += line[i++];
            }
            ++i;
        } else {
            while (i < line.size() && !std::isspace(uint8_t(line[i])))
                word += line[i++];
        }
        words.push_back(word);
    }
    return words;
}

SkinUses skin_uses()
{
    SkinUses uses;
    for (const auto& entry : fs::recursive_directory_iterator(g_root + "/data")) {
        if (entry.path().extension() != ".src")
            continue;
        std::istringstream source(read_all(entry.path()));
        std::string line;
        while (std::getline(source, line)) {
            const std::vector<std::string> words = skin_words(line);
            if (words.size() >= 2 && (words[0] == "form" || words[0] == "variant"))
                uses.forms.insert(words[1]);
            if (words.size() >= 3 && words[0] == "string" && (words[1] == "Text" || words[1] == "CheckedText")
                && std::any_of(
                    words[2].begin(), words[2].end(), [](char c) { return std::isalpha(uint8_t(c)); }))
                uses.texts.insert(words[2]);
        }
    }
    return uses;
}

class LanguageKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        ASSERT_TRUE(read_language(g_root + "/data/English.lng", entries, why)) << why;
        for (const char* folder : g_program_folders) {
            if (!fs::exists(g_root + "/" + folder))
                continue;
            for (const auto& entry : fs::recursive_directory_iterator(g_root + "/" + folder)) {
                const std::string extension = entry.path().extension().string();
                if (extension != ".cpp" && extension != ".h")
                    continue;
                for (const Literal& literal : literals(read_all(entry.path()))) {
                    program_literals.insert(literal.text);
                    if (std::find(std::begin(g_lookups), std::end(g_lookups), literal.call)
                        != std::end(g_lookups))
                        looked_up[literal.text] = entry.path().lexically_relative(g_root).string();
                }
            }
        }
        skins = skin_uses();
    }

    std::vector<std::pair<std::string, std::string>> entries;
    std::set<std::string> program_literals;
    std::map<std::string, std::string> looked_up; // key -> a file that looks it up
    SkinUses skins;
};

TEST_F(LanguageKeys, TheFileIsSortedWithEachKeyOnce)
{
    for (size_t i = 1; i < entries.size(); ++i)
        EXPECT_LT(entries[i - 1].first, entries[i].first) << "keep the keys in sorted order, each once";
}

TEST_F(LanguageKeys, EveryKeyTheProgramOrASkinUsesIsInTheFile)
{
    std::set<std::string> keys;
    for (const auto& [key, text] : entries)
        keys.insert(key);
    // The scan finds what it should: a look-up call of each kind is seen.
    EXPECT_TRUE(looked_up.count("MyDevice")) << "skin_text in controls/control_folder_combo.cpp";
    EXPECT_TRUE(looked_up.count("form.Main.Caption.Text")) << "skin_text_or_key in dialogs/";
    EXPECT_TRUE(skins.texts.count("form.Settings.btnOk.Text")) << "the dialog skin's texts";
    for (const auto& [key, file] : looked_up)
        EXPECT_TRUE(
            keys.count(key) || std::count(g_keys_without_text.begin(), g_keys_without_text.end(), key))
            << key << " (looked up in " << file << ") is missing from English.lng";
    for (const std::string& key : skins.texts)
        EXPECT_TRUE(keys.count(key)) << key << " (a skin's text) is missing from English.lng";
    for (const char* key : g_runtime_keys)
        EXPECT_TRUE(keys.count(key)) << key << " (looked up at run time) is missing from English.lng";
}

TEST_F(LanguageKeys, EveryKeyOfTheFileIsUsed)
{
    std::set<std::string> used(skins.texts);
    for (const auto& [key, file] : looked_up)
        used.insert(key);
    used.insert(std::begin(g_runtime_keys), std::end(g_runtime_keys));
    used.insert(std::begin(g_keys_ahead_of_their_code), std::end(g_keys_ahead_of_their_code));
    auto is_used = [&](const std::string& key) {
        if (used.count(key) || program_literals.count(key))
            return true;
        const std::string suffix = "_caption";
        if (key.size() > suffix.size()
            && key.compare(key.size() - suffix.size(), suffix.size(), suffix) == 0) {
            const std::string base = key.substr(0, key.size() - suffix.size());
            return used.count(base) || program_literals.count(base) || skins.forms.count(base);
        }
        return false;
    };
    for (const auto& [key, text] : entries)
        EXPECT_TRUE(is_used(key)) << key << " is in English.lng but nothing uses it";
}

// The checks themselves: the literal scan and the language reader on small inputs.
TEST_F(LanguageKeys, TheHelpPageItNamesShipsBesideIt)
{
    // The command "Help" opens "%app_path%" joined with this text: a page of data/ installed there.
    auto found
        = std::find_if(entries.begin(), entries.end(), [](const auto& e) { return e.first == "Help_link"; });
    ASSERT_NE(found, entries.end());
    const std::string page = found->second;
    ASSERT_FALSE(page.empty());
    EXPECT_EQ(page.find_first_of("\\/:"), std::string::npos) << page << ": a file beside the program";
    EXPECT_TRUE(fs::is_regular_file(g_root + "/data/" + page)) << page;
    EXPECT_NE(read_all(g_root + "/data/CMakeLists.txt").find("AS " + page + ")"), std::string::npos)
        << page << " is not shipped";
}

TEST(LanguageKeysScan, FindsTheLookUpCallOfEachLiteral)
{
    const std::vector<Literal> found
        = literals("// skin().text(u\"Comment\")\n"
                   "x = skin().text( u\"A\"); y = skin_text_or_key(u\"B\");\n"
                   "set_text(u\"C\"); f(u\"D\", u\"E\"); char q = '\"'; g(\"F\");\n"
                   "/* text(u\"G\") */ h(R\"(raw \" text)\");\n");
    std::vector<std::string> seen;
    for (const Literal& l : found)
        seen.push_back(l.call + ":" + l.text);
    EXPECT_EQ(seen,
        (std::vector<std::string> {
            "text:A", "skin_text_or_key:B", "set_text:C", "f:D", ":E", ":F", ":raw \" text" }));
}

TEST(LanguageKeysScan, RefusesFilesThatAreNotLanguageFiles)
{
    const fs::path path = fs::temp_directory_path() / ("language_keys_" + std::to_string(getpid()) + ".lng");
    struct Case {
        const char* what;
        std::string bytes;
        const char* why; // empty: read
    };
    auto utf16 = [](const std::string& text) {
        std::string out = "\xff\xfe";
        for (char c : text)
            out += std::string { c, '\0' };
        return out;
    };
    const Case cases[] = {
        { "two lines", utf16("a=1\r\nb=2\r\n"), "" },
        { "UTF-8", "a=1\r\n", "byte-order mark" },
        { "LF only", utf16("a=1\n"), "CRLF" },
        { "no key", utf16("=1\r\n"), "not key=text" },
    };
    for (const Case& c : cases) {
        std::ofstream(path, std::ios::binary) << c.bytes;
        std::vector<std::pair<std::string, std::string>> entries;
        std::string why;
        const bool read = read_language(path, entries, why);
        EXPECT_EQ(read, std::string(c.why).empty()) << c.what;
        EXPECT_NE(why.find(c.why), std::string::npos) << c.what << ": " << why;
    }
    fs::remove(path);
}

} // namespace
