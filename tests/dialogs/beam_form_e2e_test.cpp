// The beaming form against a real OBEX server (obex_test -i, port 650) in a private network
// namespace the test makes, with a scripted second device beside it: the user's taps on a device
// and "btnBeam" deliver each file byte-identical to the device tapped, and only to it.
#include "dialog_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using namespace dialog_test;

namespace {

std::string pattern(size_t size)
{
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i)
        data[i] = char(i * 29 + i / 311);
    return data;
}

bool tool_runs(const char* command)
{
    return std::system(command) == 0;
}

} // namespace

TEST(BeamFormRealPeer, TheTappedDeviceReceivesEachFileByteIdentical)
{
    if (!tool_runs("command -v obex_test >/dev/null") || !tool_runs("unshare -rn true 2>/dev/null"))
        GTEST_SKIP() << "needs obex_test (openobex-apps) and user network namespaces";
    install_dialog_skin();
    const std::string form = std::string(WAVORIUM_TEST_PEERS) + "/dialogs_beam_form";
    struct Case {
        const char* name;
        size_t size;
        int row; // 0: the real server, 1: the scripted device
    } cases[] = { { "one.bin", 1, 0 }, { "three thousand.txt", 3000, 0 }, { "mega.dat", 1 << 20, 0 },
        { "other.bin", 3000, 1 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string data = pattern(c.size);
        write_host(host("Temp/") + c.name, data);
        const std::string inbox = test_support::make_temp_folder("beam_form_inbox");
        // The server serves one connection per "s"; its input stays open until the form is
        // done. The form starts once port 650 listens (state 0A in the namespace's tables).
        const std::string script = "ip link set lo up || exit 3\n"
                                   "cd '"
            + inbox
            + "' || exit 3\n"
              "(echo s; while [ ! -e form.done ]; do sleep 0.05; done) | obex_test -i > server.log 2>&1 &\n"
              "server=$!\n"
              "n=0; until cat /proc/net/tcp /proc/net/tcp6 2>/dev/null | awk '$2 ~ /:028A$/ && $4 == \"0A\"' "
              "| "
              "grep -q .; do\n"
              "  n=$((n+1)); [ $n -gt 400 ] && { touch form.done; kill $server; exit 4; }; sleep 0.05; done\n"
              "'"
            + form + "' 650 '\\Temp\\" + c.name + "' " + std::to_string(c.row)
            + " > form.out; code=$?\n"
              "touch form.done\n"
              "n=0; while kill -0 $server 2>/dev/null && [ $n -lt 200 ]; do n=$((n+1)); sleep 0.05; done\n"
              "kill $server 2>/dev/null; wait $server; exit $code\n";
        write_host(inbox + "/run.sh", script);
        const auto [out, status] = run("unshare -rn sh '" + inbox + "/run.sh' 2>&1");
        EXPECT_EQ(status, 0) << out << read_host(inbox + "/server.log") << read_host(inbox + "/form.out");
        const std::string received = read_host(inbox + "/" + c.name);
        const std::string expected_fake = "fake_received " + std::to_string(c.row == 1 ? c.size : 0) + "\n";
        EXPECT_EQ(read_host(inbox + "/form.out"), expected_fake);
        if (c.row == 0) {
            EXPECT_EQ(received.size(), data.size());
            EXPECT_TRUE(received == data);
        } else {
            EXPECT_FALSE(std::filesystem::exists(inbox + "/" + c.name));
        }
    }
}
