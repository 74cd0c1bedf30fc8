// The developer log: file and null sinks, the registry switch and the append operators.
#include "foundation/log.h"

#include <charconv>
#include <vector>

#include "foundation/path.h"
#include "foundation/registry.h"
#include "foundation/text.h"
#include "win/kernel.h"

namespace {

const char16_t* const switch_key = u"HKEY_CURRENT_USER\\Software\\Tesmar";
const char16_t* const switch_value = u"Log";

// "/Temp/" + "%app_name%.txt". The program's file name is read here rather than through the path
// macros, so that a fatal error raised while the macros are first computed can still be logged.
std::u16string log_file_path()
{
    std::vector<char16_t> buffer(32768, 0);
    DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length >= buffer.size())
        length = static_cast<DWORD>(buffer.size() - 1);
    return u"/Temp/" + path_file_name(std::u16string(buffer.data(), length)) + u".txt";
}

// The process-wide log: forwards to the sink made for the current switch value. Writes and the
// replacement of the sink run under one lock, so no sink is destroyed while a thread writes to it.
class SwitchedLog : public LogSink {
public:
    void update(bool on)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_sink && on == m_on)
            return;
        // The old file is closed before the new one is created over it.
        m_sink.reset();
        m_on = on;
        if (on)
            m_sink = std::make_unique<LockedFileLogSink>(log_file_path());
        else
            m_sink = std::make_unique<NullLogSink>();
    }

    void write(const char16_t* first, const char16_t* last) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_sink)
            m_sink->write(first, last);
    }

    void flush() override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_sink)
            m_sink->flush();
    }

private:
    std::mutex m_lock;
    std::unique_ptr<LogSink> m_sink;
    bool m_on { false };
};

SwitchedLog& switched_log()
{
    // Never destroyed, so that messages during the process's exit still find it.
    static SwitchedLog* log = new SwitchedLog;
    return *log;
}

void write_narrow(LogSink& log, const char* first, const char* last)
{
    std::u16string wide;
    wide_from_narrow_range(wide, first, last);
    log.write(wide.data(), wide.data() + wide.size());
}

template <typename T> LogSink& write_integer(LogSink& log, T value)
{
    char text[32];
    auto result = std::to_chars(text, text + sizeof(text), value);
    write_narrow(log, text, result.ptr);
    return log;
}

} // namespace

FileLogSink::FileLogSink(const std::u16string& path)
    : m_file(path, File::mode_write)
{
    if (m_file.is_open() && m_file.size() == 0) {
        const unsigned char signature[2] = { 0xFF, 0xFE };
        m_file.write(signature, 2);
    }
}

void FileLogSink::write(const char16_t* first, const char16_t* last)
{
    // UTF-16LE: the units' bytes as they lie in memory on this little-endian device.
    if (last > first)
        m_file.write(first, static_cast<uint32_t>((last - first) * 2));
}

void FileLogSink::flush()
{
    m_file.flush();
}

LockedFileLogSink::LockedFileLogSink(const std::u16string& path)
    : FileLogSink(path)
{
}

void LockedFileLogSink::write(const char16_t* first, const char16_t* last)
{
    std::lock_guard<std::mutex> guard(m_lock);
    FileLogSink::write(first, last);
}

void LockedFileLogSink::flush()
{
    std::lock_guard<std::mutex> guard(m_lock);
    FileLogSink::flush();
}

LogSink& get_log()
{
    uint32_t value = 0;
    if (!reg_get_dword(switch_key, switch_value, value))
        value = 0;
    SwitchedLog& log = switched_log();
    log.update(value != 0);
    return log;
}

LogSink& log_text(LogSink& log, const char16_t* text)
{
    auto range = wide_range(text);
    log.write(range.first(), range.last());
    return log;
}

LogSink& log_wstring(LogSink& log, const std::u16string& text)
{
    log.write(text.data(), text.data() + text.size());
    return log;
}

LogSink& log_narrow_text(LogSink& log, const char* text)
{
    auto range = narrow_range(text);
    write_narrow(log, range.first(), range.last());
    return log;
}

LogSink& log_int(LogSink& log, int32_t value)
{
    IntText text;
    format_int(value, text);
    write_narrow(log, text.text, text.text + text.length);
    return log;
}

LogSink& log_double(LogSink& log, double value)
{
    DoubleText text;
    format_double(value, text);
    write_narrow(log, text.text, text.text + text.length);
    return log;
}

LogSink& log_bool(LogSink& log, bool value)
{
    return log_text(log, value ? u"true" : u"false");
}

LogSink& log_pair(LogSink& log, std::pair<int32_t, int32_t> value)
{
    std::string text;
    append_pair_to_string(text, value);
    write_narrow(log, text.data(), text.data() + text.size());
    return log;
}

LogSink& operator<<(LogSink& log, unsigned int value)
{
    return write_integer(log, value);
}

LogSink& operator<<(LogSink& log, long value)
{
    return write_integer(log, value);
}

LogSink& operator<<(LogSink& log, unsigned long value)
{
    return write_integer(log, value);
}

LogSink& operator<<(LogSink& log, long long value)
{
    return write_integer(log, value);
}

LogSink& operator<<(LogSink& log, unsigned long long value)
{
    return write_integer(log, value);
}

LogSink& operator<<(LogSink& log, const void* pointer)
{
    char text[24] = { '0', 'x' };
    auto result = std::to_chars(text + 2, text + sizeof(text), reinterpret_cast<uintptr_t>(pointer), 16);
    write_narrow(log, text, result.ptr);
    return log;
}
