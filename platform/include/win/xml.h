// The XML DOM: a document object and its nodes, elements and node lists, as COM interfaces.
#pragma once
#include "win/com.h"

// The document class, created with CoCreateInstance(CLSID_DOMDocument, null, CLSCTX_SERVER,
// IID_IXMLDOMDocument, &document). Every node keeps its document alive; a node's interfaces are
// found with QueryInterface (IID_IXMLDOMNode, IID_IXMLDOMElement for elements,
// IID_IXMLDOMDocument for the document).
//
// Behaviour: loading is always synchronous; blank text between elements is dropped on load; a
// document has at most one root element; DTDs and external entities are never read (a document
// with a DOCTYPE is refused); node names are the element's tag name, "#text", "#comment",
// "#cdata-section", "#document"; the text of a node is the text of its descendants in document
// order; a document is saved whole, as UTF-8 with an XML declaration.
//
// Results follow the DOM's convention: S_OK with the value; S_FALSE with a null out value when
// there is none (no first child, no such attribute: VT_NULL); E_INVALIDARG / E_POINTER / E_FAIL
// for errors. Paths given to load and save are device paths ("\My Documents\a.xml").

inline constexpr CLSID CLSID_DOMDocument
    = { 0x2933BF90, 0x7B36, 0x11D2, { 0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60 } };
inline constexpr IID IID_IXMLDOMNode
    = { 0x2933BF80, 0x7B36, 0x11D2, { 0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60 } };
inline constexpr IID IID_IXMLDOMDocument
    = { 0x2933BF81, 0x7B36, 0x11D2, { 0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60 } };
inline constexpr IID IID_IXMLDOMNodeList
    = { 0x2933BF82, 0x7B36, 0x11D2, { 0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60 } };
inline constexpr IID IID_IXMLDOMElement
    = { 0x2933BF86, 0x7B36, 0x11D2, { 0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60 } };

enum DOMNodeType {
    NODE_INVALID = 0,
    NODE_ELEMENT = 1,
    NODE_ATTRIBUTE = 2,
    NODE_TEXT = 3,
    NODE_CDATA_SECTION = 4,
    NODE_ENTITY_REFERENCE = 5,
    NODE_ENTITY = 6,
    NODE_PROCESSING_INSTRUCTION = 7,
    NODE_COMMENT = 8,
    NODE_DOCUMENT = 9,
    NODE_DOCUMENT_TYPE = 10,
    NODE_DOCUMENT_FRAGMENT = 11,
    NODE_NOTATION = 12,
};

struct IXMLDOMDocument;
struct IXMLDOMElement;
struct IXMLDOMNodeList;

struct IXMLDOMNode : IUnknown {
    virtual HRESULT get_nodeName(BSTR* name) = 0;
    virtual HRESULT get_nodeType(DOMNodeType* type) = 0;
    // Text, comment and CDATA nodes: VT_BSTR of their text; other nodes VT_NULL.
    virtual HRESULT get_nodeValue(VARIANT* value) = 0;
    virtual HRESULT put_nodeValue(VARIANT value) = 0;
    virtual HRESULT get_parentNode(IXMLDOMNode** parent) = 0;
    virtual HRESULT get_childNodes(IXMLDOMNodeList** children) = 0;
    virtual HRESULT get_firstChild(IXMLDOMNode** child) = 0;
    virtual HRESULT get_lastChild(IXMLDOMNode** child) = 0;
    virtual HRESULT get_previousSibling(IXMLDOMNode** sibling) = 0;
    virtual HRESULT get_nextSibling(IXMLDOMNode** sibling) = 0;
    virtual HRESULT get_ownerDocument(IXMLDOMDocument** document) = 0;
    virtual HRESULT hasChildNodes(VARIANT_BOOL* has_children) = 0;
    // The child must belong to the same document; a child that has a parent is moved. A
    // document takes one element (and comments); out may be null.
    virtual HRESULT appendChild(IXMLDOMNode* child, IXMLDOMNode** out) = 0;
    virtual HRESULT removeChild(IXMLDOMNode* child, IXMLDOMNode** out) = 0;
    // put_text replaces the children by one text node (none for an empty text).
    virtual HRESULT get_text(BSTR* text) = 0;
    virtual HRESULT put_text(BSTR text) = 0;
    // The node and its descendants as XML text.
    virtual HRESULT get_xml(BSTR* xml) = 0;

protected:
    ~IXMLDOMNode() = default;
};

struct IXMLDOMNodeList : IUnknown {
    // A live view of the children: later changes of the tree show.
    virtual HRESULT get_length(LONG* length) = 0;
    virtual HRESULT get_item(LONG index, IXMLDOMNode** node) = 0;

protected:
    ~IXMLDOMNodeList() = default;
};

struct IXMLDOMElement : IXMLDOMNode {
    virtual HRESULT get_tagName(BSTR* name) = 0;
    // VT_BSTR and S_OK, or VT_NULL and S_FALSE when the element has no such attribute.
    virtual HRESULT getAttribute(BSTR name, VARIANT* value) = 0;
    // value: VT_BSTR, VT_I4, VT_I2 (decimal text) or VT_BOOL ("true" / "false").
    virtual HRESULT setAttribute(BSTR name, VARIANT value) = 0;
    virtual HRESULT removeAttribute(BSTR name) = 0;

protected:
    ~IXMLDOMElement() = default;
};

struct IXMLDOMDocument : IXMLDOMNode {
    // S_FALSE and null when the document has no root element.
    virtual HRESULT get_documentElement(IXMLDOMElement** element) = 0;
    virtual HRESULT createElement(BSTR name, IXMLDOMElement** element) = 0;
    virtual HRESULT createTextNode(BSTR text, IXMLDOMNode** node) = 0;
    virtual HRESULT createComment(BSTR text, IXMLDOMNode** node) = 0;
    // Loading is synchronous whatever async says.
    virtual HRESULT get_async(VARIANT_BOOL* async) = 0;
    virtual HRESULT put_async(VARIANT_BOOL async) = 0;
    // source: VT_BSTR device path. S_OK and VARIANT_TRUE when the file was read and is
    // well-formed (the document then holds it); S_FALSE and VARIANT_FALSE otherwise (the
    // document is then empty).
    virtual HRESULT load(VARIANT source, VARIANT_BOOL* success) = 0;
    virtual HRESULT loadXML(BSTR xml, VARIANT_BOOL* success) = 0;
    // destination: VT_BSTR device path; the whole document is written (temporary file, then
    // rename). E_FAIL when it cannot be written.
    virtual HRESULT save(VARIANT destination) = 0;

protected:
    ~IXMLDOMDocument() = default;
};
