// Tests of the walk over stored ZIP entries, with archives made by Info-ZIP zip.
#include "foundation/zip_reader.h"

#include "temp_device.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

const std::string& root()
{
    return test_support::temp_device_root();
}

void write_host_file(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_host_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs a shell command in a work folder of the device; true when it succeeded.
bool run_in(const std::string& folder, const std::string& command)
{
    std::string line = "cd '" + folder + "' && " + command + " >/dev/null 2>&1";
    return std::system(line.c_str()) == 0;
}

class ZipTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_work = root() + "/src";
        std::system(("mkdir -p '" + m_work + "'").c_str());
        write_host_file(m_work + "/a.skin", "SKIN-DATA-0123456789");
        write_host_file(m_work + "/b.bmp", std::string(3000, 'b'));
        write_host_file(m_work + "/empty.txt", "");
        write_host_file(m_work + "/text.txt", std::string(2000, 't'));
    }

    // Makes an archive at the device root from the work folder; returns its device path.
    std::u16string make_zip(const std::string& name, const std::string& options, const std::string& files)
    {
        std::string target = root() + "/" + name;
        std::remove(target.c_str());
        EXPECT_TRUE(run_in(m_work, "zip -X -q " + options + " '" + target + "' " + files)) << name;
        return u"\\" + std::u16string(name.begin(), name.end());
    }

    std::string m_work;
};

std::string read_entry(ZipStoredReader& reader)
{
    std::string data(reader.size(), '\0');
    uint32_t got = reader.read(data.data(), reader.size());
    data.resize(got);
    return data;
}

TEST_F(ZipTest, WalksStoredEntriesInOrder)
{
    auto path = make_zip("stored.zip", "-0", "a.skin empty.txt b.bmp");
    ZipStoredReader reader(path);
    ASSERT_TRUE(reader.is_open());
    EXPECT_EQ(reader.next_entry(), u"a.skin");
    EXPECT_EQ(reader.size(), 20u);
    EXPECT_EQ(read_entry(reader), "SKIN-DATA-0123456789");
    // The end of an entry is the end, even with more archive bytes behind it.
    char byte = 0;
    EXPECT_EQ(reader.read(&byte, 1), 0u);
    EXPECT_EQ(reader.skip(10), 0);

    EXPECT_EQ(reader.next_entry(), u"empty.txt");
    EXPECT_EQ(reader.size(), 0u);
    EXPECT_EQ(reader.next_entry(), u"b.bmp");
    EXPECT_EQ(read_entry(reader), std::string(3000, 'b'));
    // The central directory follows: no further entry, and asking again stays empty.
    EXPECT_EQ(reader.next_entry(), u"");
    EXPECT_EQ(reader.next_entry(), u"");
}

TEST_F(ZipTest, StreamOperationsStayInsideTheEntry)
{
    auto path = make_zip("ops.zip", "-0", "a.skin b.bmp");
    ZipStoredReader reader(path);
    ASSERT_EQ(reader.next_entry(), u"a.skin");
    uint32_t start = reader.data_offset();
    EXPECT_EQ(start, 30u + 6u);
    EXPECT_EQ(reader.skip(5), 5);
    EXPECT_EQ(reader.position(), 5u);
    char part[4] = {};
    EXPECT_EQ(reader.read(part, 4), 4u);
    EXPECT_EQ(std::string(part, 4), "DATA");
    EXPECT_EQ(reader.skip(100), 11);
    EXPECT_EQ(reader.position(), 20u);
    EXPECT_EQ(reader.skip(-100), -20);
    EXPECT_EQ(reader.position(), 0u);
    EXPECT_TRUE(reader.seek(10));
    EXPECT_EQ(reader.read(part, 4), 4u);
    EXPECT_EQ(std::string(part, 4), "0123");
    // A position past the end reads nothing.
    reader.seek(25);
    EXPECT_EQ(reader.read(part, 4), 0u);
    EXPECT_EQ(reader.write("x", 1), 0u);
    // The walk goes on from the header after the entry, wherever the reads left the file.
    EXPECT_EQ(reader.next_entry(), u"b.bmp");
}

TEST_F(ZipTest, DeflatedFirstEntryYieldsNothing)
{
    auto path = make_zip("deflated-first.zip", "-9", "text.txt");
    // Append stored entries behind the deflated one.
    EXPECT_TRUE(run_in(m_work, "zip -X -q -0 '" + root() + "/deflated-first.zip' a.skin"));
    ZipStoredReader reader(path);
    EXPECT_EQ(reader.next_entry(), u"");
    EXPECT_EQ(reader.next_entry(), u"");
}

TEST_F(ZipTest, DeflatedEntryEndsTheWalk)
{
    auto path = make_zip("mixed.zip", "-0", "a.skin");
    EXPECT_TRUE(run_in(m_work, "zip -X -q -9 '" + root() + "/mixed.zip' text.txt"));
    EXPECT_TRUE(run_in(m_work, "zip -X -q -0 '" + root() + "/mixed.zip' b.bmp"));
    ZipStoredReader reader(path);
    EXPECT_EQ(reader.next_entry(), u"a.skin");
    EXPECT_EQ(reader.next_entry(), u"");
    EXPECT_EQ(reader.next_entry(), u"");
    // The current entry stays readable.
    EXPECT_EQ(read_entry(reader), "SKIN-DATA-0123456789");
}

