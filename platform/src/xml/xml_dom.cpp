// The XML DOM over pugixml: document, element and node objects, loading and saving.
#include "core/device.h"
#include "core/host_text.h"
#include "win/xml.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <pugixml.hpp>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// The tree of one document. Nodes that are created but not yet inserted, or removed from the
// tree, wait under a hidden holder element (the document's last child), so every node object
// always refers to a live pugixml node; the holder is never listed, searched or saved.
struct DocumentState {
    // Owns the memory of all nodes. Every node object shares this state, since its pugixml handle
    // is valid only as long as the document lives.
    pugi::xml_document document;
    pugi::xml_node holder;
    DocumentState() { make_holder(); }
    // Must stay the last child: code that adds to the top level inserts before it.
    void make_holder() { holder = document.append_child("\x01"); }
    // Compares the node itself, not its name.
    bool is_holder(const pugi::xml_node& node) const { return node == holder; }
};

// The length is passed on, so a zero character inside the text does not cut it short.
BSTR to_bstr(std::u16string_view text)
{
    return SysAllocStringLen(reinterpret_cast<const WCHAR*>(text.data()), UINT(text.size()));
}

BSTR to_bstr(const char* utf8)
{
    std::u16string text = from_utf8(utf8 ? utf8 : "");
    return to_bstr(std::u16string_view(text));
}

// A null BSTR counts as an empty string. The length comes from the BSTR itself rather than from a
// search for a terminator.
std::string from_bstr(BSTR text)
{
    return to_utf8(std::u16string_view(text ? text : u"", text ? SysStringLen(text) : 0));
}

// Checks UTF-8 bytes, not characters: any byte from 0x80 up passes as a letter. Digits, '-' and
// '.' may not come first, so "a1" is accepted and "1a" is not.
bool valid_name(const std::string& name)
{
    if (name.empty())
        return false;
    for (size_t i = 0; i < name.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
        bool other = (c >= '0' && c <= '9') || c == '-' || c == '.';
        if (!(letter || (i > 0 && other)))
            return false;
    }
    return true;
}

// Appends text in document order and goes down into child elements, but passes over comments. An
// element holding "x", a child element with "y" and a comment "z" gives "xy".
void collect_text(const pugi::xml_node& node, std::string& out)
{
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            out += child.value();
        else if (child.type() == pugi::node_element)
            collect_text(child, out);
    }
}

// What the DOM calls each kind of node; a null name means the node's own name.
struct NodeKind {
    pugi::xml_node_type tree_type;
    DOMNodeType type;
    const char16_t* name;
};

// Two tree types share NODE_PROCESSING_INSTRUCTION, because pugixml keeps the XML declaration
// apart from other instructions and the DOM does not.
constexpr NodeKind node_kinds[] = {
    { pugi::node_document, NODE_DOCUMENT, u"#document" },
    { pugi::node_element, NODE_ELEMENT, nullptr },
    { pugi::node_pcdata, NODE_TEXT, u"#text" },
    { pugi::node_cdata, NODE_CDATA_SECTION, u"#cdata-section" },
    { pugi::node_comment, NODE_COMMENT, u"#comment" },
    { pugi::node_pi, NODE_PROCESSING_INSTRUCTION, nullptr },
    { pugi::node_declaration, NODE_PROCESSING_INSTRUCTION, u"xml" },
    { pugi::node_doctype, NODE_DOCUMENT_TYPE, nullptr },
};

// Gives null for a type the table lacks, such as that of an empty node handle; callers must test
// for it.
const NodeKind* kind_of(pugi::xml_node_type tree_type)
{
    for (const NodeKind& kind : node_kinds)
        if (kind.tree_type == tree_type)
            return &kind;
    return nullptr;
}

// Lets code that holds only an interface pointer reach the tree behind it by dynamic_cast. The
// cast gives null for an object of another implementation, which is how such nodes are refused.
class NodeAccess {
public:
    virtual ~NodeAccess() = default;
    virtual const std::shared_ptr<DocumentState>& state() const = 0;
    virtual pugi::xml_node node() const = 0;
};

