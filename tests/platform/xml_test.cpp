// The XML DOM: documents, nodes, elements, attributes, text, loading and saving.
#include "temp_device.h"
#include "win/com.h"
#include "win/files.h"
#include "win/xml.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Owns one interface reference.
template <class T> struct Ref {
    // Null until a call fills it through out(). The destructor skips a null pointer, so a Ref
    // handed to a call that failed and left it alone needs no cleanup.
    T* p = nullptr;
    Ref() = default;
    // A copy would hold the same pointer without an AddRef, and two destructors would then release
    // one reference.
    Ref(const Ref&) = delete;
    ~Ref()
    {
        if (p)
            p->Release();
    }
    // Gives COM calls the slot to write to. Nothing already held is released first, so fill a Ref
    // once; a second fill would lose the first reference.
    T** out() { return &p; }
    T* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

// Owns one allocated string. Used as a temporary argument, it is freed at the end of the full
// expression, after the call it was passed to has returned.
struct Bstr {
    BSTR b;
    explicit Bstr(const char16_t* text)
        : b(SysAllocString(text))
    {
    }
    ~Bstr() { SysFreeString(b); }
    // Lends the string without giving it up. Don't pass the result to take() or clear a variant
    // that holds it, because the destructor would free it a second time.
    operator BSTR() const { return b; }
};

// Copies a returned string and frees it, so the argument is dead afterwards. The length comes from
// SysStringLen, not from the terminator, so embedded nulls survive; a null BSTR has length 0 and
// becomes an empty string.
std::u16string take(BSTR text)
{
    std::u16string out(text ? text : u"", SysStringLen(text));
    SysFreeString(text);
    return out;
}

// Wraps the string without copying it, so the caller decides who frees it. With a fresh
// SysAllocString the variant must be cleared; with a string lent by a Bstr it must not be.
VARIANT text_variant(BSTR text)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = text;
    return v;
}

// ASSERT_EQ returns from the function it stands in, which therefore has to be void; the document
// comes back through the reference. A failure ends this helper but not the test that called it.
void new_document(Ref<IXMLDOMDocument>& document)
{
    ASSERT_EQ(CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_SERVER, IID_IXMLDOMDocument,
                  reinterpret_cast<void**>(document.out())),
        S_OK);
}

// The result code is ignored. Since name starts as null, a call that writes nothing yields an
// empty string, which then fails the caller's comparison.
std::u16string name_of(IXMLDOMNode* node)
{
    BSTR name = nullptr;
    node->get_nodeName(&name);
    return take(name);
}

std::u16string text_of(IXMLDOMNode* node)
{
    BSTR text = nullptr;
    node->get_text(&text);
    return take(text);
}

// Writes straight into the host folder behind the device, so the path takes forward slashes and no
// leading one. Parent folders are made first because ofstream creates only the file.
void write_host_file(const std::string& device_relative, const std::string& content)
{
    GetFileAttributesW(u"\\"); // the device is seeded before the test writes into it
    std::filesystem::path path = test_support::temp_device_root() + "/" + device_relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(test_support::temp_device_root() + "/" + device_relative, std::ios::binary) << content;
}

