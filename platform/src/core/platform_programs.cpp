// The device's own programs: found beside the platform library, copied into \Windows.
#include "core/platform_programs.h"

#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// Finds the platform's mail program on the host and installs a copy under each of these names,
// skipping copies that already match. place_platform_programs gets the source from
// find_mail_program, compares file status and lets copy_program do the writing. The copy takes
// over the source's modification time, and that is what lets the next run recognise it as current.
const char* const mail_program_names[] = { "Tmail.exe", "pmail.exe" };

bool is_executable(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string folder_of(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Compares only size and modification time, never the bytes, so a changed program with the same
// size and time counts as unchanged.
bool same_file_contents_stamp(const struct stat& a, const struct stat& b)
{
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec
        && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Copies `from` to `to` through a new file of this process beside it, with the source's times.
bool copy_program(const std::string& from, const struct stat& source, const std::string& to)
{
    // The process id keeps two processes from writing the same temporary file, and staying in the
    // target's folder keeps the rename within one folder.
    const std::string temporary = to + ".~new" + std::to_string(::getpid());
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    const int out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    std::vector<char> buffer(65536);
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n == 0)
            break;
        if (n < 0) {
            ok = false;
            break;
        }
        // write may accept fewer bytes than asked, so the rest of the block is offered again until
        // it is all out.
        for (ssize_t done = 0; ok && done < n;) {
            const ssize_t w = ::write(out, buffer.data() + done, size_t(n - done));
            if (w <= 0)
                ok = false;
            else
                done += w;
        }
        if (!ok)
            break;
    }
    ::close(in);
    const struct timespec times[2] = { source.st_atim, source.st_mtim };
    // The times are set after the last write, because a later write would move the modification
    // time on again.
    ok = ok && ::futimens(out, times) == 0;
    // close stands first so that it runs even after an earlier failure, and its own error still
    // stops the rename.
    ok = (::close(out) == 0) && ok;
    ok = ok && ::rename(temporary.c_str(), to.c_str()) == 0;
    if (!ok)
        ::unlink(temporary.c_str());
    return ok;
}

} // namespace

std::string find_platform_program(const char* name, const char* variable)
{
    // A non-empty variable is final: when it names no executable, the result is empty and the
    // folders are not searched.
    if (const char* named = std::getenv(variable); named && *named)
        return is_executable(named) ? std::string(named) : std::string();
    std::vector<std::string> folders;
    Dl_info info {};
    // The address of this very function leads to the module that contains it, whose folder is
    // searched before the running program's.
    if (::dladdr(reinterpret_cast<void*>(&find_platform_program), &info) != 0 && info.dli_fname)
        folders.push_back(folder_of(info.dli_fname));
    // readlink adds no terminator, so the string below is built from the returned length.
    char exe[4096];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0)
        folders.push_back(folder_of(std::string(exe, size_t(n))));
    for (const std::string& folder : folders)
        for (const char* relative : { "/", "/bin/", "/../bin/" })
            if (const std::string candidate = folder + relative + name; is_executable(candidate))
                return candidate;
    return std::string();
}

std::string find_mail_program()
{
    return find_platform_program("mail", "WAVORIUM_MAIL");
}

bool place_platform_programs(const std::string& windows_host_folder)
{
    const std::string program = find_mail_program();
    struct stat source;
    if (program.empty() || ::stat(program.c_str(), &source) != 0)
        return false;
    bool ok = true;
    for (const char* name : mail_program_names) {
        const std::string target = windows_host_folder + "/" + name;
        struct stat placed;
        if (::stat(target.c_str(), &placed) == 0 && same_file_contents_stamp(placed, source))
            continue;
        // The copy comes before && so that the second name is still attempted after the first one
        // failed.
        ok = copy_program(program, source, target) && ok;
    }
    return ok;
}

} // namespace platform