// Declared early because NodeBase needs it before the classes it creates are defined.
IXMLDOMNode* make_node(const std::shared_ptr<DocumentState>& state, pugi::xml_node node);

// Children as the DOM lists them (the holder left out).
pugi::xml_node first_visible(const DocumentState& s, pugi::xml_node node)
{
    // An empty handle passes straight through, so callers need not test for a missing child or
    // sibling first.
    while (node && s.is_holder(node))
        node = node.next_sibling();
    return node;
}

pugi::xml_node previous_visible(const DocumentState& s, pugi::xml_node node)
{
    while (node && s.is_holder(node))
        node = node.previous_sibling();
    return node;
}

// The reference count of a COM object of ours, which goes when the last reference is released.
template <class Interface> class Counted : public Interface {
public:
    virtual ~Counted() = default;
    ULONG AddRef() override { return ++m_references; }
    ULONG Release() override
    {
        // The count is kept in a local because the member is gone after the delete.
        ULONG left = --m_references;
        if (left == 0)
            delete this;
        return left;
    }

private:
    // Starts at 1: that reference belongs to whoever created the object, so a new object is handed
    // out without AddRef().
    std::atomic<ULONG> m_references { 1 };
};

// Pairs a pugixml handle with the state that keeps it alive. Objects are made on demand and not
// cached, so two calls for the same node give two objects; compare the nodes, not the pointers.
template <class Interface> class NodeBase : public Counted<Interface>, public NodeAccess {
public:
    NodeBase(std::shared_ptr<DocumentState> state, pugi::xml_node node)
        : m_state(std::move(state))
        , m_node(node)
    {
    }
    virtual ~NodeBase() = default;

    const std::shared_ptr<DocumentState>& state() const override { return m_state; }
    pugi::xml_node node() const override { return m_node; }

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        // IUnknown goes through IXMLDOMNode, so both requests give the same pointer.
        if (iid == IID_IUnknown || iid == IID_IXMLDOMNode) {
            *object = static_cast<IXMLDOMNode*>(this);
        } else if (iid == IID_IXMLDOMElement && m_node.type() == pugi::node_element) {
            *object = static_cast<IXMLDOMElement*>(static_cast<IXMLDOMNode*>(this));
        } else if (iid == IID_IXMLDOMDocument && m_node.type() == pugi::node_document) {
            *object = static_cast<IXMLDOMDocument*>(static_cast<IXMLDOMNode*>(this));
        } else {
            return E_NOINTERFACE;
        }
        // Written with `this->` because the base class depends on the template parameter.
        this->AddRef();
        return S_OK;
    }

    HRESULT get_nodeName(BSTR* name) override
    {
        if (!name)
            return E_POINTER;
        // Elements have no fixed name in the table and give their own; text, for example, is
        // always "#text".
        const NodeKind* kind = kind_of(m_node.type());
        *name = kind && kind->name ? to_bstr(kind->name) : to_bstr(m_node.name());
        return *name ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT get_nodeType(DOMNodeType* type) override
    {
        if (!type)
            return E_POINTER;
        const NodeKind* kind = kind_of(m_node.type());
        *type = kind ? kind->type : NODE_INVALID;
        return S_OK;
    }
    HRESULT get_nodeValue(VARIANT* value) override
    {
        if (!value)
            return E_POINTER;
        VariantInit(value);
        auto t = m_node.type();
        if (t == pugi::node_pcdata || t == pugi::node_cdata || t == pugi::node_comment
            || t == pugi::node_pi) {
            value->vt = VT_BSTR;
            value->bstrVal = to_bstr(m_node.value());
            return S_OK;
        }
        // Elements and documents have no value: the caller gets VT_NULL with S_FALSE, not an
        // error.
        value->vt = VT_NULL;
        return S_FALSE;
    }
    HRESULT put_nodeValue(VARIANT value) override
    {
        auto t = m_node.type();
        if (t != pugi::node_pcdata && t != pugi::node_cdata && t != pugi::node_comment && t != pugi::node_pi)
            return E_FAIL;
        if (value.vt != VT_BSTR)
            return E_INVALIDARG;
        return m_node.set_value(from_bstr(value.bstrVal).c_str()) ? S_OK : E_FAIL;
    }
    HRESULT get_parentNode(IXMLDOMNode** parent) override
    {
        // A node directly under the holder is reported as having no parent. One inside a loose
        // element still reports that element.
        pugi::xml_node p = m_node.parent();
        return give(p && !m_state->is_holder(p) ? p : pugi::xml_node(), parent);
    }
    HRESULT get_childNodes(IXMLDOMNodeList** children) override;
    HRESULT get_firstChild(IXMLDOMNode** child) override
    {
        return give(first_visible(*m_state, m_node.first_child()), child);
    }
    HRESULT get_lastChild(IXMLDOMNode** child) override
    {
        return give(previous_visible(*m_state, m_node.last_child()), child);
    }
    HRESULT get_previousSibling(IXMLDOMNode** sibling) override
    {
        // Neighbours in the holder are unrelated loose nodes, so they must not show up as
        // siblings.
        if (in_holder())
            return give(pugi::xml_node(), sibling);
        return give(previous_visible(*m_state, m_node.previous_sibling()), sibling);
    }
    HRESULT get_nextSibling(IXMLDOMNode** sibling) override
    {
        if (in_holder())
            return give(pugi::xml_node(), sibling);
        return give(first_visible(*m_state, m_node.next_sibling()), sibling);
    }
    HRESULT get_ownerDocument(IXMLDOMDocument** document) override;
    HRESULT hasChildNodes(VARIANT_BOOL* has_children) override
    {
        if (!has_children)
            return E_POINTER;
        bool any = bool(first_visible(*m_state, m_node.first_child()));
        *has_children = any ? VARIANT_TRUE : VARIANT_FALSE;
        return any ? S_OK : S_FALSE;
    }
    // Moves the node from wherever it is, the holder or another place in the tree, to the end of
    // this node. All the checks come before the move, so a refused call leaves the tree as it was.
    HRESULT appendChild(IXMLDOMNode* child, IXMLDOMNode** out) override
    {
        if (out)
            *out = nullptr;
        auto* access = dynamic_cast<NodeAccess*>(child);
        // Both nodes must share one state. Nodes taken from a document before a load belong to its
        // old state and are refused here.
        if (!access || access->state() != m_state)
            return E_INVALIDARG;
        pugi::xml_node c = access->node();
        auto ct = c.type();
        auto mt = m_node.type();
        if (ct == pugi::node_document || m_state->is_holder(c))
            return E_INVALIDARG;
        if (mt != pugi::node_element && mt != pugi::node_document)
            return E_FAIL;
        // Starts at this node itself, so appending a node to itself is caught as well as appending
        // one of its ancestors.
        for (pugi::xml_node a = m_node; a; a = a.parent())
            if (a == c)
                return E_INVALIDARG; // a node cannot go into itself or its descendants
        // The top level takes only elements, comments and processing instructions; text is
        // refused.
        if (mt == pugi::node_document) {
            if (ct != pugi::node_element && ct != pugi::node_comment && ct != pugi::node_pi)
                return E_FAIL;
            // The child itself is left out of the search, so the present root may be appended
            // again, which moves it behind the other top-level nodes.
            if (ct == pugi::node_element)
                for (pugi::xml_node e = m_node.first_child(); e; e = e.next_sibling())
                    if (e.type() == pugi::node_element && !m_state->is_holder(e) && e != c)
                        return E_FAIL; // one root element only
            // A plain append would land behind the holder, which has to stay last.
            pugi::xml_node moved = m_node.insert_move_before(c, m_state->holder);
            if (!moved)
                return E_FAIL;
        } else if (!m_node.append_move(c)) {
            return E_FAIL;
        }
        if (out) {
            // The caller gets the same object back with a reference of its own, not a new wrapper.
            child->AddRef();
            *out = child;
        }
        return S_OK;
    }
    HRESULT removeChild(IXMLDOMNode* child, IXMLDOMNode** out) override
    {
        if (out)
            *out = nullptr;
        // A null child or an object of another implementation fails the cast. The parent test then
        // admits only direct children of this node.
        auto* access = dynamic_cast<NodeAccess*>(child);
        if (!access || access->state() != m_state || access->node().parent() != m_node
            || m_state->is_holder(access->node()))
            return E_INVALIDARG;
        // Moved, not deleted: deleting would free the node while `child` and other objects still
        // refer to it. It can be appended again later.
        if (!m_state->holder.append_move(access->node()))
            return E_FAIL;
        if (out) {
            child->AddRef();
            *out = child;
        }
        return S_OK;
    }
    HRESULT get_text(BSTR* text) override
    {
        if (!text)
            return E_POINTER;
        // Leaf nodes give their own value; a container gives the joined text of its descendants.
        auto t = m_node.type();
        if (t == pugi::node_pcdata || t == pugi::node_cdata || t == pugi::node_comment
            || t == pugi::node_pi) {
            *text = to_bstr(m_node.value());
        } else {
            std::string all;
            collect_text(m_node, all);
            *text = to_bstr(all.c_str());
        }
        return *text ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT put_text(BSTR text) override
    {
        auto t = m_node.type();
        std::string value = from_bstr(text);
        if (t == pugi::node_pcdata || t == pugi::node_cdata || t == pugi::node_comment)
            return m_node.set_value(value.c_str()) ? S_OK : E_FAIL;
        // Setting text works on elements and simple leaves only; documents and processing
        // instructions are refused before anything changes.
        if (t != pugi::node_element)
            return E_FAIL;
        // Old children move to the holder: node objects that refer to them stay valid.
        while (pugi::xml_node c = m_node.first_child())
            m_state->holder.append_move(c);
        // Empty text leaves the element with no children instead of an empty text node.
        if (!value.empty())
            m_node.append_child(pugi::node_pcdata).set_value(value.c_str());
        return S_OK;
    }
    HRESULT get_xml(BSTR* xml) override
    {
        if (!xml)
            return E_POINTER;
        std::ostringstream out;
        // Top-level nodes are printed one by one, as printing the document whole would include the
        // holder.
        if (m_node.type() == pugi::node_document) {
            for (pugi::xml_node c = m_node.first_child(); c; c = c.next_sibling())
                if (!m_state->is_holder(c))
                    c.print(out, "", pugi::format_raw);
        } else {
            m_node.print(out, "", pugi::format_raw);
        }
        *xml = to_bstr(out.str().c_str());
        return *xml ? S_OK : E_OUTOFMEMORY;
    }

protected:
    // The common end of the navigation methods: an empty node gives a null result with S_FALSE, a
    // real one a new object whose reference the caller owns.
    HRESULT give(pugi::xml_node node, IXMLDOMNode** out)
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (!node)
            return S_FALSE;
        *out = make_node(m_state, node);
        return *out ? S_OK : E_OUTOFMEMORY;
    }
    // True only for direct children of the holder, not for nodes deeper inside a loose element.
    bool in_holder() const { return m_node.parent() == m_state->holder; }

    std::shared_ptr<DocumentState> m_state;
    pugi::xml_node m_node;
};

