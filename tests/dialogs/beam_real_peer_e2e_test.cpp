// The beaming client against a real OBEX server (obex_test -i, port 650) in a private network
// namespace the test makes, so the port is its own: each file arrives byte-identical.
#include "temp_device.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Byte i is i * 13 + i / 509 cut to eight bits, so byte 1 is 13 and byte 513 is 14, although the
// product alone repeats every 256 bytes.
std::vector<char> pattern(size_t size)
{
    std::vector<char> data(size);
    for (size_t i = 0; i < size; ++i)
        data[i] = char(i * 13 + i / 509);
    return data;
}

// A file that cannot be opened gives an empty vector, so a transfer that never arrived fails the
// size comparison, even for the one-byte case.
std::vector<char> read_host_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool tool_runs(const char* command)
{
    return std::system(command) == 0;
}

} // namespace

TEST(BeamRealPeer, FilesArriveByteIdentical)
{
    // The second probe really creates a namespace, since a system can have the unshare tool and
    // still refuse it to ordinary users.
    if (!tool_runs("command -v obex_test >/dev/null") || !tool_runs("unshare -rn true 2>/dev/null"))
        GTEST_SKIP() << "needs obex_test (openobex-apps) and user network namespaces";
    std::string client = std::string(WAVORIUM_TEST_PEERS) + "/dialogs_beam_client";
    std::string device = test_support::temp_device_root();
    std::filesystem::create_directories(device + "/Temp");
    struct Case {
        const char* name;
        size_t size;
    } cases[] = { { "one.bin", 1 }, { "three thousand.txt", 3000 }, { "mega.dat", 1 << 20 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<char> data = pattern(c.size);
        std::string source = device + "/Temp/" + c.name;
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the client reads it.
        std::ofstream(source, std::ios::binary).write(data.data(), std::streamsize(data.size()));
        // Each case gets its own folder, so neither a received file nor a client.done left by an
        // earlier case can affect it. The server runs inside it and stores what it receives there.
        std::string inbox = test_support::make_temp_folder("beam_inbox");
        // The server serves one connection per "s"; its input stays open until the client is
        // done. The client starts once port 650 listens (state 0A in the namespace's tables).
        std::string script = "ip link set lo up || exit 3\n"
                             "cd '"
            + inbox
            + "' || exit 3\n"
              "(echo s; while [ ! -e client.done ]; do sleep 0.05; done) | obex_test -i > server.log 2>&1 &\n"
              "server=$!\n"
              "n=0; until cat /proc/net/tcp /proc/net/tcp6 2>/dev/null | awk '$2 ~ /:028A$/ && $4 == \"0A\"' | grep -q .; do\n"
              "  n=$((n+1)); [ $n -gt 400 ] && { touch client.done; kill $server; exit 4; }; sleep 0.05; "
              "done\n"
              "'"
            + client + "' 650 '\\Temp\\" + c.name
            + "'; code=$?\n"
              "touch client.done\n"
              "n=0; while kill -0 $server 2>/dev/null && [ $n -lt 200 ]; do n=$((n+1)); sleep 0.05; done\n"
              "kill $server 2>/dev/null; wait $server; exit $code\n";
        std::string script_path = inbox + "/run.sh";
        std::ofstream(script_path) << script;
        // Exit code 3 means the setup failed and 4 that the port was not listening after 400 waits
        // of 0.05 s, about 20 s; otherwise the client's own code comes through. It is saved before
        // client.done is touched, because later commands overwrite $?. The server then has about
        // 10 s to finish before it is killed.
        int status = std::system(("unshare -rn sh '" + script_path + "'").c_str());
        // WEXITSTATUS has a meaning only after a normal exit, so the test stops here if the shell
        // was ended by a signal.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << std::string(
            read_host_file(inbox + "/server.log").data(), read_host_file(inbox + "/server.log").size());
        std::vector<char> received = read_host_file(inbox + "/" + c.name);
        EXPECT_EQ(received.size(), data.size());
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing the contents of files up to
        // 1 MiB; the size check above gives the useful numbers.
        EXPECT_TRUE(received == data);
    }
}
