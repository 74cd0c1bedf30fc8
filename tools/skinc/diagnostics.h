// Errors and warnings that the skin compiler collects while it reads, checks and writes a skin.
#pragma once
#include <string>
#include <vector>

namespace skinc {

// Messages are formatted as they arrive and kept in two separate lists, so the order between an
// error and a warning is not recorded. Only errors count in has_errors(); a caller that wants
// warnings to fail must test warnings() itself.
class Diagnostics {
public:
    explicit Diagnostics(std::string file)
        : m_file(std::move(file))
    {
    }

    void error(int line, const std::string& text) { m_errors.push_back(format("error", line, text)); }
    void warning(int line, const std::string& text) { m_warnings.push_back(format("warning", line, text)); }

    const std::vector<std::string>& errors() const { return m_errors; }
    const std::vector<std::string>& warnings() const { return m_warnings; }
    bool has_errors() const { return !m_errors.empty(); }

private:
    std::string format(const char* what, int line, const std::string& text) const
    {
        std::string out = m_file;
        if (line > 0)
            out += ":" + std::to_string(line);
        return out + ": " + what + ": " + text;
    }

    std::string m_file;
    std::vector<std::string> m_errors;
    std::vector<std::string> m_warnings;
};

} // namespace skinc