// A file that cannot be opened reads as an empty string, so the result does not tell a missing
// file from an empty one.
std::string read_host_file(const std::string& device_relative)
{
    std::ifstream in(test_support::temp_device_root() + "/" + device_relative, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool load_text(IXMLDOMDocument* document, const char16_t* xml)
{
    // Starting from false means that a call which fails without setting ok counts as refused.
    VARIANT_BOOL ok = VARIANT_FALSE;
    Bstr text(xml);
    document->loadXML(text, &ok);
    return ok == VARIANT_TRUE;
}

TEST(Com, InitialisationIsCountedPerThread)
{
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
    // Two successful calls, S_OK and S_FALSE alike, need two of these. The count goes 1, 2, 1, 0,
    // and only from 0 does the next initialisation answer S_OK again.
    CoUninitialize();
    CoUninitialize();
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    CoUninitialize();
    void* object = nullptr;
    GUID other = { 1, 2, 3, { 4 } };
    EXPECT_EQ(CoCreateInstance(other, nullptr, CLSCTX_SERVER, IID_IUnknown, &object), REGDB_E_CLASSNOTREG);
}

TEST(Com, BstrKeepsItsLengthAndTerminator)
{
    // The explicit length counts the embedded null: a, b, null, c, d make 5 characters and 10
    // bytes. SysAllocString would have stopped after 2.
    BSTR text = SysAllocStringLen(u"ab\0cd", 5);
    EXPECT_EQ(SysStringLen(text), 5u);
    EXPECT_EQ(SysStringByteLen(text), 10u);
    // Index 5 lies past the counted characters; the allocation adds a terminator there that the
    // length leaves out.
    EXPECT_EQ(text[5], 0);
    SysFreeString(text);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    VARIANT a, b;
    VariantInit(&a);
    VariantInit(&b);
    a.vt = VT_BSTR;
    a.bstrVal = SysAllocString(u"copy");
    EXPECT_EQ(VariantCopy(&b, &a), S_OK);
    // Different pointers show that the copy has its own string. If both variants shared one, the
    // second VariantClear below would free it again.
    EXPECT_NE(a.bstrVal, b.bstrVal);
    EXPECT_EQ(std::u16string(b.bstrVal), u"copy");
    VariantClear(&a);
    VariantClear(&b);
    EXPECT_EQ(b.vt, VT_EMPTY);
}

TEST(XmlDocument, BuildSaveAndLoadBack)
{
    Ref<IXMLDOMDocument> document;
    new_document(document);
    Ref<IXMLDOMElement> root, child;
    ASSERT_EQ(document->createElement(Bstr(u"Settings"), root.out()), S_OK);
    // The null second argument says that the appended node is not wanted back, so there is no
    // extra reference to release.
    ASSERT_EQ(document->appendChild(root.p, nullptr), S_OK);
    ASSERT_EQ(document->createElement(Bstr(u"Item"), child.out()), S_OK);
    ASSERT_EQ(root->appendChild(child.p, nullptr), S_OK);
    // Quotes, angle brackets and an ampersand have to be escaped on saving, and the last letter
    // lies outside ASCII, so the round trip covers both escaping and encoding.
    Bstr value(u"a \"quoted\" <value> & ü");
    EXPECT_EQ(child->setAttribute(Bstr(u"Name"), text_variant(value)), S_OK);
    VARIANT number;
    VariantInit(&number);
    // The attribute is set from a number but read back as text: -7 returns as the string "-7"
    // below.
    number.vt = VT_I4;
    number.lVal = -7;
    EXPECT_EQ(child->setAttribute(Bstr(u"Count"), number), S_OK);
    EXPECT_EQ(child->put_text(Bstr(u"body")), S_OK);
    VARIANT path = text_variant(SysAllocString(u"\\My Documents\\out.xml"));
    EXPECT_EQ(document->save(path), S_OK);
    VariantClear(&path);

    Ref<IXMLDOMDocument> loaded;
    new_document(loaded);
    VARIANT_BOOL ok = VARIANT_FALSE;
    // Makes load finish before it returns, so ok and the tree can be examined at once.
    loaded->put_async(VARIANT_FALSE);
    // Saved under one spelling and loaded under another: device paths ignore case, while the
    // attribute names checked below do not.
    VARIANT source = text_variant(SysAllocString(u"\\my documents\\OUT.XML"));
    EXPECT_EQ(loaded->load(source, &ok), S_OK);
    VariantClear(&source);
    ASSERT_EQ(ok, VARIANT_TRUE);
    Ref<IXMLDOMElement> loaded_root;
    ASSERT_EQ(loaded->get_documentElement(loaded_root.out()), S_OK);
    EXPECT_EQ(name_of(loaded_root.p), u"Settings");
    Ref<IXMLDOMNode> item;
    ASSERT_EQ(loaded_root->get_firstChild(item.out()), S_OK);
    Ref<IXMLDOMElement> element;
    // The list of children hands out plain nodes, but attributes belong to the element interface.
    // The query adds a reference, which element releases.
    ASSERT_EQ(item->QueryInterface(IID_IXMLDOMElement, reinterpret_cast<void**>(element.out())), S_OK);
    // Passed in uninitialised, so getAttribute must fill it without looking at old contents. Each
    // string it returns is cleared before the variant is used again.
    VARIANT got;
    EXPECT_EQ(element->getAttribute(Bstr(u"Name"), &got), S_OK);
    EXPECT_EQ(got.vt, VT_BSTR);
    EXPECT_EQ(std::u16string(got.bstrVal), u"a \"quoted\" <value> & ü");
    VariantClear(&got);
    element->getAttribute(Bstr(u"Count"), &got);
    EXPECT_EQ(std::u16string(got.bstrVal), u"-7");
    VariantClear(&got);
    EXPECT_EQ(element->getAttribute(Bstr(u"count"), &got), S_FALSE) << "names match exactly";
    // A missing attribute gives a null variant rather than an empty string, so it can be told from
    // an attribute set to "".
    EXPECT_EQ(got.vt, VT_NULL);
    EXPECT_EQ(text_of(item.p), u"body");
    EXPECT_EQ(element->removeAttribute(Bstr(u"Name")), S_OK);
    EXPECT_EQ(element->getAttribute(Bstr(u"Name"), &got), S_FALSE);
}

TEST(XmlDocument, BlankTextIsDroppedAndNodesAreNamedByKind)
{
    Ref<IXMLDOMDocument> document;
    new_document(document);
    // The runs of white space before b and before the comment are blank and vanish. The run after
    // the comment contains a word, so it stays a single text node with its line breaks and spaces.
    ASSERT_TRUE(load_text(
        document.p, u"<?xml version=\"1.0\"?>\n<a>\n  <b>one<c>two</c></b>\n  <!-- note -->\n  text\n</a>"));
    Ref<IXMLDOMElement> root;
    document->get_documentElement(root.out());
    Ref<IXMLDOMNodeList> children;
    root->get_childNodes(children.out());
    LONG length = 0;
    children->get_length(&length);
    ASSERT_EQ(length, 3) << "b, the comment and the text; blank text is gone";
    struct Expected {
        const char16_t* name;
        DOMNodeType type;
    } expected[] = { { u"b", NODE_ELEMENT }, { u"#comment", NODE_COMMENT }, { u"#text", NODE_TEXT } };
    for (LONG i = 0; i < 3; ++i) {
        Ref<IXMLDOMNode> node;
        ASSERT_EQ(children->get_item(i, node.out()), S_OK);
        EXPECT_EQ(name_of(node.p), expected[i].name);
        DOMNodeType type;
        node->get_nodeType(&type);
        EXPECT_EQ(type, expected[i].type);
    }
    // Index 3 is one past the end; that answers S_FALSE with no node, not an error code.
    Ref<IXMLDOMNode> none;
    EXPECT_EQ(children->get_item(3, none.out()), S_FALSE);
    EXPECT_EQ(name_of(document.p), u"#document");
    // Joined in document order with no separators: "one" from b, "two" from the nested c, then the
    // last text with its white space.
    EXPECT_EQ(text_of(root.p), u"onetwo\n  text\n") << "the text of the descendants, comments left out";
}

TEST(XmlDocument, OneRootElementOnly)
{
    Ref<IXMLDOMDocument> document;
    new_document(document);
    Ref<IXMLDOMElement> first, second;
    document->createElement(Bstr(u"a"), first.out());
    document->createElement(Bstr(u"b"), second.out());
    EXPECT_EQ(document->appendChild(first.p, nullptr), S_OK);
    // The first element has taken the single root place, so the second is refused, and so is a
    // text node directly under the document.
    EXPECT_EQ(document->appendChild(second.p, nullptr), E_FAIL);
    Ref<IXMLDOMNode> text;
    document->createTextNode(Bstr(u"x"), text.out());
    EXPECT_EQ(document->appendChild(text.p, nullptr), E_FAIL);
    EXPECT_EQ(first->appendChild(first.p, nullptr), E_INVALIDARG) << "not into itself";
    EXPECT_FALSE(load_text(document.p, u"<a/><b/>"));
}

TEST(XmlDocument, RefusedInput)
{
    // The doctype case is well-formed XML, so it is refused for its declaration and not for a
    // syntax error.
    struct Case {
        const char* name;
        const char16_t* xml;
    } cases[] = {
        { "not well-formed", u"<a><b></a>" },
        { "empty", u"" },
        { "doctype", u"<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><a>&e;</a>" },
        { "text only", u"just text" },
    };
    for (const Case& c : cases) {
        Ref<IXMLDOMDocument> document;
        new_document(document);
        EXPECT_FALSE(load_text(document.p, c.xml)) << c.name;
        Ref<IXMLDOMElement> root;
        EXPECT_EQ(document->get_documentElement(root.out()), S_FALSE) << c.name;
    }
    Ref<IXMLDOMDocument> document;
    new_document(document);
    VARIANT_BOOL ok = VARIANT_TRUE;
    // A missing file, and a folder (which the host would open and report as endlessly long).
    for (const char16_t* name : { u"\\My Documents\\missing.xml", u"\\My Documents" }) {
        // Set to true on each pass, so the false checked below must come from load itself.
        ok = VARIANT_TRUE;
        VARIANT source = text_variant(SysAllocString(name));
        EXPECT_EQ(document->load(source, &ok), S_FALSE);
        EXPECT_EQ(ok, VARIANT_FALSE);
        VariantClear(&source);
    }
}

TEST(XmlDocument, AFileWithAByteOrderMarkInUtf16Loads)
{
    // FF FE marks little-endian UTF-16. Each ASCII character then becomes its own byte and a zero,
    // so '<' is 3C 00. With no XML declaration, the mark is what tells the encoding.
    std::string utf16 = "\xFF\xFE";
    for (char c : std::string("<r v=\"1\"/>")) {
        utf16 += c;
        utf16 += '\0';
    }
    write_host_file("My Documents/u16.xml", utf16);
    Ref<IXMLDOMDocument> document;
    new_document(document);
    VARIANT_BOOL ok = VARIANT_FALSE;
    VARIANT path = text_variant(SysAllocString(u"\\My Documents\\u16.xml"));
    document->load(path, &ok);
    VariantClear(&path);
    EXPECT_EQ(ok, VARIANT_TRUE);
}

TEST(XmlDocument, NodesKeepTheirDocumentAlive)
{
    // Declared outside the block so that it outlives the document's Ref. After the closing brace,
    // the element is the one reference the test still holds.
    Ref<IXMLDOMElement> root;
    {
        Ref<IXMLDOMDocument> document;
        new_document(document);
        ASSERT_TRUE(load_text(document.p, u"<a><b>kept</b></a>"));
        document->get_documentElement(root.out());
    }
    EXPECT_EQ(text_of(root.p), u"kept");
    Ref<IXMLDOMDocument> owner;
    EXPECT_EQ(root->get_ownerDocument(owner.out()), S_OK);
    Ref<IXMLDOMElement> again;
    owner->get_documentElement(again.out());
    EXPECT_EQ(name_of(again.p), u"a");
}

TEST(XmlDocument, PutTextReplacesTheChildrenAndListsAreLive)
{
    Ref<IXMLDOMDocument> document;
    new_document(document);
    ASSERT_TRUE(load_text(document.p, u"<a><b/><c/></a>"));
    Ref<IXMLDOMElement> root;
    document->get_documentElement(root.out());
    Ref<IXMLDOMNodeList> children;
    root->get_childNodes(children.out());
    Ref<IXMLDOMNode> b;
    root->get_firstChild(b.out());
    LONG length = 0;
    children->get_length(&length);
    EXPECT_EQ(length, 2);
    EXPECT_EQ(root->put_text(Bstr(u"plain")), S_OK);
    // The list is not fetched again: the same object now counts the single text node that replaced
    // b and c.
    children->get_length(&length);
    EXPECT_EQ(length, 1);
    EXPECT_EQ(name_of(b.p), u"b") << "a node taken out stays usable";
    Ref<IXMLDOMNode> parent;
    EXPECT_EQ(b->get_parentNode(parent.out()), S_FALSE);
    // Empty text leaves no child at all, not an empty text node, which is why the document is
    // written as <a/>.
    EXPECT_EQ(root->put_text(Bstr(u"")), S_OK);
    VARIANT_BOOL has = VARIANT_TRUE;
    root->hasChildNodes(&has);
    EXPECT_EQ(has, VARIANT_FALSE);
    BSTR xml = nullptr;
    document->get_xml(&xml);
    EXPECT_EQ(take(xml), u"<a/>");
}

TEST(XmlDocument, SiblingsAndRemoval)
{
    Ref<IXMLDOMDocument> document;
    new_document(document);
    ASSERT_TRUE(load_text(document.p, u"<r><x/><y/><z/></r>"));
    Ref<IXMLDOMElement> root;
    document->get_documentElement(root.out());
    Ref<IXMLDOMNode> x, y, z, after_z;
    root->get_firstChild(x.out());
    x->get_nextSibling(y.out());
    EXPECT_EQ(name_of(y.p), u"y");
    root->get_lastChild(z.out());
    EXPECT_EQ(name_of(z.p), u"z");
    EXPECT_EQ(z->get_nextSibling(after_z.out()), S_FALSE);
    EXPECT_EQ(root->removeChild(y.p, nullptr), S_OK);
    // After the first removal y is no longer a child of root, so the same call is now a bad
    // argument.
    EXPECT_EQ(root->removeChild(y.p, nullptr), E_INVALIDARG);
    Ref<IXMLDOMNode> next;
    x->get_nextSibling(next.out());
    EXPECT_EQ(name_of(next.p), u"z");
    // The children were x and z at this point; appending makes them x, z, y, so y comes back last
    // and not in its old place.
    EXPECT_EQ(root->appendChild(y.p, nullptr), S_OK) << "a removed node can go back";
    Ref<IXMLDOMNode> last;
    root->get_lastChild(last.out());
    EXPECT_EQ(name_of(last.p), u"y");
    Ref<IXMLDOMDocument> other;
    new_document(other);
    Ref<IXMLDOMElement> foreign;
    other->createElement(Bstr(u"f"), foreign.out());
    EXPECT_EQ(root->appendChild(foreign.p, nullptr), E_INVALIDARG) << "nodes stay in their document";
    Ref<IXMLDOMElement> bad;
    // The name breaks two XML rules: it starts with a digit and contains a space.
    EXPECT_EQ(document->createElement(Bstr(u"1bad name"), bad.out()), E_FAIL);
}

TEST(XmlDocument, SaveFailsWhereNothingCanBeWritten)
{
    Ref<IXMLDOMDocument> document;
    new_document(document);
    ASSERT_TRUE(load_text(document.p, u"<a/>"));
    VARIANT path = text_variant(SysAllocString(u"\\No Such Folder\\x.xml"));
    // Any code but S_OK will do. The folder does not exist, and the check below reads the path on
    // the host to see that no content was written.
    EXPECT_NE(document->save(path), S_OK);
    VariantClear(&path);
    EXPECT_EQ(read_host_file("No Such Folder/x.xml"), "");
}

} // namespace
