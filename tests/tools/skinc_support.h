// Helpers of the skin compiler tests: running skinc, writing BMP files and reading compiled skins back.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace skinc_test {

inline std::u16string to_u16(const std::string& ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

inline std::string compiler_path()
{
    return std::string(WAVORIUM_BINARY_DIR) + "/bin/skinc";
}

struct RunResult {
    int status = -1;
    std::string output; // stderr and stdout together
};

// Runs one of the built tools with the arguments (a shell command line) and collects what it prints.
inline RunResult run_tool(const std::string& tool, const std::string& arguments)
{
    RunResult result;
    std::string command = std::string(WAVORIUM_BINARY_DIR) + "/bin/" + tool + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return result;
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.output.append(buffer, n);
    int raw = pclose(pipe);
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return result;
}

inline RunResult run_compiler(const std::string& arguments)
{
    return run_tool("skinc", arguments);
}

inline RunResult run_checker(const std::string& arguments)
{
    return run_tool("skincheck", arguments);
}

// The report of one screen in skincheck's output: from its "screen WxH" line to the next screen's.
inline std::string screen_report(const std::string& output, const std::string& screen)
{
    const std::size_t start = output.find("\nscreen " + screen + " ");
    if (start == std::string::npos)
        return {};
    const std::size_t end = output.find("\nscreen ", start + 1);
    return output.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The line "form NAME -> VARIANT, N controls: ..." of one screen's report, with a space after it.
inline std::string form_line(const std::string& report, const std::string& form)
{
    const std::size_t start = report.find("  form " + form + " -> ");
    if (start == std::string::npos)
        return {};
    return report.substr(start, report.find('\n', start) - start) + " ";
}

inline void write_text(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

inline std::vector<uint8_t> read_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A 24-bit bottom-up BMP of the given size in one colour.
inline void write_bmp(
    const std::string& path, int width, int height, uint8_t r = 0, uint8_t g = 0, uint8_t b = 0)
{
    int row = (width * 3 + 3) & ~3;
    std::vector<uint8_t> bytes(54 + row * height, 0);
    auto put32 = [&](std::size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = (v >> (8 * i)) & 0xFF;
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(2, static_cast<uint32_t>(bytes.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(width));
    put32(22, static_cast<uint32_t>(height));
    bytes[26] = 1;
    bytes[28] = 24;
    put32(34, static_cast<uint32_t>(row * height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            bytes[54 + y * row + 3 * x] = b;
            bytes[54 + y * row + 3 * x + 1] = g;
            bytes[54 + y * row + 3 * x + 2] = r;
        }
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A plain reader of the compiled layout, independent of the program's loader, that also checks the
// structure it walks (bounds, sorted tables, ordered trees) and records what is wrong.
class CompiledSkin {
public:
    explicit CompiledSkin(std::vector<uint8_t> bytes)
        : m_bytes(std::move(bytes))
    {
    }

    std::vector<std::string> problems;

    bool has(std::size_t at, std::size_t size) const
    {
        return at <= m_bytes.size() && size <= m_bytes.size() - at;
    }
    uint16_t u16(std::size_t at) const
    {
        if (!has(at, 2))
            return 0;
        return static_cast<uint16_t>(m_bytes[at] | m_bytes[at + 1] << 8);
    }
    uint32_t u32(std::size_t at) const
    {
        if (!has(at, 4))
            return 0;
        return m_bytes[at] | m_bytes[at + 1] << 8 | m_bytes[at + 2] << 16
            | static_cast<uint32_t>(m_bytes[at + 3]) << 24;
    }
    std::u16string text(std::size_t at) const
    {
        std::u16string out;
        for (; has(at, 2) && u16(at) != 0; at += 2)
            out.push_back(static_cast<char16_t>(u16(at)));
        return out;
    }
    std::u16string field(std::size_t at) const
    {
        std::u16string out;
        for (int i = 0; i < 32 && u16(at + 2 * i) != 0; ++i)
            out.push_back(static_cast<char16_t>(u16(at + 2 * i)));
        return out;
    }
    std::size_t size() const { return m_bytes.size(); }

    std::u16string compatibility() const { return field(8); }
    std::u16string devices() const { return field(476); }
    uint32_t form_root() const { return u32(72); }
    uint32_t section_root() const { return u32(76); }
    uint32_t picture_count() const { return u32(80); }
    uint32_t font_count() const { return u32(84); }
    std::pair<int32_t, int32_t> work_area(int i) const
    {
        return { static_cast<int32_t>(u32(92 + 12 * i)), static_cast<int32_t>(u32(96 + 12 * i)) };
    }
    std::vector<std::u16string> name_list() const
    {
        std::vector<std::u16string> out;
        std::size_t at = u32(88);
        for (uint32_t i = 0; i < picture_count() + font_count(); ++i) {
            out.push_back(text(at));
            at += 2 * (out.back().size() + 1);
        }
        return out;
    }

    std::u16string node_name(uint32_t node) const { return text(u32(node + 8)); }

    // Finds a node by name, checking the order of the names on the way.
    uint32_t find(uint32_t root, const std::u16string& name) const
    {
        uint32_t node = root;
        while (node != 0) {
            std::u16string here = node_name(node);
            if (name == here)
                return node;
            node = name < here ? u32(node) : u32(node + 4);
        }
        return 0;
    }

    // Names of a tree in pre-order; checks that every left name sorts before and every right after.
    void walk(uint32_t node, std::vector<std::u16string>& out, const std::u16string* low = nullptr,
        const std::u16string* high = nullptr, int depth = 0)
    {
        if (node == 0)
            return;
        if (depth > 64 || !has(node, 60)) {
            problems.push_back("node out of bounds or tree too deep");
            return;
        }
        std::u16string name = node_name(node);
        if ((low && !(*low < name)) || (high && !(name < *high)))
            problems.push_back("tree order broken at " + std::string(name.begin(), name.end()));
        out.push_back(name);
        walk(u32(node), out, low, &name, depth + 1);
        walk(u32(node + 4), out, &name, high, depth + 1);
    }

    int height(uint32_t node, int depth = 0) const
    {
        if (node == 0 || depth > 64)
            return 0;
        return 1 + std::max(height(u32(node), depth + 1), height(u32(node + 4), depth + 1));
    }

    // Table k (0 integer .. 5 font) of a node: the record offsets; checks sortedness and bounds.
    std::vector<uint32_t> table(uint32_t node, int k)
    {
        static const uint32_t sizes[6] = { 8, 6, 4, 20, 6, 8 };
        uint32_t begin = u32(node + 12 + 8 * k), end = u32(node + 16 + 8 * k);
        std::vector<uint32_t> out;
        if (end < begin || (end - begin) % sizes[k] != 0 || !has(begin, end - begin)) {
            problems.push_back("bad table bounds");
            return out;
        }
        for (uint32_t at = begin; at < end; at += sizes[k]) {
            if (!out.empty() && !(text(u16(out.back())) < text(u16(at))))
                problems.push_back("table not sorted");
            out.push_back(at);
        }
        return out;
    }

    // The record of a property in table k, or 0.
    uint32_t record(uint32_t node, int k, const std::u16string& name)
    {
        for (uint32_t at : table(node, k))
            if (text(u16(at)) == name)
                return at;
        return 0;
    }

    std::vector<std::pair<std::u16string, std::u16string>> controls(uint32_t variant) const
    {
        std::vector<std::pair<std::u16string, std::u16string>> out;
        uint32_t n = u32(variant + 64);
        for (uint32_t i = 0; i < n && has(variant + 68 + 4 * i, 4); ++i)
            out.push_back({ text(u16(variant + 68 + 4 * i)), text(u16(variant + 70 + 4 * i)) });
        return out;
    }

private:
    std::vector<uint8_t> m_bytes;
};

} // namespace skinc_test