// Sets bits in the 16-bit flags of the first local header.
void set_first_flags(const std::string& path, uint16_t flags)
{
    std::string bytes = read_host_file(path);
    bytes[6] = static_cast<char>(bytes[6] | (flags & 0xFF));
    bytes[7] = static_cast<char>(bytes[7] | (flags >> 8));
    write_host_file(path, bytes);
}

void set_first_sizes(const std::string& path, uint32_t compressed, uint32_t uncompressed);

TEST_F(ZipTest, EntryWithDataDescriptorHasSizeZero)
{
    // A writer that cannot seek back leaves the sizes 0 and writes a descriptor after the data.
    auto path = make_zip("descriptor.zip", "-0", "a.skin b.bmp");
    set_first_flags(root() + "/descriptor.zip", 0x0008);
    set_first_sizes(root() + "/descriptor.zip", 0, 0);
    ZipStoredReader reader(path);
    EXPECT_EQ(reader.next_entry(), u"a.skin");
    EXPECT_EQ(reader.size(), 0u);
    // No header lies at the entry's data, so the walk ends there.
    EXPECT_EQ(reader.next_entry(), u"");
}

TEST_F(ZipTest, StreamedZip64EntryEndsTheWalk)
{
    // Written to a pipe, zip marks both sizes 0xFFFFFFFF and puts the real ones elsewhere.
    std::string target = root() + "/streamed.zip";
    ASSERT_TRUE(run_in(m_work, "cat a.skin | zip -q -0 - - > '" + target + "'"));
    ZipStoredReader reader(u"\\streamed.zip");
    EXPECT_EQ(reader.next_entry(), u"");
}

TEST_F(ZipTest, EncryptedEntriesAreRefused)
{
    // Info-ZIP's encryption header makes the sizes differ...
    auto locked = make_zip("locked.zip", "-0 -P secret", "a.skin");
    ZipStoredReader locked_reader(locked);
    EXPECT_EQ(locked_reader.next_entry(), u"");
    // ...and the flag alone refuses an entry whose sizes agree.
    auto flagged = make_zip("flagged.zip", "-0", "a.skin");
    set_first_flags(root() + "/flagged.zip", 0x0001);
    ZipStoredReader flagged_reader(flagged);
    EXPECT_EQ(flagged_reader.next_entry(), u"");
}

TEST_F(ZipTest, DeflateMethodWithEqualSizesIsRefused)
{
    auto path = make_zip("method.zip", "-0", "a.skin");
    std::string bytes = read_host_file(root() + "/method.zip");
    bytes[8] = 8; // method deflate, sizes untouched
    write_host_file(root() + "/method.zip", bytes);
    ZipStoredReader reader(path);
    EXPECT_EQ(reader.next_entry(), u"");
}

TEST_F(ZipTest, NotAnArchive)
{
    write_host_file(root() + "/plain.zip", "just text, no header");
    ZipStoredReader plain(u"\\plain.zip");
    EXPECT_EQ(plain.next_entry(), u"");
    ZipStoredReader missing(u"\\missing.zip");
    EXPECT_FALSE(missing.is_open());
    EXPECT_EQ(missing.next_entry(), u"");
}

// Rewrites the 32-bit sizes of the first local header.
void set_first_sizes(const std::string& path, uint32_t compressed, uint32_t uncompressed)
{
    std::string bytes = read_host_file(path);
    for (int i = 0; i < 4; ++i) {
        bytes[18 + i] = static_cast<char>((compressed >> (8 * i)) & 0xFF);
        bytes[22 + i] = static_cast<char>((uncompressed >> (8 * i)) & 0xFF);
    }
    write_host_file(path, bytes);
}

TEST_F(ZipTest, CraftedSizesCannotLoopOrOverrun)
{
    const uint32_t sizes[] = { 0xFFFFFFFFu, 0xFFFFFFC0u, 100000u };
    for (uint32_t size : sizes) {
        auto path = make_zip("crafted.zip", "-0", "a.skin b.bmp");
        set_first_sizes(root() + "/crafted.zip", size, size);
        ZipStoredReader reader(path);
        EXPECT_EQ(reader.next_entry(), u"") << size;
        EXPECT_EQ(reader.next_entry(), u"") << size;
        char byte;
        EXPECT_EQ(reader.read(&byte, 1), 0u) << size;
    }
}

TEST_F(ZipTest, NameEndsAtItsFirstZeroByte)
{
    auto path = make_zip("named.zip", "-0", "a.skin");
    std::string bytes = read_host_file(root() + "/named.zip");
    bytes[30 + 1] = '\0'; // "a\0skin"
    write_host_file(root() + "/named.zip", bytes);
    ZipStoredReader reader(path);
    EXPECT_EQ(reader.next_entry(), u"a");
    EXPECT_EQ(read_entry(reader), "SKIN-DATA-0123456789");
}

} // namespace
