// Runs the platform's package installer for the tests.
#include "install_package.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Starts the installer as a child process on the caller's environment, gathers its output through
// a pipe until the end, and then collects its exit status. install_package builds on run_installer
// and reduces the result to success or failure.
extern char** environ;

namespace test_support {

std::string built_package_folder()
{
    return std::string(WAVORIUM_BINARY_DIR) + "/package";
}

InstallerRun run_installer(const std::vector<std::string>& arguments, const std::vector<std::string>& wrapper)
{
    InstallerRun run;
    std::vector<std::string> words;
    // A wrapper such as strace traces the installer, and a traced program cannot run the leak
    // check of an address-sanitized build (the check itself attaches with ptrace).
    if (!wrapper.empty())
        words = { "env", "ASAN_OPTIONS=detect_leaks=0" };
    words.insert(words.end(), wrapper.begin(), wrapper.end());
    words.push_back(std::string(WAVORIUM_BINARY_DIR) + "/bin/installer");
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // These pointers refer to the strings in words, which must not change or go away before the
    // spawn.
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    int pipe_ends[2];
    // Close-on-exec keeps the child from holding the pipe's own descriptors; the copies made on 1
    // and 2 stay open.
    if (::pipe2(pipe_ends, O_CLOEXEC) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 2);
    pid_t pid = -1;
    int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_ends[1]);
    if (spawned == 0) {
        char buffer[4096];
        // Reading ends when the last write end closes, which is why the parent closes its own
        // first. Waiting before reading could hang, as a child that fills the pipe blocks until
        // someone reads.
        for (ssize_t got; (got = ::read(pipe_ends[0], buffer, sizeof buffer)) != 0;) {
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            run.output.append(buffer, size_t(got));
        }
    }
    ::close(pipe_ends[0]);
    if (spawned != 0)
        return run;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    // A child ended by a signal has no exit status and reports -1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

bool install_package(const std::string& package_folder)
{
    InstallerRun run = run_installer({ "install", package_folder });
    if (run.status != 0)
        std::fprintf(stderr, "installer install %s: status %d\n%s", package_folder.c_str(), run.status,
            run.output.c_str());
    return run.status == 0;
}

} // namespace test_support
