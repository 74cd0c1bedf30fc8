// Tests of the timed start: the scheduler starts a program with "AppRunAtTime", never early.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "document_test_support.h"
#include "foundation/date_time.h"
#include "foundation/file_info.h"
#include "win/kernel.h"
#include "win/notify.h"

using namespace document_test;

namespace {

// Asks CeRunAppAtTime to start a small peer program and follows the result through two files. The
// peer appends its argument and start time to timed_start.txt, while notify.dat holds the requests
// still waiting. Each test calls install_peer first, then makes its requests and polls the peer's
// file.
const std::u16string program = u"\\Program Files\\Timed\\timed_start.exe";

void install_peer()
{
    FileInfo(u"\\Temp").exists();
    std::string folder = host_path(u"\\Program Files\\Timed");
    ASSERT_EQ(system(("mkdir -p '" + folder + "' '" + host_path(u"\\Temp") + "'").c_str()), 0);
    ASSERT_EQ(
        system(("cp '" WAVORIUM_TEST_PEERS "/document_timed_start' '" + host_path(program) + "'").c_str()),
        0);
    // The peer appends, so a line left from an earlier test would pass for a new start.
    std::remove(host_path(u"\\Temp\\timed_start.txt").c_str());
}

BOOL request_at(const std::u16string& app, const DateTime& time)
{
    SYSTEMTIME record = time.to_systemtime();
    return CeRunAppAtTime(reinterpret_cast<LPCWSTR>(app.c_str()), &record);
}

DateTime seconds_from_now(double seconds)
{
    // DateTime counts units of 100 ns, so 2.0 seconds adds 20000000.
    return DateTime(DateTime::now().value() + static_cast<uint64_t>(seconds * 10000000.0));
}

// The lines the peer wrote, waiting up to the given time for at least one.
std::string wait_for_start(double seconds)
{
    // Returns as soon as the file has content, or an empty string when the time runs out. A test
    // that expects no start therefore waits the full time.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(int(seconds * 1000));
    std::string text;
    while (std::chrono::steady_clock::now() < deadline) {
        text = read_host_file(host_path(u"\\Temp\\timed_start.txt"));
        if (!text.empty())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return text;
}

} // namespace

TEST(TimedStart, StartsTheProgramNotBeforeItsTime)
{
    install_peer();
    // A first request far ahead is replaced by the nearer one: the program starts once.
    ASSERT_TRUE(request_at(program, seconds_from_now(3600)));
    DateTime when = seconds_from_now(2.0);
    SYSTEMTIME record = when.to_systemtime();
    FILETIME requested {};
    ASSERT_TRUE(SystemTimeToFileTime(&record, &requested));
    ASSERT_TRUE(CeRunAppAtTime(reinterpret_cast<LPCWSTR>(program.c_str()), &record));
    // Read straight after the request, two seconds ahead of its time, to catch a program started
    // at once.
    EXPECT_TRUE(read_host_file(host_path(u"\\Temp\\timed_start.txt")).empty());

    std::string text = wait_for_start(10.0);
    ASSERT_FALSE(text.empty());
    size_t tab = text.find('\t');
    ASSERT_NE(tab, std::string::npos);
    EXPECT_EQ(text.substr(0, tab), "AppRunAtTime");
    // The line is "AppRunAtTime", a tab, the number and a newline; stoull stops at the newline.
    unsigned long long started = std::stoull(text.substr(tab + 1));
    unsigned long long asked
        = (static_cast<unsigned long long>(requested.dwHighDateTime) << 32) | requested.dwLowDateTime;
    EXPECT_GE(started, asked);
    // Stricter than the check above: SYSTEMTIME holds whole milliseconds, while this value may
    // have a finer part that the conversion dropped.
    EXPECT_GE(started, when.value());

    // Used up: it is not started again, and the kept requests are empty.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
    // The text was read before the pause, so a second start would have made the file longer.
    EXPECT_EQ(read_host_file(host_path(u"\\Temp\\timed_start.txt")), text);
    EXPECT_EQ(read_host_file(host_path(u"\\Windows\\notify.dat")), "");
}

TEST(TimedStart, WithdrawnRequestStartsNothing)
{
    install_peer();
    ASSERT_TRUE(request_at(program, seconds_from_now(1.0)));
    EXPECT_NE(read_host_file(host_path(u"\\Windows\\notify.dat")).find("timed_start.exe"), std::string::npos);
    // A null time withdraws the program's request.
    ASSERT_TRUE(CeRunAppAtTime(reinterpret_cast<LPCWSTR>(program.c_str()), nullptr));
    // Waits well past the requested second, so a start that ignored the withdrawal would be seen.
    EXPECT_TRUE(wait_for_start(2.5).empty());
    EXPECT_EQ(read_host_file(host_path(u"\\Windows\\notify.dat")), "");
}