// A live view: it keeps the parent rather than a copy of the children, so changes to the tree show
// in the next call. Sharing the state keeps the parent valid after other objects are released.
class NodeList : public Counted<IXMLDOMNodeList> {
public:
    NodeList(std::shared_ptr<DocumentState> state, pugi::xml_node parent)
        : m_state(std::move(state))
        , m_parent(parent)
    {
    }
    virtual ~NodeList() = default;
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (iid != IID_IUnknown && iid != IID_IXMLDOMNodeList)
            return E_NOINTERFACE;
        *object = static_cast<IXMLDOMNodeList*>(this);
        AddRef();
        return S_OK;
    }
    HRESULT get_length(LONG* length) override
    {
        if (!length)
            return E_POINTER;
        LONG n = 0;
        for (pugi::xml_node c = m_parent.first_child(); c; c = c.next_sibling())
            n += m_state->is_holder(c) ? 0 : 1;
        *length = n;
        return S_OK;
    }
    // Walks from the first child at each call, so a loop over all indexes takes time that grows
    // with the square of the count. An index below 0 or past the end gives null with S_FALSE.
    HRESULT get_item(LONG index, IXMLDOMNode** node) override
    {
        if (!node)
            return E_POINTER;
        *node = nullptr;
        if (index < 0)
            return S_FALSE;
        for (pugi::xml_node c = m_parent.first_child(); c; c = c.next_sibling()) {
            // Skipped before the index is counted down, so the holder never takes up a position.
            if (m_state->is_holder(c))
                continue;
            if (index-- == 0) {
                *node = make_node(m_state, c);
                return *node ? S_OK : E_OUTOFMEMORY;
            }
        }
        return S_FALSE;
    }

