// XML documents and typed attributes over the system's XML DOM.
#include "foundation/xml_node.h"

#include "foundation/path.h"
#include "foundation/text.h"
#include "win/xml.h"

#include <utility>

namespace {

// Wraps the system's XML DOM so that callers hold documents and elements as counted nodes and
// exchange attributes as typed values. Documents are created or loaded first, and the tree and
// attribute functions then work on the nodes they give, asking each node for its document or
// element interface when one is needed. Typed getters fetch the attribute's text and pass it to a
// from_text function, while setters go the other way through to_text. Two small owners, for
// strings and interface pointers, release what the DOM calls hand out on every return path.
struct BoolName {
    bool value;
    const char16_t* name;
};

// The order matters for writing: find_bool_name takes the first entry with the wanted value, so
// "true" and "false" must stay ahead of their variants. For reading, any order would do, as no
// name occurs twice.
const BoolName g_bool_names[] = {
    { true, u"true" },
    { false, u"false" },
    { true, u"True" },
    { false, u"False" },
    { true, u"TRUE" },
    { false, u"FALSE" },
    { true, u"1" },
    { false, u"0" },
};

// An owned BSTR made from a wide text.
class Bstr {
public:
    // The length is passed explicitly, so zero units inside the text are kept rather than ending
    // it.
    explicit Bstr(const std::u16string& text)
        : m_text(SysAllocStringLen(text.data(), static_cast<UINT>(text.size())))
    {
    }
    Bstr()
        : m_text(nullptr)
    {
    }
    // SysFreeString ignores null, so an unfilled Bstr needs no check.
    ~Bstr() { SysFreeString(m_text); }
    // A copy would free the same string twice.
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    BSTR get() const { return m_text; }
    // For calls that return a new string. The old pointer is overwritten without being freed, so
    // use this only on a Bstr that is still null.
    BSTR* out() { return &m_text; }
    std::u16string str() const
    {
        return m_text ? std::u16string(m_text, SysStringLen(m_text)) : std::u16string();
    }

private:
    BSTR m_text;
};

// A COM interface pointer released at the end of its scope.
template <class T> class ComRef {
public:
    ComRef() = default;
    ~ComRef()
    {
        if (m_object)
            m_object->Release();
    }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    T* get() const { return m_object; }
    // The callee overwrites the pointer without releasing it, so the ComRef must be empty when
    // this is passed.
    T** out() { return &m_object; }
    void** out_void() { return reinterpret_cast<void**>(&m_object); }
    // Hands the reference to the caller without calling Release; the functions below pass it
    // straight to an XmlNode, which then owns it.
    T* release() { return std::exchange(m_object, nullptr); }
    T* operator->() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    T* m_object { nullptr };
};

// The variant only borrows the string. It must not be cleared with VariantClear, because the Bstr
// that owns the string frees it as well.
VARIANT bstr_variant(BSTR text)
{
    VARIANT variant;
    VariantInit(&variant);
    variant.vt = VT_BSTR;
    variant.bstrVal = text;
    return variant;
}

// Also serves as the test for whether a node is a document: other nodes do not offer this
// interface. On success the ComRef holds a reference of its own, separate from the node's.
bool query_document(IXMLDOMNode* node, ComRef<IXMLDOMDocument>& document)
{
    return node && SUCCEEDED(node->QueryInterface(IID_IXMLDOMDocument, document.out_void())) && document;
}

bool query_element(IXMLDOMNode* node, ComRef<IXMLDOMElement>& element)
{
    return node && SUCCEEDED(node->QueryInterface(IID_IXMLDOMElement, element.out_void())) && element;
}

// QueryInterface adds a reference, which the XmlNode takes over; the caller still has to release
// its own reference to the object.
XmlNode as_node(IUnknown* object)
{
    IXMLDOMNode* node = nullptr;
    if (!object || FAILED(object->QueryInterface(IID_IXMLDOMNode, reinterpret_cast<void**>(&node))))
        return XmlNode();
    return XmlNode(node);
}

} // namespace

XmlNode::XmlNode(const XmlNode& other)
    : m_node(other.m_node)
{
    if (m_node)
        m_node->AddRef();
}

XmlNode::XmlNode(XmlNode&& other) noexcept
    : m_node(std::exchange(other.m_node, nullptr))
{
}

XmlNode& XmlNode::operator=(const XmlNode& other)
{
    // The new node is counted before the old one is released. In a self-assignment with one
    // reference the count goes 1, 2, 1; the other order would reach 0 and destroy the node.
    if (other.m_node)
        other.m_node->AddRef();
    if (m_node)
        m_node->Release();
    m_node = other.m_node;
    return *this;
}

