// Tests of the File stream and its open modes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/file.h"
#include "win/files.h"

namespace {

// Checks the File stream in its read, write, append and read-write modes against real files in one
// device folder. The helpers write_file and read_all open and close the file by themselves, so a
// test can compare what reached the disk. Reading and writing share one position, which most tests
// follow step by step. A file that did not open answers each call with zero or false.
const std::u16string folder = u"\\file_test";

class FileTest : public ::testing::Test {
protected:
    // The result is not checked because the folder remains from the test before. Files remain as
    // well, so each test uses names of its own.
    void SetUp() override { CreateDirectoryW(folder.c_str(), nullptr); }

    static std::u16string path(const char16_t* name) { return folder + u"\\" + name; }

    static void write_file(const std::u16string& file, const std::string& bytes)
    {
        File out(file, File::mode_write);
        ASSERT_TRUE(out.is_open());
        ASSERT_EQ(out.write(bytes.data(), static_cast<uint32_t>(bytes.size())), bytes.size());
    }

    // An empty file skips the read. The check inside is an EXPECT because an ASSERT cannot be used
    // in a function that returns a value.
    static std::string read_all(const std::u16string& file)
    {
        File in(file, File::mode_read);
        std::string bytes(in.size(), '\0');
        if (!bytes.empty()) {
            EXPECT_EQ(in.read(bytes.data(), static_cast<uint32_t>(bytes.size())), bytes.size());
        }
        return bytes;
    }
};

TEST_F(FileTest, MissingFileInReadModeStaysClosed)
{
    // Read mode does not create the file. The calls below must all be harmless on the closed
    // object, and close reports that there was nothing to close.
    File file(path(u"missing.bin"), File::mode_read);
    EXPECT_FALSE(file.is_open());
    char buffer[4];
    EXPECT_EQ(file.read(buffer, 4), 0u);
    EXPECT_EQ(file.write(buffer, 4), 0u);
    EXPECT_EQ(file.size(), 0u);
    EXPECT_EQ(file.position(), 0u);
    EXPECT_FALSE(file.seek(0));
    EXPECT_EQ(file.skip(3), 0);
    EXPECT_FALSE(file.truncate(0));
    file.flush();
    EXPECT_FALSE(file.close());
}

TEST_F(FileTest, WriteModeCreatesOrEmpties)
{
    write_file(path(u"a.bin"), "hello world");
    // The second text is shorter on purpose: without emptying, the file would read "hillo world".
    write_file(path(u"a.bin"), "hi");
    EXPECT_EQ(read_all(path(u"a.bin")), "hi");
}

TEST_F(FileTest, AppendModeWritesAfterTheLastByte)
{
    {
        File fresh(path(u"log.txt"), File::mode_append);
        ASSERT_TRUE(fresh.is_open());
        EXPECT_EQ(fresh.position(), 0u);
        EXPECT_EQ(fresh.write("abc", 3), 3u);
    }
    {
        File existing(path(u"log.txt"), File::mode_append);
        ASSERT_TRUE(existing.is_open());
        // The position starts at the old length, so the next write continues after "abc".
        EXPECT_EQ(existing.position(), 3u);
        EXPECT_EQ(existing.write("de", 2), 2u);
    }
    EXPECT_EQ(read_all(path(u"log.txt")), "abcde");
}

TEST_F(FileTest, ReadWriteModeCreatesAndKeepsContents)
{
    {
        File file(path(u"rw.bin"), File::mode_read_write);
        ASSERT_TRUE(file.is_open());
        EXPECT_EQ(file.write("0123456789", 10), 10u);
    }
    File file(path(u"rw.bin"), 7);
    ASSERT_TRUE(file.is_open());
    EXPECT_EQ(file.size(), 10u);
    ASSERT_TRUE(file.seek(4));
    char pair[2];
    EXPECT_EQ(file.read(pair, 2), 2u);
    EXPECT_EQ(std::string(pair, 2), "45");
    // The read moved the position from 4 to 6, so these bytes go to 6 and 7 and the position ends
    // at 8.
    EXPECT_EQ(file.write("xy", 2), 2u);
    EXPECT_EQ(file.position(), 8u);
    // The cut at 5 also drops the "xy" just written.
    ASSERT_TRUE(file.truncate(5));
    EXPECT_EQ(file.size(), 5u);
    // Closed before read_all, whose open shares the file for reading only and so fails while a
    // writer has it open.
    file.close();
    EXPECT_FALSE(file.is_open());
    EXPECT_EQ(read_all(path(u"rw.bin")), "01234");
}

TEST_F(FileTest, ZeroCountsDoNothing)
{
    write_file(path(u"z.bin"), "abc");
    File file(path(u"z.bin"), File::mode_read_write);
    ASSERT_TRUE(file.seek(1));
    // With a count of 0 the buffer is not touched, so null is allowed.
    EXPECT_EQ(file.read(nullptr, 0), 0u);
    EXPECT_EQ(file.write(nullptr, 0), 0u);
    EXPECT_EQ(file.skip(0), 0);
    EXPECT_EQ(file.position(), 1u);
}

TEST_F(FileTest, SkipReportsTheDistanceMoved)
{
    write_file(path(u"s.bin"), "0123456789");
    File file(path(u"s.bin"), File::mode_read);
    // The result is the signed distance: 4 forward and 3 back leave position 1. Five more back
    // would be -4, so that move is refused and the position stays.
    EXPECT_EQ(file.skip(4), 4);
    EXPECT_EQ(file.skip(-3), -3);
    EXPECT_EQ(file.position(), 1u);
    // Before the start the move fails and nothing is reported.
    EXPECT_EQ(file.skip(-5), 0);
    EXPECT_EQ(file.position(), 1u);
    // Past the end is allowed, as on the device.
    EXPECT_EQ(file.skip(20), 20);
    char byte;
    EXPECT_EQ(file.read(&byte, 1), 0u);
}

TEST_F(FileTest, OpensWithReadSharingOnly)
{
    write_file(path(u"shared.bin"), "data");
    File reader(path(u"shared.bin"), File::mode_read);
    ASSERT_TRUE(reader.is_open());
    File second_reader(path(u"shared.bin"), File::mode_read);
    EXPECT_TRUE(second_reader.is_open());
    // The refused open must come before any emptying, since two readers still have the file open.
    File writer(path(u"shared.bin"), File::mode_write);
    EXPECT_FALSE(writer.is_open());
}

TEST_F(FileTest, ExpandsMacrosInThePath)
{
    // Forward slashes in the path reach the same file as the backslash form read below.
    File file(u"/file_test/macro.bin", File::mode_write);
    ASSERT_TRUE(file.is_open());
    file.write("m", 1);
    file.close();
    EXPECT_EQ(read_all(path(u"macro.bin")), "m");
}

TEST_F(FileTest, FacesReachTheSameFile)
{
    File file(path(u"faces.bin"), File::mode_read_write);
    // Both references are faces of one object with one handle and one position. After four bytes
    // written, a seek to 1 and a read of 2, the writer also reports 3.
    WriteStream& writer = file;
    ReadStream& reader = file;
    EXPECT_EQ(writer.write("abcd", 4), 4u);
    EXPECT_TRUE(reader.seek(1));
    char two[2];
    EXPECT_EQ(reader.read(two, 2), 2u);
    EXPECT_EQ(std::string(two, 2), "bc");
    EXPECT_EQ(writer.position(), 3u);
    EXPECT_EQ(reader.size(), 4u);
}

} // namespace