private:
    std::shared_ptr<DocumentState> m_state;
    pugi::xml_node m_parent;
};

template <class Interface> HRESULT NodeBase<Interface>::get_childNodes(IXMLDOMNodeList** children)
{
    // Defined down here because NodeList must be complete before one can be created.
    if (!children)
        return E_POINTER;
    *children = new (std::nothrow) NodeList(m_state, m_node);
    return *children ? S_OK : E_OUTOFMEMORY;
}

class PlainNode final : public NodeBase<IXMLDOMNode> {
public:
    using NodeBase::NodeBase;
};

class Element final : public NodeBase<IXMLDOMElement> {
public:
    using NodeBase::NodeBase;
    HRESULT get_tagName(BSTR* name) override { return get_nodeName(name); }
    HRESULT getAttribute(BSTR name, VARIANT* value) override
    {
        if (!value)
            return E_POINTER;
        VariantInit(value);
        // Stays VT_NULL, with S_FALSE, when the attribute is missing. One that exists but is empty
        // gives an empty string with S_OK, so the two can be told apart.
        value->vt = VT_NULL;
        pugi::xml_attribute a = m_node.attribute(from_bstr(name).c_str());
        if (!a)
            return S_FALSE;
        value->vt = VT_BSTR;
        value->bstrVal = to_bstr(a.value());
        return value->bstrVal ? S_OK : E_OUTOFMEMORY;
    }
    // Name and value type are checked before the element is touched. Numbers are written in
    // decimal and booleans as words: a VT_I4 of 42 is stored as "42", a true VT_BOOL as "true".
    HRESULT setAttribute(BSTR name, VARIANT value) override
    {
        std::string key = from_bstr(name);
        if (!valid_name(key))
            return E_FAIL;
        std::string text;
        switch (value.vt) {
        case VT_BSTR:
            text = from_bstr(value.bstrVal);
            break;
        case VT_I4:
            text = std::to_string(value.lVal);
            break;
        case VT_I2:
            text = std::to_string(value.iVal);
            break;
        case VT_BOOL:
            text = value.boolVal ? "true" : "false";
            break;
        default:
            return E_INVALIDARG;
        }
        // An existing attribute is overwritten where it stands, which avoids duplicates and keeps
        // the order; a new one goes last.
        pugi::xml_attribute a = m_node.attribute(key.c_str());
        if (!a)
            a = m_node.append_attribute(key.c_str());
        return a && a.set_value(text.c_str()) ? S_OK : E_FAIL;
    }
    HRESULT removeAttribute(BSTR name) override
    {
        m_node.remove_attribute(from_bstr(name).c_str());
        // Removing an attribute that does not exist also succeeds.
        return S_OK;
    }
};