XmlNode& XmlNode::operator=(XmlNode&& other) noexcept
{
    // Without this test a self-move would release the node and then store the same pointer again,
    // with no reference behind it.
    if (this != &other) {
        if (m_node)
            m_node->Release();
        m_node = std::exchange(other.m_node, nullptr);
    }
    return *this;
}

XmlNode::~XmlNode()
{
    if (m_node)
        m_node->Release();
}

XmlNode xml_new_document()
{
    ComRef<IXMLDOMDocument> document;
    // COM must already be initialized on the calling thread; Thread::entry does this for worker
    // threads.
    if (FAILED(CoCreateInstance(
            CLSID_DOMDocument, nullptr, CLSCTX_SERVER, IID_IXMLDOMDocument, document.out_void()))
        || !document)
        return XmlNode();
    return as_node(document.get());
}

XmlNode xml_load_file(const std::u16string& path)
{
    XmlNode node = xml_new_document();
    ComRef<IXMLDOMDocument> document;
    if (!query_document(node.get(), document))
        return XmlNode();
    // Loading is asynchronous by default. Turning that off makes load return only when parsing has
    // ended, so the result checked below covers the whole file.
    document->put_async(VARIANT_FALSE);
    Bstr source(expand_path(path));
    VARIANT_BOOL success = VARIANT_FALSE;
    HRESULT result = document->load(bstr_variant(source.get()), &success);
    // A failed load can return S_FALSE, which SUCCEEDED would accept, so the exact code and the
    // flag are both compared.
    if (result != S_OK || success != VARIANT_TRUE)
        return XmlNode();
    return node;
}

bool xml_save_file(const XmlNode& node, const std::u16string& path)
{
    ComRef<IXMLDOMDocument> document;
    if (!query_document(node.get(), document))
        return false;
    Bstr destination(expand_path(path));
    return SUCCEEDED(document->save(bstr_variant(destination.get())));
}

XmlNode xml_append_element(const XmlNode& node, const std::u16string& name)
{
    if (node.empty())
        return XmlNode();
    ComRef<IXMLDOMDocument> document;
    // A document has no owner document, so the node itself is tried as a document first and its
    // owner is asked for only when that fails.
    if (!query_document(node.get(), document)) {
        if (FAILED(node.get()->get_ownerDocument(document.out())) || !document)
            return XmlNode();
    }
    ComRef<IXMLDOMElement> element;
    Bstr tag(name);
    if (FAILED(document->createElement(tag.get(), element.out())) || !element)
        return XmlNode();
    ComRef<IXMLDOMNode> appended;
    // An element belongs to no parent when created; it joins the tree only here. The returned node
    // is the one appendChild reports, with its reference passed on.
    if (FAILED(node.get()->appendChild(element.get(), appended.out())) || !appended)
        return XmlNode();
    return XmlNode(appended.release());
}

XmlNode xml_find_child(const XmlNode& node, const std::u16string& name)
{
    if (node.empty())
        return XmlNode();
    ComRef<IXMLDOMNode> child;
    // The DOM answers S_FALSE when there is no child, so only S_OK means that a node was
    // delivered. The sibling step below follows the same rule.
    if (node.get()->get_firstChild(child.out()) != S_OK)
        return XmlNode();
    XmlNode current(child.release());
    // Goes through the direct children in document order without descending. A child whose name
    // cannot be read is passed over, and each step to a sibling releases the node before it.
    while (!current.empty()) {
        Bstr child_name;
        if (SUCCEEDED(current.get()->get_nodeName(child_name.out())) && child_name.str() == name)
            return current;
        ComRef<IXMLDOMNode> next;
        if (current.get()->get_nextSibling(next.out()) != S_OK)
            break;
        current = XmlNode(next.release());
    }
    return XmlNode();
}

XmlNode xml_child_at(const XmlNode& node, int index)
{
    if (node.empty() || index < 0)
        return XmlNode();
    ComRef<IXMLDOMNodeList> children;
    if (FAILED(node.get()->get_childNodes(children.out())) || !children)
        return XmlNode();
    ComRef<IXMLDOMNode> child;
    // An index past the last child is caught here, where get_item returns S_FALSE and no node.
    if (children->get_item(index, child.out()) != S_OK || !child)
        return XmlNode();
    return XmlNode(child.release());
}

