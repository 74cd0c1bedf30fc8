// ShellExecuteExW: device programs, files opened by their associated program, the host's opener.
//
// A file whose associated program is not a device program (the new device's media player, say)
// is handed to the host's opener: WAVORIUM_HOST_OPENER names it, else "xdg-open", started with
// the file's host path as its one argument (never through a shell) and reaped like every child.
#include "core/device.h"
#include "core/host_text.h"
#include "core/kernel_object.h"
#include "kernel/process.h"
#include "win/kernel.h"
#include "win/registry.h"
#include "win/shell.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Decided by content, not by name: a regular file whose first four bytes are the ELF mark. A
// missing file, a directory or a shorter file answers false, which sends ShellExecuteExW on to its
// next choice.
bool is_device_program(std::u16string_view device_path)
{
    std::string host;
    if (resolve_device_path(device_path, host, PathUse::existing) != ERROR_SUCCESS)
        return false;
    struct stat st;
    // Tested before the open, since opening a FIFO for reading would block until a writer came.
    if (::stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char magic[4] = {};
    bool elf = ::read(fd, magic, 4) == 4
        && std::memcmp(magic,
               "\x7F"
               "ELF",
               4)
            == 0;
    ::close(fd);
    return elf;
}

// Reads the key's default value (the null value name). A missing key, a value of another type and
// one outside the size limits all give an empty text, which callers take as "no association".
std::u16string read_default_text(HKEY root, const std::u16string& sub_key)
{
    HKEY key;
    if (RegOpenKeyExW(root, sub_key.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return {};
    DWORD type = 0, size = 0;
    std::u16string text;
    // The first query asks just for type and size. The size is in bytes: "bmpfile" with its
    // terminator is 16, giving a buffer of 9 units, the extra one ending a value stored without a
    // terminator.
    if (RegQueryValueExW(key, nullptr, nullptr, &type, nullptr, &size) == ERROR_SUCCESS
        && (type == REG_SZ || type == REG_EXPAND_SZ) && size >= 2 && size < 65536) {
        std::u16string buffer(size / 2 + 1, u'\0');
        if (RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size)
            == ERROR_SUCCESS)
            text = std::u16string(text_view(buffer.c_str()));
    }
    RegCloseKey(key);
    return text;
}

// The program and arguments of the type's open command, "%1" replaced by the file.
bool association_of(std::u16string_view file, std::u16string& program, std::u16string& arguments)
{
    // The dot must belong to the last part of the path: in "\My.Docs\readme" it comes before the
    // last slash, so the file has no type.
    size_t slash = file.find_last_of(u"\\/");
    size_t dot = file.find_last_of(u'.');
    if (dot == std::u16string_view::npos || (slash != std::u16string_view::npos && dot < slash))
        return false;
    // Two steps: the extension's key, dot included, names the class, and the class's key holds the
    // command.
    std::u16string file_class = read_default_text(HKEY_CLASSES_ROOT, std::u16string(file.substr(dot)));
    if (file_class.empty())
        return false;
    std::u16string command = read_default_text(HKEY_CLASSES_ROOT, file_class + u"\\Shell\\Open\\Command");
    if (command.empty())
        return false;
    size_t i = command.find_first_not_of(u" \t");
    if (i == std::u16string::npos)
        return false;
    size_t end;
    // A quoted program may contain blanks; a bare one ends at the first. From "\Windows\view.exe"
    // -f "%1" the program is \Windows\view.exe without its quotes and the arguments are -f "%1".
    if (command[i] == u'"') {
        end = command.find(u'"', i + 1);
        // Without a closing quote the rest of the command is the program. The step past the quote
        // then puts end beyond the text, where find_first_not_of() finds nothing and the arguments
        // stay empty.
        if (end == std::u16string::npos)
            end = command.size();
        program = command.substr(i + 1, end - i - 1);
        ++end;
    } else {
        end = command.find_first_of(u" \t", i);
        if (end == std::u16string::npos)
            end = command.size();
        program = command.substr(i, end - i);
    }
    size_t rest = command.find_first_not_of(u" \t", end);
    arguments = rest == std::u16string::npos ? std::u16string() : command.substr(rest);
    for (size_t at; (at = arguments.find(u"%1")) != std::u16string::npos;)
        arguments.replace(at, 2, file);
    return !program.empty();
}

// Takes over the process handle: it passes to the caller who asked for it with
// SEE_MASK_NOCLOSEPROCESS and is closed otherwise. Closing it does not end the process.
BOOL finish(LPSHELLEXECUTEINFOW info, HANDLE process)
{
    // Callers tell success by a value above 32 in hInstApp; the SE_ERR_ codes that fail() stores
    // lie below.
    info->hInstApp = reinterpret_cast<HINSTANCE>(uintptr_t(33));
    if (info->fMask & SEE_MASK_NOCLOSEPROCESS)
        info->hProcess = process;
    else
        CloseHandle(process);
    return TRUE;
}

// Reports a failure in both places a caller may look: the shell's code in hInstApp and the system
// error as the last error.
BOOL fail(LPSHELLEXECUTEINFOW info, DWORD error, uintptr_t shell_error)
{
    info->hInstApp = reinterpret_cast<HINSTANCE>(shell_error);
    set_error(error);
    return FALSE;
}

BOOL start_device_program(
    LPSHELLEXECUTEINFOW info, const std::u16string& program, const std::u16string& arguments)
{
    PROCESS_INFORMATION pi = {};
    // A copy, because CreateProcessW takes a writable command line. It holds the arguments alone;
    // the program is passed separately.
    std::u16string line = arguments;
    if (!CreateProcessW(
            program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi)) {
        // Fetched before anything else can change it. Every error but a missing file is reported
        // to the shell's caller as access denied.
        DWORD error = GetLastError();
        return fail(info, error, error == ERROR_FILE_NOT_FOUND ? SE_ERR_FNF : SE_ERR_ACCESSDENIED);
    }
    CloseHandle(pi.hThread);
    return finish(info, pi.hProcess);
}

} // namespace

} // namespace platform