class Document final : public NodeBase<IXMLDOMDocument> {
public:
    Document(std::shared_ptr<DocumentState> state)
        : NodeBase(state, state->document)
    {
    }
    HRESULT get_documentElement(IXMLDOMElement** element) override
    {
        if (!element)
            return E_POINTER;
        *element = nullptr;
        for (pugi::xml_node c = m_node.first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_element && !m_state->is_holder(c)) {
                *element = new (std::nothrow) Element(m_state, c);
                return *element ? S_OK : E_OUTOFMEMORY;
            }
        return S_FALSE;
    }
    HRESULT createElement(BSTR name, IXMLDOMElement** element) override
    {
        if (!element)
            return E_POINTER;
        *element = nullptr;
        std::string tag = from_bstr(name);
        if (!valid_name(tag))
            return E_FAIL;
        // The new element waits in the holder until appendChild() moves it, so it has a live tree
        // node from the start.
        pugi::xml_node node = m_state->holder.append_child(tag.c_str());
        if (!node)
            return E_FAIL;
        *element = new (std::nothrow) Element(m_state, node);
        return *element ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT createTextNode(BSTR text, IXMLDOMNode** node) override
    {
        return create_leaf(pugi::node_pcdata, text, node);
    }
    HRESULT createComment(BSTR text, IXMLDOMNode** node) override
    {
        return create_leaf(pugi::node_comment, text, node);
    }
    HRESULT get_async(VARIANT_BOOL* async) override
    {
        if (!async)
            return E_POINTER;
        *async = m_async;
        return S_OK;
    }
    HRESULT put_async(VARIANT_BOOL async) override
    {
        m_async = async;
        return S_OK;
    }
    // A source that is not a string is an error and leaves the document alone. A file that is
    // missing or not accepted gives S_FALSE, and the document is empty afterwards.
    HRESULT load(VARIANT source, VARIANT_BOOL* success) override
    {
        if (success)
            *success = VARIANT_FALSE;
        if (source.vt != VT_BSTR)
            return E_INVALIDARG;
        std::string host;
        // SysStringLen gives 0 for a null BSTR, so null becomes an empty path.
        std::u16string path(source.bstrVal ? source.bstrVal : u"", SysStringLen(source.bstrVal));
        bool ok = resolve_device_path(path, host, PathUse::existing) == ERROR_SUCCESS;
        // Only a file loads: a folder opens on the host, and its size reads as the largest
        // offset, which the parser would try to allocate.
        struct stat status {};
        ok = ok && ::stat(host.c_str(), &status) == 0 && S_ISREG(status.st_mode);
        pugi::xml_document parsed;
        // Each step runs only if those before it succeeded, so nothing is parsed unless the path
        // resolved to a regular file.
        ok = ok && accept(parsed.load_file(host.c_str(), parse_options), parsed);
        return finish_load(ok, parsed, success);
    }
    HRESULT loadXML(BSTR xml, VARIANT_BOOL* success) override
    {
        if (success)
            *success = VARIANT_FALSE;
        std::string text = from_bstr(xml);
        pugi::xml_document parsed;
        // The text was just converted to UTF-8, so the encoding is given outright and pugixml does
        // not have to detect it.
        bool ok = accept(
            parsed.load_buffer(text.data(), text.size(), parse_options, pugi::encoding_utf8), parsed);
        return finish_load(ok, parsed, success);
    }
    // Builds the whole output in memory, writes it to a temporary file and renames that over the
    // target. A failure on the way leaves the earlier file in place.
    HRESULT save(VARIANT destination) override
    {
        if (destination.vt != VT_BSTR)
            return E_INVALIDARG;
        std::string host;
        std::u16string path(
            destination.bstrVal ? destination.bstrVal : u"", SysStringLen(destination.bstrVal));
        if (resolve_device_path(path, host, PathUse::create) != ERROR_SUCCESS)
            return E_FAIL;
        std::ostringstream out;
        // A declaration in the tree is printed with the other nodes, so one is written here only
        // when the tree has none; two would make the file malformed.
        bool declared = false;
        for (pugi::xml_node c = m_node.first_child(); c; c = c.next_sibling())
            declared = declared || c.type() == pugi::node_declaration;
        if (!declared)
            out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
        for (pugi::xml_node c = m_node.first_child(); c; c = c.next_sibling())
            if (!m_state->is_holder(c))
                c.print(out, "\t", pugi::format_indent, pugi::encoding_utf8);
        std::string data = out.str();
        // In the same folder as the target, because rename() replaces a file in one step only
        // within one file system.
        std::string temporary = host + ".wvtmp";
        FILE* f = std::fopen(temporary.c_str(), "wbe");
        if (!f)
            return E_FAIL;
        bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
        // On the disk before it takes the file's name: a crash then leaves the old file or this one.
        ok = ok && std::fflush(f) == 0 && ::fdatasync(::fileno(f)) == 0;
        // fclose() stands first so that the file is closed even after a failed write; its own
        // failure counts too.
        ok = (std::fclose(f) == 0) && ok;
        if (!ok || std::rename(temporary.c_str(), host.c_str()) != 0) {
            std::remove(temporary.c_str());
            return E_FAIL;
        }
        return S_OK;
    }

private:
    // Comments, the declaration and the DTD are kept as nodes: the first two survive a save, and
    // the DTD has to be seen for accept() to refuse it. Text of white space alone is dropped.
    static constexpr unsigned parse_options
        = (pugi::parse_default | pugi::parse_comments | pugi::parse_declaration | pugi::parse_doctype)
        & ~pugi::parse_ws_pcdata;

    // A document is accepted when it parsed, has no DTD, exactly one root element and no text
    // outside it.
    static bool accept(const pugi::xml_parse_result& result, const pugi::xml_document& parsed)
    {
        if (!result)
            return false;
        int roots = 0;
        for (pugi::xml_node c = parsed.first_child(); c; c = c.next_sibling()) {
            switch (c.type()) {
            case pugi::node_element:
                ++roots;
                break;
            case pugi::node_comment:
            case pugi::node_pi:
            case pugi::node_declaration:
                break;
            // Whatever else stands at the top level, a DTD included, refuses the whole document.
            default:
                return false;
            }
        }
        return roots == 1;
    }
    HRESULT finish_load(bool ok, pugi::xml_document& parsed, VARIANT_BOOL* success)
    {
        // A new state: node objects of the old content keep the old tree alive.
        auto state = std::make_shared<DocumentState>();
        // Only an accepted tree is copied. After a failure the new state holds nothing but its
        // holder, so the former content is gone from this document in either case.
        if (ok) {
            for (pugi::xml_node c = parsed.first_child(); c; c = c.next_sibling())
                state->document.insert_copy_before(c, state->holder);
        }
        // State and node change together, since a node handle is valid only with the document it
        // came from.
        m_state = state;
        m_node = state->document;
        if (success)
            *success = ok ? VARIANT_TRUE : VARIANT_FALSE;
        return ok ? S_OK : S_FALSE;
    }
    // Shared by text and comments: the node is made in the holder and waits there for
    // appendChild().
    HRESULT create_leaf(pugi::xml_node_type type, BSTR text, IXMLDOMNode** node)
    {
        if (!node)
            return E_POINTER;
        *node = nullptr;
        pugi::xml_node n = m_state->holder.append_child(type);
        if (!n || !n.set_value(from_bstr(text).c_str()))
            return E_FAIL;
        *node = new (std::nothrow) PlainNode(m_state, n);
        return *node ? S_OK : E_OUTOFMEMORY;
    }
    VARIANT_BOOL m_async = VARIANT_TRUE;
};

template <class Interface> HRESULT NodeBase<Interface>::get_ownerDocument(IXMLDOMDocument** document)
{
    if (!document)
        return E_POINTER;
    *document = nullptr;
    // A document has no owner: null with S_FALSE.
    if (m_node.type() == pugi::node_document)
        return S_FALSE;
    *document = new (std::nothrow) Document(m_state);
    return *document ? S_OK : E_OUTOFMEMORY;
}

// Picks the class by node type, which the casts in QueryInterface() rely on. The result carries
// one reference for the caller and is null when memory runs out.
IXMLDOMNode* make_node(const std::shared_ptr<DocumentState>& state, pugi::xml_node node)
{
    switch (node.type()) {
    case pugi::node_element:
        return new (std::nothrow) Element(state, node);
    case pugi::node_document:
        return new (std::nothrow) Document(state);
    default:
        return new (std::nothrow) PlainNode(state, node);
    }
}

} // namespace

HRESULT create_xml_document(REFIID iid, void** object)
{
    auto* document = new (std::nothrow) Document(std::make_shared<DocumentState>());
    if (!document)
        return E_OUTOFMEMORY;
    HRESULT hr = document->QueryInterface(iid, object);
    // Drops the creator's reference. After a successful query the caller's reference remains;
    // after a failed one this deletes the document.
    document->Release();
    return hr;
}

} // namespace platform
