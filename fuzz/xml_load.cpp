// Fuzz target: an XML file loaded as a document and walked with the typed attribute getters.
#include "foundation/xml_node.h"

#include "fuzz_device.h"

#include "win/com.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Visits the tree to a bounded depth, reading names, texts and attributes.
void walk(const XmlNode& node, int depth)
{
    if (depth > 64)
        return;
    xml_node_name(node);
    std::u16string text;
    xml_text(node, text);
    int32_t number = 0;
    bool flag = false;
    get_attribute_int(node, u"Volume", number);
    get_attribute_bool(node, u"Enabled", flag);
    get_attribute_text(node, u"Path", text);
    int count = xml_child_count(node);
    for (int i = 0; i < count && i < 1000; ++i)
        walk(xml_child_at(node, i), depth + 1);
    xml_find_child(node, u"Record");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // A device of its own in the temporary folder, so the fuzzer never touches a user's device.
    fuzz_support::device();
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!fuzz_support::device().store("input.xml", data, size))
        return 0;
    XmlNode document = xml_load_file(u"\\input.xml");
    if (!document.empty())
        walk(document, 0);
    return 0;
}
