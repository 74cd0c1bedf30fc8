// Tests of XML documents, the tree functions and the typed attributes.
#include "foundation/xml_node.h"

#include "temp_device.h"
#include "win/com.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

// Writes straight to the host folder that stands for the device's root, so a test can load exact
// bytes through a device path. The file is closed on return and can be loaded at once.
void write_host_file(const std::string& name, const std::string& text)
{
    std::ofstream out(test_support::temp_device_root() + "/" + name, std::ios::binary | std::ios::trunc);
    out << text;
}

bool host_file_exists(const std::string& name)
{
    return std::ifstream(test_support::temp_device_root() + "/" + name).good();
}

class XmlTest : public ::testing::Test {
protected:
    // COM has to be initialised on the thread before documents are created, and each successful
    // call needs its matching CoUninitialize.
    void SetUp() override { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
    void TearDown() override { CoUninitialize(); }

    // An element "e" with one attribute of that text.
    XmlNode element_with(const std::u16string& value)
    {
        // Each call replaces the fixture's document, so every case starts with a fresh element and
        // no attributes left from the one before.
        m_document = xml_new_document();
        XmlNode element = xml_append_element(m_document, u"e");
        xml_set_attribute(element, u"v", value);
        return element;
    }

    XmlNode m_document;
};

TEST_F(XmlTest, BooleanAttributes)
{
    // Three spellings of each word and the digits 1 and 0 are accepted. Other mixes of case, other
    // numbers and surrounding blanks are refused, as nothing is trimmed.
    const struct {
        std::u16string text;
        bool read;
        bool value;
    } cases[] = {
        { u"true", true, true },
        { u"false", true, false },
        { u"True", true, true },
        { u"False", true, false },
        { u"TRUE", true, true },
        { u"FALSE", true, false },
        { u"1", true, true },
        { u"0", true, false },
        { u"yes", false, false },
        { u"tRUE", false, false },
        { u" true", false, false },
        { u"true ", false, false },
        { u"", false, false },
        { u"2", false, false },
    };
    for (const auto& c : cases) {
        // Both starting values are tried. With only one, a refused text that wrongly wrote the
        // same value would go unnoticed.
        for (bool fallback : { false, true }) {
            XmlNode element = element_with(c.text);
            bool value = fallback;
            EXPECT_EQ(get_attribute_bool(element, u"v", value), c.read)
                << std::string(c.text.begin(), c.text.end());
            EXPECT_EQ(value, c.read ? c.value : fallback) << std::string(c.text.begin(), c.text.end());
        }
    }
}

TEST_F(XmlTest, IntegerAttributes)
{
    // Leading blanks and trailing text are tolerated, so "42px" reads as 42. A false result does
    // not always mean an untouched value: "abc" leaves 0 behind.
    const struct {
        std::u16string text;
        bool read;
        int32_t value;
    } cases[] = {
        { u"42", true, 42 },
        { u"42px", true, 42 },
        { u"-7", true, -7 },
        { u"+5", true, 5 },
        { u"  12", true, 12 },
        { u"abc", false, 0 }, // no digit: 0 is written
        { u"", false, 99 }, // empty: the default stays
        { u"   ", false, 99 }, // blank: the default stays
        { u"-", false, 99 }, // lone sign: the default stays
        { u"2147483647", true, 2147483647 },
    };
    for (const auto& c : cases) {
        XmlNode element = element_with(c.text);
        int32_t value = 99;
        EXPECT_EQ(get_attribute_int(element, u"v", value), c.read)
            << std::string(c.text.begin(), c.text.end());
        // Checked after failures too, since callers see this value whether or not they look at the
        // result.
        EXPECT_EQ(value, c.value) << std::string(c.text.begin(), c.text.end());
    }
}

TEST_F(XmlTest, MissingAttributeKeepsEveryDefault)
{
    XmlNode element = element_with(u"x");
    std::u16string text = u"default";
    int32_t number = 5;
    bool flag = true;
    EXPECT_FALSE(get_attribute_text(element, u"missing", text));
    EXPECT_FALSE(get_attribute_int(element, u"missing", number));
    EXPECT_FALSE(get_attribute_bool(element, u"missing", flag));
    EXPECT_FALSE(get_attribute_text(element, u"V", text)); // names match exactly
    EXPECT_EQ(text, u"default");
    EXPECT_EQ(number, 5);
    EXPECT_TRUE(flag);
    // An empty node fails without effect.
    EXPECT_FALSE(get_attribute_text(XmlNode(), u"v", text));
    // Returns nothing to check; the call must simply come back without harm.
    set_attribute_int(XmlNode(), u"v", 1);
    EXPECT_TRUE(xml_append_element(XmlNode(), u"x").empty());
}

TEST_F(XmlTest, ConversionsAlone)
{
    EXPECT_EQ(to_text_bool(true), u"true");
    EXPECT_EQ(to_text_bool(false), u"false");
    // Written as a subtraction because 2147483648 does not fit a 32-bit int, so its negative
    // cannot be written directly as one.
    EXPECT_EQ(to_text_int(-2147483647 - 1), u"-2147483648");
    EXPECT_EQ(std::u16string(find_bool_name(false)), u"false");
    std::u16string name = u"FALSE!";
    bool value = true;
    // The end pointer decides what is read: five characters are "FALSE", while the sixth brings in
    // the '!' and the name no longer matches.
    EXPECT_TRUE(parse_bool_name(name.data(), name.data() + 5, value));
    EXPECT_FALSE(value);
    EXPECT_FALSE(parse_bool_name(name.data(), name.data() + 6, value));
}

TEST_F(XmlTest, WrittenDocumentReadsBack)
{
    XmlNode document = xml_new_document();
    ASSERT_FALSE(document.empty());
    XmlNode root = xml_append_element(document, u"Settings");
    XmlNode record = xml_append_element(root, u"Record");
    // Holds a non-ASCII letter and the characters XML must escape, so the round trip tests
    // encoding and escaping together. The macro is plain text here and comes back unexpanded.
    set_attribute_text(record, u"Folder", u"%my_documents%/Rec \u00E9<&>\"");
    set_attribute_int(record, u"Rate", 22050);
    set_attribute_bool(record, u"VAS", true);
    XmlNode note = xml_append_element(root, u"Note");
    EXPECT_TRUE(xml_set_text(note, u"Hello <world>"));
    // Saving an element, not its document, fails and writes nothing.
    EXPECT_FALSE(xml_save_file(root, u"\\element.xml"));
    // A refused save must not leave even an empty file behind.
    EXPECT_FALSE(host_file_exists("element.xml"));
    ASSERT_TRUE(xml_save_file(document, u"\\settings.xml"));

    XmlNode loaded = xml_load_file(u"\\settings.xml");
    ASSERT_FALSE(loaded.empty());
    XmlNode loaded_root = xml_find_child(loaded, u"Settings");
    EXPECT_EQ(xml_node_name(loaded_root), u"Settings");
    XmlNode loaded_record = xml_find_child(loaded_root, u"Record");
    std::u16string folder;
    int32_t rate = 0;
    bool vas = false;
    EXPECT_TRUE(get_attribute_text(loaded_record, u"Folder", folder));
    EXPECT_EQ(folder, u"%my_documents%/Rec \u00E9<&>\"");
    std::u16string raw;
    // Reads the stored text itself, which shows that a boolean is written as "true" and not as
    // "1".
    EXPECT_TRUE(xml_attribute(loaded_record, u"VAS", raw));
    EXPECT_EQ(raw, u"true");
    EXPECT_TRUE(get_attribute_int(loaded_record, u"Rate", rate));
    EXPECT_EQ(rate, 22050);
    EXPECT_TRUE(get_attribute_bool(loaded_record, u"VAS", vas));
    EXPECT_TRUE(vas);
    std::u16string text;
    EXPECT_TRUE(xml_text(xml_find_child(loaded_root, u"Note"), text));
    // The escaping of element text is undone on loading as well.
    EXPECT_EQ(text, u"Hello <world>");
}

TEST_F(XmlTest, ChildrenInDocumentOrder)
{
    // Gives the root five children in this order: a, text, b, a, comment. Text and comments are
    // counted and indexed like elements.
    write_host_file("children.xml", "<r><a n=\"1\"/>text<b/><a n=\"2\"/><!--c--></r>");
    XmlNode root = xml_find_child(xml_load_file(u"\\children.xml"), u"r");
    ASSERT_FALSE(root.empty());
    EXPECT_EQ(xml_child_count(root), 5);
    std::u16string n;
    EXPECT_TRUE(xml_attribute(xml_find_child(root, u"a"), u"n", n));
    // With two elements of the same name, the search returns the first in document order.
    EXPECT_EQ(n, u"1");
    EXPECT_EQ(xml_node_name(xml_child_at(root, 1)), u"#text");
    EXPECT_EQ(xml_node_name(xml_child_at(root, 2)), u"b");
    // Valid indexes run from 0 to 4. One past the end and a negative one both give an empty node.
    EXPECT_TRUE(xml_child_at(root, 5).empty());
    EXPECT_TRUE(xml_child_at(root, -1).empty());
    // The search goes by node name, so the content "text" is not found. Names are also compared
    // with case, so "A" does not find "a".
    EXPECT_TRUE(xml_find_child(root, u"text").empty());
    EXPECT_TRUE(xml_find_child(root, u"A").empty());
    // Text nodes have no attributes.
    xml_set_attribute(xml_child_at(root, 1), u"x", u"y");
    // Setting an attribute on a text node is silently ignored, and reading it back fails.
    EXPECT_FALSE(xml_attribute(xml_child_at(root, 1), u"x", n));
    EXPECT_EQ(xml_child_count(XmlNode()), 0);
}

TEST_F(XmlTest, CopiesShareTheNode)
{
    XmlNode element;
    {
        // The document's handle lives only in this block; the element taken from it has to outlast
        // it.
        XmlNode document = xml_new_document();
        element = xml_append_element(document, u"kept");
    }
    // The element keeps its document alive after the document's last handle went.
    XmlNode copy = element;
    XmlNode moved = std::move(copy);
    // Moving empties the source handle, while the node itself lives on through the other two.
    EXPECT_TRUE(copy.empty());
    set_attribute_int(moved, u"n", 3);
    int32_t n = 0;
    // The attribute was set through another handle, so reading it here proves that both refer to
    // one node and not to copies.
    EXPECT_TRUE(get_attribute_int(element, u"n", n));
    EXPECT_EQ(n, 3);
    XmlNode child = xml_append_element(moved, u"child");
    // New children are shared in the same way: added through one handle, visible through the
    // other.
    EXPECT_EQ(xml_node_name(xml_child_at(element, 0)), u"child");
}

// Every failed load gives an empty node and not a partial tree, so callers need only test empty().
TEST_F(XmlTest, LoadFailures)
{
    EXPECT_TRUE(xml_load_file(u"\\missing.xml").empty());
    // The end tag does not match the open element b, so the text is not well formed.
    write_host_file("broken.xml", "<a><b></a>");
    EXPECT_TRUE(xml_load_file(u"\\broken.xml").empty());
    write_host_file("empty.xml", "");
    EXPECT_TRUE(xml_load_file(u"\\empty.xml").empty());
    // The markup is well formed but declares an external entity. The load must fail as a whole,
    // without returning a tree that has the entity's content or a gap in its place.
    write_host_file("doctype.xml", "<!DOCTYPE a [<!ENTITY e SYSTEM \"/etc/passwd\">]><a>&e;</a>");
    EXPECT_TRUE(xml_load_file(u"\\doctype.xml").empty());
}

TEST_F(XmlTest, PathMacrosAreExpanded)
{
    XmlNode document = xml_new_document();
    xml_append_element(document, u"Bookmarks");
    // The macro is expanded in file paths, on saving and on loading alike, so the same text finds
    // the same file.
    ASSERT_TRUE(xml_save_file(document, u"%my_documents%/marks.xml"));
    // Looks on the host side, where the macro must have become the "My Documents" folder. Loading
    // alone could not show this, as it would also succeed if both calls used the macro unexpanded.
    EXPECT_TRUE(host_file_exists("My Documents/marks.xml"));
    EXPECT_FALSE(xml_load_file(u"%my_documents%/marks.xml").empty());
}

} // namespace
