// Fuzz target: an XML file loaded as a document and walked with the typed attribute getters.
#include "foundation/xml_node.h"

#include "win/com.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

std::string g_input;
std::filesystem::path g_root;

void remove_device()
{
    std::error_code error;
    std::filesystem::remove_all(g_root, error);
}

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
    std::random_device random;
    auto root = std::filesystem::temp_directory_path() / ("wavorium-fuzz-xml-" + std::to_string(random()));
    std::filesystem::create_directories(root);
    g_root = root;
    std::atexit(remove_device);
    setenv("WAVORIUM_DEVICE", root.c_str(), 1);
    g_input = (root / "input.xml").string();
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        std::ofstream out(g_input, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    XmlNode document = xml_load_file(u"\\input.xml");
    if (!document.empty())
        walk(document, 0);
    return 0;
}
