// XmlNode, a counted reference to a node of the system's XML DOM, and the typed attribute functions.
#pragma once

#include <cstdint>
#include <string>

struct IXMLDOMNode;

// Documents and elements travel as nodes; every operation on an empty XmlNode fails without
// effect, and every failed operation gives an empty one.
class XmlNode {
public:
    XmlNode() = default;
    // Takes over one reference of the node.
    explicit XmlNode(IXMLDOMNode* node)
        : m_node(node)
    {
    }
    XmlNode(const XmlNode& other);
    XmlNode(XmlNode&& other) noexcept;
    XmlNode& operator=(const XmlNode& other);
    XmlNode& operator=(XmlNode&& other) noexcept;
    ~XmlNode();

    bool empty() const { return m_node == nullptr; }
    explicit operator bool() const { return m_node != nullptr; }
    IXMLDOMNode* get() const { return m_node; }

private:
    IXMLDOMNode* m_node { nullptr };
};

// Documents.
XmlNode xml_new_document();
// Loads synchronously from the expanded path; empty when the file cannot be read or parsed.
XmlNode xml_load_file(const std::u16string& path);
// Saves a document whole to the expanded path; false for a node that is not a document.
bool xml_save_file(const XmlNode& document, const std::u16string& path);

// Tree.
// Creates an element in the node's document and appends it as the node's last child.
XmlNode xml_append_element(const XmlNode& node, const std::u16string& name);
// The first child whose node name equals the name exactly.
XmlNode xml_find_child(const XmlNode& node, const std::u16string& name);
// The child at an index of all the node's children, text nodes included.
XmlNode xml_child_at(const XmlNode& node, int index);
int xml_child_count(const XmlNode& node);
std::u16string xml_node_name(const XmlNode& node);
// The text of the node and its descendants.
bool xml_text(const XmlNode& node, std::u16string& text);
bool xml_set_text(const XmlNode& node, const std::u16string& text);

// Attributes of element nodes, names matched exactly. Getters leave the out value unchanged
// when the attribute is missing (and, for booleans, when its text is not a boolean name).
bool xml_attribute(const XmlNode& node, const std::u16string& name, std::u16string& text);
void xml_set_attribute(const XmlNode& node, const std::u16string& name, const std::u16string& text);
bool get_attribute_text(const XmlNode& node, const std::u16string& name, std::u16string& text);
bool get_attribute_int(const XmlNode& node, const std::u16string& name, int32_t& value);
bool get_attribute_bool(const XmlNode& node, const std::u16string& name, bool& value);
void set_attribute_text(const XmlNode& node, const std::u16string& name, const std::u16string& text);
void set_attribute_int(const XmlNode& node, const std::u16string& name, int32_t value);
void set_attribute_bool(const XmlNode& node, const std::u16string& name, bool value);

// The conversions behind the typed attributes.
std::u16string to_text_int(int32_t value);
// "true" or "false".
std::u16string to_text_bool(bool value);
bool from_text_string(const std::u16string& text, std::u16string& value);
// read_int over the whole text: true when a number was read; 0 when the text holds no digit
// after its leading white space; unchanged when it is empty or blank.
bool from_text_int(const std::u16string& text, int32_t& value);
// True when the text is one of the boolean names: "true", "false", "True", "False", "TRUE",
// "FALSE", "1", "0".
bool from_text_bool(const std::u16string& text, bool& value);
// The first name of a value in the boolean name table.
const char16_t* find_bool_name(bool value);
// The value of the first boolean name that equals the range exactly.
bool parse_bool_name(const char16_t* first, const char16_t* last, bool& value);
