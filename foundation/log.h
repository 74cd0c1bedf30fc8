// The developer log: the LogSink outputs, the process-wide log switched by the registry, and the
// operators that write its pieces.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <mutex>

#include "foundation/file.h"

class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void write(const char16_t* first, const char16_t* last) = 0;
    virtual void flush() = 0;
};

// Writes UTF-16LE into a file that is created or emptied; a new file starts with FF FE.
class FileLogSink : public LogSink {
public:
    explicit FileLogSink(const std::u16string& path);
    void write(const char16_t* first, const char16_t* last) override;
    void flush() override;

private:
    File m_file;
};

// A FileLogSink whose writes and flushes run under a critical section.
class LockedFileLogSink : public FileLogSink {
public:
    explicit LockedFileLogSink(const std::u16string& path);
    void write(const char16_t* first, const char16_t* last) override;
    void flush() override;

private:
    std::mutex m_lock;
};

class NullLogSink : public LogSink {
public:
    void write(const char16_t*, const char16_t*) override { }
    void flush() override { }
};

// The process-wide log, brought up to date with the DWORD "Log" under
// "HKEY_CURRENT_USER\Software\Tesmar" on every call: while it is set, messages go to the file
// "\Temp\" + program file name + ".txt" of the device, created anew each time the switch is found
// set after being clear; while it is clear they are dropped. Safe from any thread. A message is
// a line ending in a line feed alone:
//     get_log() << u"Thread::resume() result=" << result << u"\n";
LogSink& get_log();

LogSink& log_text(LogSink& log, const char16_t* text);
LogSink& log_wstring(LogSink& log, const std::u16string& text);
LogSink& log_narrow_text(LogSink& log, const char* text);
LogSink& log_int(LogSink& log, int32_t value);
LogSink& log_double(LogSink& log, double value);
// "true" or "false".
LogSink& log_bool(LogSink& log, bool value);
// The first number, " ", the second number.
LogSink& log_pair(LogSink& log, std::pair<int32_t, int32_t> value);

inline LogSink& operator<<(LogSink& log, const char16_t* text)
{
    return log_text(log, text);
}
inline LogSink& operator<<(LogSink& log, const std::u16string& text)
{
    return log_wstring(log, text);
}
inline LogSink& operator<<(LogSink& log, std::u16string_view text)
{
    return log.write(text.data(), text.data() + text.size()), log;
}
inline LogSink& operator<<(LogSink& log, const char* text)
{
    return log_narrow_text(log, text);
}
inline LogSink& operator<<(LogSink& log, const std::string& text)
{
    return log_narrow_text(log, text.c_str());
}
inline LogSink& operator<<(LogSink& log, char16_t unit)
{
    return log.write(&unit, &unit + 1), log;
}
inline LogSink& operator<<(LogSink& log, int value)
{
    return log_int(log, value);
}
inline LogSink& operator<<(LogSink& log, double value)
{
    return log_double(log, value);
}
inline LogSink& operator<<(LogSink& log, bool value)
{
    return log_bool(log, value);
}
inline LogSink& operator<<(LogSink& log, std::pair<int32_t, int32_t> value)
{
    return log_pair(log, value);
}
// Unsigned and wider integers in decimal; pointers and handles as 0x and hexadecimal digits.
LogSink& operator<<(LogSink& log, unsigned int value);
LogSink& operator<<(LogSink& log, long value);
LogSink& operator<<(LogSink& log, unsigned long value);
LogSink& operator<<(LogSink& log, long long value);
LogSink& operator<<(LogSink& log, unsigned long long value);
LogSink& operator<<(LogSink& log, const void* pointer);
