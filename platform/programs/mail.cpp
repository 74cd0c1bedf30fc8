// The device's mail programs, \Windows\Tmail.exe and \Windows\pmail.exe (both this program): a
// message with one attached file goes into the device's outbox.
//
//     Tmail.exe -attach "\My Documents\song.wav"
//
// The text after "-attach " (outer double quotes removed) is the path of one existing file of the
// device. The outbox is \Windows\Outbox; message n is two files there: "msg<n>_<file name>", a
// copy of the attachment, and "msg<n>.txt" (UTF-16 with a byte-order mark, key=value lines) that
// names it:
//
//     program=\Windows\Tmail.exe
//     attachment=msg<n>_song.wav
//     source=\My Documents\song.wav
//
// n is the first number without a message. Both files are written under temporary names and
// renamed into place, the text last, so the outbox never holds half a message. Exit status 0 when
// the message is kept; 2 when it is refused before anything is written (no "-attach", no such
// file, a folder); 1 when writing it failed (nothing of it is left); 64 for a missing command line.
#include "core/device.h"
#include "core/host_text.h"
#include "win/files.h"
#include "win/kernel.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

using namespace platform;

namespace {

constexpr int exit_failed = 1;
constexpr int exit_refused = 2;
constexpr int exit_usage = 64;

const char16_t outbox[] = u"\\Windows\\Outbox";
const char16_t temporary_suffix[] = u".~new";

void report(const std::string& text)
{
    std::fprintf(stderr, "mail: %s\n", text.c_str());
}

std::string narrow(const std::u16string& text)
{
    return to_utf8(text);
}

// The attachment's path: what follows "-attach ", without one pair of enclosing quotes.
bool attachment_of(const std::u16string& command_line, std::u16string& path)
{
    const std::u16string option = u"-attach ";
    size_t start = command_line.find_first_not_of(u" \t");
    if (start == std::u16string::npos || command_line.compare(start, option.size(), option) != 0)
        return false;
    path = command_line.substr(start + option.size());
    if (path.size() >= 2 && path.front() == u'"' && path.back() == u'"')
        path = path.substr(1, path.size() - 2);
    return !path.empty();
}

std::u16string file_name_of(const std::u16string& path)
{
    const size_t separator = path.find_last_of(u"\\/");
    return separator == std::u16string::npos ? path : path.substr(separator + 1);
}

bool exists(const std::u16string& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool write_text_file(const std::u16string& path, const std::u16string& text)
{
    HANDLE file
        = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    std::u16string bytes = u"\xFEFF" + text;
    DWORD written = 0;
    const DWORD size = DWORD(bytes.size() * sizeof(char16_t));
    bool ok = WriteFile(file, bytes.data(), size, &written, nullptr) && written == size;
    ok = CloseHandle(file) && ok;
    return ok;
}

// Holds the device's mail lock (in its runtime folder) for the life of the object, so that two
// mail programs never pick the same message number.
class MailLock {
public:
    MailLock()
        : m_fd(::open(runtime_path("mail.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
        if (m_fd >= 0)
            while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) { }
    }
    ~MailLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    MailLock(const MailLock&) = delete;
    MailLock& operator=(const MailLock&) = delete;
    bool held() const { return m_fd >= 0; }

private:
    int m_fd;
};

int keep_message(const std::u16string& program, const std::u16string& source)
{
    const DWORD attributes = GetFileAttributesW(source.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        report("no such file: " + narrow(source));
        return exit_refused;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        report("a folder cannot be attached: " + narrow(source));
        return exit_refused;
    }
    if (!exists(outbox) && !CreateDirectoryW(outbox, nullptr) && !exists(outbox)) {
        report("cannot create the outbox " + narrow(outbox));
        return exit_failed;
    }
    MailLock lock;
    if (!lock.held()) {
        report("cannot take the mail lock");
        return exit_failed;
    }
    const std::u16string folder = std::u16string(outbox) + u"\\";
    const std::u16string name = file_name_of(source);
    std::u16string number, text_path, attachment_name, attachment_path;
    for (int n = 1;; ++n) {
        number = from_utf8(std::to_string(n));
        text_path = folder + u"msg" + number + u".txt";
        attachment_name = u"msg" + number + u"_" + name;
        attachment_path = folder + attachment_name;
        if (!exists(text_path) && !exists(attachment_path))
            break;
    }
    const std::u16string attachment_temporary = attachment_path + temporary_suffix;
    const std::u16string text_temporary = text_path + temporary_suffix;
    DeleteFileW(attachment_temporary.c_str());
    DeleteFileW(text_temporary.c_str());
    const std::u16string text
        = u"program=" + program + u"\r\nattachment=" + attachment_name + u"\r\nsource=" + source + u"\r\n";
    bool ok = CopyFileW(source.c_str(), attachment_temporary.c_str(), TRUE)
        && write_text_file(text_temporary, text)
        && MoveFileW(attachment_temporary.c_str(), attachment_path.c_str());
    if (ok && !MoveFileW(text_temporary.c_str(), text_path.c_str())) {
        DeleteFileW(attachment_path.c_str());
        ok = false;
    }
    if (!ok) {
        const DWORD error = GetLastError();
        DeleteFileW(attachment_temporary.c_str());
        DeleteFileW(text_temporary.c_str());
        report("cannot keep the message with " + narrow(source) + " (error " + std::to_string(error) + ")");
        return exit_failed;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        report("usage: Tmail.exe -attach \"PATH\"");
        return exit_usage;
    }
    std::u16string source;
    if (!attachment_of(from_utf8(argv[1]), source)) {
        report("nothing to attach: the command line is not -attach \"PATH\"");
        return exit_refused;
    }
    std::u16string program = device_path_of_host(argv[0]);
    if (program.empty())
        program = from_utf8(argv[0]);
    return keep_message(program, source);
}