int xml_child_count(const XmlNode& node)
{
    if (node.empty())
        return 0;
    ComRef<IXMLDOMNodeList> children;
    if (FAILED(node.get()->get_childNodes(children.out())) || !children)
        return 0;
    LONG length = 0;
    if (FAILED(children->get_length(&length)))
        return 0;
    return length;
}

std::u16string xml_node_name(const XmlNode& node)
{
    if (node.empty())
        return {};
    Bstr name;
    if (FAILED(node.get()->get_nodeName(name.out())))
        return {};
    return name.str();
}

bool xml_text(const XmlNode& node, std::u16string& text)
{
    if (node.empty())
        return false;
    Bstr content;
    if (FAILED(node.get()->get_text(content.out())))
        return false;
    // Assigned only after the call has succeeded, so a failure leaves the caller's text as it was.
    text = content.str();
    return true;
}

bool xml_set_text(const XmlNode& node, const std::u16string& text)
{
    if (node.empty())
        return false;
    Bstr content(text);
    return SUCCEEDED(node.get()->put_text(content.get()));
}

bool xml_attribute(const XmlNode& node, const std::u16string& name, std::u16string& text)
{
    ComRef<IXMLDOMElement> element;
    if (!query_element(node.get(), element))
        return false;
    Bstr attribute(name);
    VARIANT value;
    VariantInit(&value);
    HRESULT result = element->getAttribute(attribute.get(), &value);
    // A missing attribute gives S_FALSE and a null variant, whereas an attribute that is present
    // but empty still counts as found.
    bool found = result == S_OK && value.vt == VT_BSTR;
    // A null BSTR is a valid form of the empty string. The copy has to be made before VariantClear
    // frees the original.
    if (found)
        text = value.bstrVal ? std::u16string(value.bstrVal, SysStringLen(value.bstrVal)) : std::u16string();
    VariantClear(&value);
    return found;
}

void xml_set_attribute(const XmlNode& node, const std::u16string& name, const std::u16string& text)
{
    ComRef<IXMLDOMElement> element;
    if (!query_element(node.get(), element))
        return;
    Bstr attribute(name);
    Bstr value(text);
    element->setAttribute(attribute.get(), bstr_variant(value.get()));
}

bool get_attribute_text(const XmlNode& node, const std::u16string& name, std::u16string& text)
{
    std::u16string value;
    if (!xml_attribute(node, name, value))
        return false;
    return from_text_string(value, text);
}

bool get_attribute_int(const XmlNode& node, const std::u16string& name, int32_t& value)
{
    std::u16string text;
    if (!xml_attribute(node, name, text))
        return false;
    return from_text_int(text, value);
}

bool get_attribute_bool(const XmlNode& node, const std::u16string& name, bool& value)
{
    std::u16string text;
    if (!xml_attribute(node, name, text))
        return false;
    return from_text_bool(text, value);
}

void set_attribute_text(const XmlNode& node, const std::u16string& name, const std::u16string& text)
{
    xml_set_attribute(node, name, text);
}

void set_attribute_int(const XmlNode& node, const std::u16string& name, int32_t value)
{
    xml_set_attribute(node, name, to_text_int(value));
}

void set_attribute_bool(const XmlNode& node, const std::u16string& name, bool value)
{
    xml_set_attribute(node, name, to_text_bool(value));
}

std::u16string to_text_int(int32_t value)
{
    std::u16string text;
    append_int(text, value);
    return text;
}

std::u16string to_text_bool(bool value)
{
    return find_bool_name(value);
}

bool from_text_string(const std::u16string& text, std::u16string& value)
{
    value = text;
    return true;
}

bool from_text_int(const std::u16string& text, int32_t& value)
{
    // Any position other than null counts as success; it is not compared with the end of the text.
    return read_int(value, text.data(), text.data() + text.size()) != nullptr;
}

bool from_text_bool(const std::u16string& text, bool& value)
{
    return parse_bool_name(text.data(), text.data() + text.size(), value);
}

const char16_t* find_bool_name(bool value)
{
    for (const auto& entry : g_bool_names) {
        if (entry.value == value)
            return entry.name;
    }
    return u"";
}

bool parse_bool_name(const char16_t* first, const char16_t* last, bool& value)
{
    // The length comes from the two pointers, so the range needs no terminator. The whole range
    // must match: "True" is accepted, but "tRUE" or "true " with a space is not, and the value
    // then stays unchanged.
    std::u16string_view text(first, static_cast<std::size_t>(last - first));
    for (const auto& entry : g_bool_names) {
        if (text == entry.name) {
            value = entry.value;
            return true;
        }
    }
    return false;
}
