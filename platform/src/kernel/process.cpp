// CreateProcessW for device programs, process handles, exit codes and the reaping of children.
//
// A device program is the host executable (ELF) that lies at its device path; it is started
// with argv = {host path, command line} (the command line as one argument, never through a
// shell) and the environment of this process, WAVORIUM_DEVICE naming this device. Every child
// has a reaper thread of its own blocked in waitpid for that pid alone.
#include "kernel/process.h"
#include "core/device.h"
#include "core/host_text.h"
#include "win/kernel.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {

// The primary thread of a started process: its handle only answers CloseHandle.
class ProcessThreadObject : public KernelObject {
public:
    explicit ProcessThreadObject(std::shared_ptr<ProcessObject> process)
        : m_process(std::move(process))
    {
    }
    KernelType type() const override { return KernelType::other; }

private:
    std::shared_ptr<ProcessObject> m_process;
};

std::vector<std::string> child_environment()
{
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        std::string entry(*e);
        if (entry.rfind("WAVORIUM_DEVICE=", 0) == 0 || entry.rfind("WAVORIUM_PROGRAM_PATH=", 0) == 0)
            continue;
        env.push_back(std::move(entry));
    }
    env.push_back("WAVORIUM_DEVICE=" + device_root());
    return env;
}

DWORD error_of_spawn(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
        return ERROR_ACCESS_DENIED;
    case ENOEXEC:
        return ERROR_BAD_EXE_FORMAT;
    case ENOMEM:
    case EAGAIN:
        return ERROR_NOT_ENOUGH_MEMORY;
    default:
        return ERROR_GEN_FAILURE;
    }
}

bool is_host_executable(const std::string& host, DWORD& error)
{
    struct stat st;
    if (::stat(host.c_str(), &st) != 0) {
        error = ERROR_FILE_NOT_FOUND;
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = ERROR_ACCESS_DENIED;
        return false;
    }
    int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = ERROR_ACCESS_DENIED;
        return false;
    }
    unsigned char magic[4] = {};
    ssize_t n = ::read(fd, magic, sizeof magic);
    ::close(fd);
    if (n != 4
        || std::memcmp(magic,
               "\x7F"
               "ELF",
               4)
            != 0) {
        error = ERROR_BAD_EXE_FORMAT;
        return false;
    }
    return true;
}

// Splits "\"\Windows\a.exe\" args" or "\Windows\a.exe args" into program and arguments.
void split_command_line(std::u16string_view line, std::u16string& program, std::u16string& arguments)
{
    size_t i = 0;
    while (i < line.size() && (line[i] == u' ' || line[i] == u'\t'))
        ++i;
    if (i < line.size() && line[i] == u'"') {
        size_t close = line.find(u'"', i + 1);
        if (close == std::u16string_view::npos)
            close = line.size();
        program = std::u16string(line.substr(i + 1, close - i - 1));
        i = close + 1;
    } else {
        size_t end = line.find_first_of(u" \t", i);
        if (end == std::u16string_view::npos)
            end = line.size();
        program = std::u16string(line.substr(i, end - i));
        i = end;
    }
    while (i < line.size() && (line[i] == u' ' || line[i] == u'\t'))
        ++i;
    arguments = i < line.size() ? std::u16string(line.substr(i)) : std::u16string();
}

} // namespace

bool ProcessObject::wait(DWORD milliseconds)
{
    std::unique_lock lock(m_mutex);
    if (milliseconds == INFINITE) {
        m_ended_signal.wait(lock, [&] { return m_ended; });
        return true;
    }
    return m_ended_signal.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return m_ended; });
}

bool ProcessObject::ended()
{
    std::lock_guard lock(m_mutex);
    return m_ended;
}

DWORD ProcessObject::exit_code()
{
    std::lock_guard lock(m_mutex);
    return m_exit_code;
}

bool ProcessObject::terminate(UINT exit_code)
{
    std::unique_lock lock(m_mutex);
    if (m_ended)
        return true;
    if (!m_collecting) {
        if (!m_terminated) {
            m_terminated = true;
            m_terminate_code = exit_code;
        }
        // The pid cannot have been reused: the reaper marks the child collecting, under this lock,
        // before it collects it.
        if (::kill(m_pid, SIGKILL) != 0)
            return false;
    }
    // Returns once the process is gone, so that what it held (its windows, its locks) is seen
    // as gone by every later call; the reaper tells.
    m_ended_signal.wait_for(lock, std::chrono::seconds(30), [&] { return m_ended; });
    return true;
}

