// Tests of the device's mail programs: started by their device paths as the explorer starts
// them, each keeps one message with its attachment in the outbox, or refuses and keeps nothing.
#include "core_test_support.h"
#include "temp_device.h"
#include "win/files.h"
#include "win/kernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string host(const std::string& relative)
{
    return test_support::temp_device_root() + "/" + relative;
}

void write_host(const std::string& relative, const std::string& bytes)
{
    fs::create_directories(fs::path(host(relative)).parent_path());
    std::ofstream(host(relative), std::ios::binary) << bytes;
}

std::string read_host(const std::string& relative)
{
    std::ifstream in(host(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A UTF-16LE file with its byte-order mark, as 8-bit text (the tests' names are ASCII).
std::string read_utf16_host(const std::string& relative)
{
    const std::string bytes = read_host(relative);
    if (bytes.size() < 2 || bytes.compare(0, 2, "\xFF\xFE") != 0)
        return "<no byte-order mark>";
    std::string text;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
        text += bytes[i + 1] == 0 ? bytes[i] : '?';
    return text;
}

std::vector<std::string> outbox()
{
    std::vector<std::string> names;
    if (fs::exists(host("Windows/Outbox")))
        for (const auto& entry : fs::directory_iterator(host("Windows/Outbox")))
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Runs a device program with the command line to its end; its exit code, -1 when it did not run.
long run(const char16_t* program, const std::u16string& command_line)
{
    std::u16string line = command_line;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(program, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi))
        return -1;
    CloseHandle(pi.hThread);
    long code = -1;
    if (core_test::wait_for_exit(pi.hProcess, 60000)) {
        DWORD exit_code = 0;
        GetExitCodeProcess(pi.hProcess, &exit_code);
        code = long(exit_code);
    }
    CloseHandle(pi.hProcess);
    return code;
}

class MailTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The device is in use: its \Windows holds the mail programs.
        ASSERT_NE(GetFileAttributesW(u"\\Windows\\Tmail.exe"), INVALID_FILE_ATTRIBUTES);
        write_host("My Documents/mail/song.wav", "RIFF song");
        write_host("My Documents/mail/a b.mp3", "ID3 with spaces");
        fs::create_directories(host("My Documents/mail/folder"));
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(host("My Documents/mail"), ignored);
        fs::remove_all(host("Windows/Outbox"), ignored);
    }
};

TEST_F(MailTest, BothProgramsAreOnTheDevice)
{
    for (const char16_t* program : { u"\\Windows\\Tmail.exe", u"\\Windows\\pmail.exe" }) {
        const DWORD attributes = GetFileAttributesW(program);
        ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(attributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
    }
}

TEST_F(MailTest, AProgramThatDiffersFromTheBuiltOneIsPlacedAnewByTheNextProcess)
{
    // As on a device kept from an older build: the next process of the device puts it right.
    write_host("Windows/pmail.exe", "not a program");
    EXPECT_EQ(run(u"\\Windows\\pmail.exe", u"-attach \"\\My Documents\\mail\\song.wav\""), -1);
    EXPECT_EQ(core_test::run_peer(u"args 0"), 0);
    EXPECT_EQ(run(u"\\Windows\\pmail.exe", u"-attach \"\\My Documents\\mail\\song.wav\""), 0);
    EXPECT_EQ(outbox(), (std::vector<std::string> { "msg1.txt", "msg1_song.wav" }));
}

TEST_F(MailTest, EachMessageKeepsItsAttachmentAndNamesIt)
{
    struct Case {
        const char16_t* program;
        const char16_t* command_line;
        std::string attachment; // in the outbox
        std::string contents;
        std::string text;
    } cases[] = {
        { u"\\Windows\\Tmail.exe", u"-attach \"\\My Documents\\mail\\song.wav\"", "msg1_song.wav",
            "RIFF song",
            "program=\\Windows\\Tmail.exe\r\nattachment=msg1_song.wav\r\nsource=\\My "
            "Documents\\mail\\song.wav\r\n" },
        // Without quotes the rest of the line is still one path.
        { u"\\Windows\\pmail.exe", u"-attach \\My Documents\\mail\\a b.mp3", "msg2_a b.mp3",
            "ID3 with spaces",
            "program=\\Windows\\pmail.exe\r\nattachment=msg2_a b.mp3\r\nsource=\\My Documents\\mail\\a "
            "b.mp3\r\n" },
        // The same file again is a message of its own.
        { u"\\Windows\\Tmail.exe", u"-attach \"\\My Documents\\mail\\song.wav\"", "msg3_song.wav",
            "RIFF song",
            "program=\\Windows\\Tmail.exe\r\nattachment=msg3_song.wav\r\nsource=\\My "
            "Documents\\mail\\song.wav\r\n" },
    };
    std::vector<std::string> expected;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attachment);
        ++n;
        EXPECT_EQ(run(c.program, c.command_line), 0);
        EXPECT_EQ(read_host("Windows/Outbox/" + c.attachment), c.contents);
        EXPECT_EQ(read_utf16_host("Windows/Outbox/msg" + std::to_string(n) + ".txt"), c.text);
        expected.push_back(c.attachment);
        expected.push_back("msg" + std::to_string(n) + ".txt");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(outbox(), expected);
    }
    // The attached file itself is left as it was.
    EXPECT_EQ(read_host("My Documents/mail/song.wav"), "RIFF song");
}

TEST_F(MailTest, RefusalsKeepNothing)
{
    struct Case {
        const char16_t* command_line;
        long status;
    } cases[] = {
        { u"-attach \"\\My Documents\\mail\\missing.wav\"", 2 },
        { u"-attach \"\\My Documents\\mail\\folder\"", 2 }, { u"-attach \"\"", 2 },
        { u"\"\\My Documents\\mail\\song.wav\"", 2 }, { u"-to someone", 2 },
        // ".." stops at the device's root: this names \etc\passwd of the device, which it lacks.
        { u"-attach \"\\..\\..\\..\\etc\\passwd\"", 2 }, { u"-attach song.wav", 2 }, // not a device path
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(
            std::string(c.command_line, c.command_line + std::char_traits<char16_t>::length(c.command_line)));
        EXPECT_EQ(run(u"\\Windows\\Tmail.exe", c.command_line), c.status);
        EXPECT_EQ(outbox(), std::vector<std::string> {});
    }
    // With no command line at all.
    EXPECT_EQ(run(u"\\Windows\\Tmail.exe", u""), 64);
}

TEST_F(MailTest, TwoProgramsAtOnceTakeTwoNumbers)
{
    std::vector<HANDLE> processes;
    for (const char16_t* program : { u"\\Windows\\Tmail.exe", u"\\Windows\\pmail.exe" }) {
        std::u16string line = u"-attach \"\\My Documents\\mail\\song.wav\"";
        PROCESS_INFORMATION pi = {};
        ASSERT_TRUE(
            CreateProcessW(program, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi));
        CloseHandle(pi.hThread);
        processes.push_back(pi.hProcess);
    }
    for (HANDLE process : processes) {
        EXPECT_TRUE(core_test::wait_for_exit(process, 60000));
        DWORD code = 1;
        GetExitCodeProcess(process, &code);
        EXPECT_EQ(code, 0u);
        CloseHandle(process);
    }
    EXPECT_EQ(
        outbox(), (std::vector<std::string> { "msg1.txt", "msg1_song.wav", "msg2.txt", "msg2_song.wav" }));
}

} // namespace