using namespace platform;

BOOL ShellExecuteExW(LPSHELLEXECUTEINFOW info)
{
    if (!info || info->cbSize < sizeof(SHELLEXECUTEINFOW)) {
        set_error(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Cleared first, so the caller finds no stale handle after a failure or when it did not ask
    // for one.
    info->hProcess = nullptr;
    std::u16string_view verb = text_view(info->lpVerb);
    // An empty verb means the same as "open", in any letter case; other verbs are refused before
    // the file is looked at.
    if (!verb.empty() && !equal_no_case(verb, u"open"))
        return fail(info, ERROR_NOT_SUPPORTED, SE_ERR_NOASSOC);
    std::u16string file(text_view(info->lpFile));
    // One enclosing pair of quotes is removed. The size test keeps a lone quote from being taken
    // for both ends.
    if (file.size() >= 2 && file.front() == u'"' && file.back() == u'"')
        file = file.substr(1, file.size() - 2);
    std::string host;
    if (DWORD r = resolve_device_path(file, host, PathUse::existing); r != ERROR_SUCCESS)
        return fail(info, r, SE_ERR_PNF);
    struct stat st;
    if (::stat(host.c_str(), &st) != 0)
        return fail(info, ERROR_FILE_NOT_FOUND, SE_ERR_FNF);

    // A device program gets the caller's parameters. A document below gets the arguments of its
    // type's command instead, and lpParameters is not used.
    if (is_device_program(file))
        return start_device_program(info, file, std::u16string(text_view(info->lpParameters)));

    std::u16string program, arguments;
    // The associated program must itself be a device program; one that is missing or of another
    // format leaves the file to the host's opener.
    if (association_of(file, program, arguments) && is_device_program(program))
        return start_device_program(info, program, arguments);

    const char* opener = std::getenv("WAVORIUM_HOST_OPENER");
    auto process = spawn_host_process({ opener && *opener ? opener : "xdg-open", host }, true);
    if (!process)
        return fail(info, GetLastError(), SE_ERR_NOASSOC);
    // The host process gets a handle of its own here, so finish() can hand it out or close it just
    // as it does for a device program.
    return finish(info, kernel_insert(process));
}