void ProcessObject::set_collecting()
{
    std::lock_guard lock(m_mutex);
    m_collecting = true;
}

void ProcessObject::set_ended(int status)
{
    std::lock_guard lock(m_mutex);
    if (m_terminated)
        m_exit_code = m_terminate_code;
    else if (WIFEXITED(status))
        m_exit_code = DWORD(WEXITSTATUS(status));
    else if (WIFSIGNALED(status))
        m_exit_code = DWORD(128 + WTERMSIG(status));
    else
        m_exit_code = 0;
    m_ended = true;
    m_ended_signal.notify_all();
}

std::shared_ptr<ProcessObject> spawn_host_process(const std::vector<std::string>& argv, bool search_path)
{
    if (argv.empty()) {
        set_error(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> env = child_environment();
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // A device program inherits nothing but the standard streams: a descriptor the starter holds
    // (a lock, a log, a pipe whose reader waits for its end) must not live on in a program that may
    // outlast it, as the device shell does.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = 0;
    int r = search_path ? ::posix_spawnp(&pid, args[0], &actions, &attr, args.data(), envp.data())
                        : ::posix_spawn(&pid, args[0], &actions, &attr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (r != 0) {
        set_error(error_of_spawn(r));
        return nullptr;
    }
    auto process = std::make_shared<ProcessObject>(pid);
    std::thread([process] {
        siginfo_t info;
        while (::waitid(P_PID, id_t(process->pid()), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) { }
        process->set_collecting();
        int status = 0;
        pid_t done;
        while ((done = ::waitpid(process->pid(), &status, 0)) < 0 && errno == EINTR) { }
        // ECHILD: SIGCHLD is ignored in this process and the system reaped the child itself.
        process->set_ended(done < 0 ? 0 : status);
    }).detach();
    return process;
}

bool process_wait(HANDLE process, DWORD milliseconds)
{
    auto object = kernel_get<ProcessObject>(process, KernelType::process);
    return object && object->wait(milliseconds);
}

DWORD process_exit_code(HANDLE process)
{
    auto object = kernel_get<ProcessObject>(process, KernelType::process);
    return object ? object->exit_code() : STILL_ACTIVE;
}

} // namespace platform

using namespace platform;

BOOL CreateProcessW(LPCWSTR image_name, LPWSTR command_line, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES,
    BOOL, DWORD, LPVOID, LPCWSTR, LPSTARTUPINFOW, LPPROCESS_INFORMATION process_information)
{
    std::u16string program, arguments;
    if (image_name && *image_name) {
        program = std::u16string(text_view(image_name));
        arguments = std::u16string(text_view(command_line));
    } else if (command_line && *command_line) {
        split_command_line(text_view(command_line), program, arguments);
    }
    if (program.empty()) {
        set_error(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string host;
    if (DWORD r = resolve_device_path(program, host, PathUse::existing); r != ERROR_SUCCESS) {
        set_error(r);
        return FALSE;
    }
    DWORD error = ERROR_SUCCESS;
    if (!is_host_executable(host, error)) {
        set_error(error);
        return FALSE;
    }
    std::vector<std::string> argv { host };
    if (!arguments.empty())
        argv.push_back(to_utf8(arguments));
    auto process = spawn_host_process(argv, false);
    if (!process)
        return FALSE;
    HANDLE process_handle = kernel_insert(process);
    HANDLE thread_handle = kernel_insert(std::make_shared<ProcessThreadObject>(process));
    if (process_information) {
        process_information->hProcess = process_handle;
        process_information->hThread = thread_handle;
        process_information->dwProcessId = DWORD(process->pid());
        process_information->dwThreadId = DWORD(process->pid());
    } else {
        CloseHandle(process_handle);
        CloseHandle(thread_handle);
    }
    return TRUE;
}

BOOL GetExitCodeProcess(HANDLE process, LPDWORD exit_code)
{
    auto object = kernel_get<ProcessObject>(process, KernelType::process);
    if (!object)
        return FALSE;
    if (!exit_code) {
        set_error(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *exit_code = object->exit_code();
    return TRUE;
}

BOOL TerminateProcess(HANDLE process, UINT exit_code)
{
    auto object = kernel_get<ProcessObject>(process, KernelType::process);
    if (!object)
        return FALSE;
    if (!object->terminate(exit_code)) {
        set_error(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return TRUE;
}

DWORD GetCurrentProcessId()
{
    return DWORD(::getpid());
}
