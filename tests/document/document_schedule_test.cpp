// Tests of the recording schedule: ordering, overlap rules, look-ups and the XML form.
#include <gtest/gtest.h>

#include "document/schedule.h"
#include "document/typed_attributes.h"
#include "foundation/file_info.h"
#include "foundation/xml_node.h"

namespace {

// Minutes after a fixed day, as date-times.
DateTime at(int minutes)
{
    // DateTime counts in steps of 100 ns, so one minute is 60 * 10,000,000 = 600,000,000 of them.
    // The product must be 64 bits wide: at(110) already adds 66,000,000,000.
    DateTimeFields f;
    f.year = 2030;
    f.month = 1;
    f.day = 1;
    DateTime base = DateTime::from_fields(f);
    return DateTime(base.value() + static_cast<uint64_t>(minutes) * 600000000ull);
}

Task task(int begin, int end)
{
    return Task(at(begin), at(end));
}

} // namespace

TEST(Schedule, AddKeepsOrderAndRefusesOverlaps)
{
    Schedule s;
    // add() gives the index where the task was put, or -1 when it is refused.
    EXPECT_EQ(s.add(task(10, 20)), 0);
    EXPECT_EQ(s.add(task(30, 40)), 1);
    // The rows run in order on one schedule, so each accepted row moves the indexes after it. Once
    // 20-30 and 0-10 are in, the begins are 0, 10, 20 and 30, which is why 40-50 lands at 4.
    struct {
        int begin, end, result;
        const char* why;
    } cases[] = {
        { 20, 30, 1, "touches both neighbours" },
        { 10, 15, -1, "same begin as a task of positive length" },
        { 15, 25, -1, "begins before the previous task ends" },
        { 0, 11, -1, "ends after the next task begins" },
        { 0, 10, 0, "ends exactly where the next begins" },
        { 40, 50, 4, "begins exactly where the last ends" },
        { 35, 45, -1, "inside the last task" },
    };
    for (auto& c : cases)
        EXPECT_EQ(s.add(task(c.begin, c.end)), c.result) << c.why;
    // Two tasks from the start and the three accepted rows; a refused task must leave nothing
    // behind.
    ASSERT_EQ(s.count(), 5);
    for (int i = 1; i < s.count(); ++i)
        EXPECT_LT(s.at(i - 1).begin.value(), s.at(i).begin.value());
}

TEST(Schedule, RunningAndNext)
{
    Schedule s;
    s.add(task(10, 20));
    s.add(task(20, 30));
    s.add(task(40, 50));
    // Indexes into the three tasks, -1 for none. A task holds its begin but not its end, and the
    // next task is the first to begin strictly after the minute.
    struct {
        int minute, running, next;
    } cases[] = {
        { 5, -1, 0 },
        { 10, 0, 1 }, // at a begin: that task runs, the next is the one after it
        { 19, 0, 1 },
        { 20, 1, 2 }, // the end of one is the begin of the next
        { 30, -1, 2 }, // exactly at an end
        { 45, 2, -1 },
        { 50, -1, -1 },
    };
    for (auto& c : cases) {
        EXPECT_EQ(s.find_running(at(c.minute)), c.running) << c.minute;
        EXPECT_EQ(s.find_next(at(c.minute)), c.next) << c.minute;
    }
    // Takes out 20-30, so minute 25 now falls in a gap between the tasks left.
    s.remove(1);
    EXPECT_EQ(s.find_running(at(25)), -1);
    s.clear();
    EXPECT_EQ(s.count(), 0);
    EXPECT_EQ(s.find_next(at(0)), -1);
}

TEST(Schedule, XmlRoundTripKeepsFileOrder)
{
    XmlNode document = xml_new_document();
    XmlNode root = xml_append_element(document, u"Schedule");
    XmlNode late = xml_append_element(root, u"Task");
    set_attribute_datetime(late, u"Begin", at(100));
    set_attribute_datetime(late, u"End", at(110));
    // Earlier than the first task and without an End: load() neither sorts nor refuses it, and the
    // absent End reads as zero.
    XmlNode early = xml_append_element(root, u"Task");
    set_attribute_datetime(early, u"Begin", at(1));
    Schedule loaded = Schedule::load(root);
    ASSERT_EQ(loaded.count(), 2);
    EXPECT_EQ(loaded.at(0).begin, at(100));
    EXPECT_EQ(loaded.at(1).begin, at(1));
    EXPECT_EQ(loaded.at(1).end.value(), 0u);

    Schedule s;
    s.add(task(1, 2));
    s.add(task(3, 4));
    XmlNode saved_root = xml_append_element(xml_new_document(), u"Schedule");
    s.save(saved_root);
    Schedule back = Schedule::load(saved_root);
    ASSERT_EQ(back.count(), 2);
    EXPECT_EQ(back.at(1).begin, at(3));
    EXPECT_EQ(back.at(1).end, at(4));
    // An empty node, as a look-up of an absent element gives, loads as an empty schedule.
    EXPECT_EQ(Schedule::load(XmlNode()).count(), 0);
}

TEST(Schedule, OnlyElementsAreTasks)
{
    // A document read from a file keeps comments as nodes; build one on disk.
    FileInfo(u"\\Temp").exists();
    // The device's \Temp is the folder Temp under WAVORIUM_DEVICE on the host, so plain C calls
    // can write what xml_load_file() then reads.
    ASSERT_EQ(system(("mkdir -p '" + std::string(getenv("WAVORIUM_DEVICE")) + "/Temp'").c_str()), 0);
    FILE* f = fopen((std::string(getenv("WAVORIUM_DEVICE")) + "/Temp/schedule.xml").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs("<Settings><Schedule>\n  <!-- planned -->\n  <Task Begin=\"2030 01 01 10 00 00.000000\" "
          "End=\"2030 01 01 11 00 00.000000\"/>\n</Schedule></Settings>",
        f);
    fclose(f);
    XmlNode loaded
        = xml_find_child(xml_find_child(xml_load_file(u"\\Temp\\schedule.xml"), u"Settings"), u"Schedule");
    // Checked first because an empty node also loads without error, and a failed look-up would
    // show up only as a wrong count.
    ASSERT_FALSE(loaded.empty());
    Schedule s = Schedule::load(loaded);
    ASSERT_EQ(s.count(), 1);
    EXPECT_EQ(s.at(0).begin.to_fields().hour, 10);
    EXPECT_EQ(s.at(0).end.to_fields().hour, 11);
}
