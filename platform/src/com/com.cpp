// COM initialisation counts, object creation, BSTR texts and VARIANTs.
#include "win/com.h"
#include "win/mediaplayer.h"
#include "win/xml.h"

#include <cstdlib>
#include <cstring>

namespace platform {
// The XML document class (xml/xml_dom.cpp).
HRESULT create_xml_document(REFIID iid, void** object);
// The media player control (mediaplayer/media_player.cpp).
HRESULT create_media_player(REFIID iid, void** object);
} // namespace platform

namespace {

// Each thread keeps its own count, so initialising one thread leaves the others at 0.
thread_local int t_com_count = 0;

struct BstrBlock {
    uint32_t bytes;
    WCHAR text[1];
};

} // namespace

HRESULT CoInitializeEx(LPVOID, DWORD)
{
    // The count before the increment decides: the first call on a thread finds 0 and returns S_OK,
    // a nested one returns S_FALSE. Both are counted.
    return t_com_count++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize()
{
    // Stopping at 0 matters: a negative count would make the next first CoInitializeEx return
    // S_FALSE.
    if (t_com_count > 0)
        --t_com_count;
}

HRESULT CoCreateInstance(REFCLSID class_id, IUnknown* outer, DWORD, REFIID iid, LPVOID* object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // The result is already null here, so this refusal and the unknown class below leave the
    // caller a null pointer.
    if (outer)
        return CLASS_E_NOAGGREGATION;
    if (class_id == CLSID_DOMDocument)
        return platform::create_xml_document(iid, object);
    if (class_id == CLSID_MediaPlayer)
        return platform::create_media_player(iid, object);
    return REGDB_E_CLASSNOTREG;
}

BSTR SysAllocStringLen(const WCHAR* text, UINT length)
{
    // Keeps the byte count within its 32-bit prefix: the largest length gives 0x7FFFFFE0 bytes.
    if (length > 0x3FFFFFF0u)
        return nullptr;
    // Four bytes of byte count, the text, then a terminator the count leaves out: length 3
    // allocates 12 bytes and stores 6.
    auto* block = static_cast<char*>(std::malloc(4 + (size_t(length) + 1) * 2));
    if (!block)
        return nullptr;
    uint32_t bytes = length * 2;
    std::memcpy(block, &bytes, 4);
    WCHAR* out = reinterpret_cast<WCHAR*>(block + 4);
    // A null text is allowed and gives a zeroed buffer of that length.
    if (text)
        std::memcpy(out, text, size_t(length) * 2);
    else
        std::memset(out, 0, size_t(length) * 2);
    out[length] = 0;
    return out;
}

BSTR SysAllocString(const WCHAR* text)
{
    if (!text)
        return nullptr;
    UINT n = 0;
    while (text[n])
        ++n;
    return SysAllocStringLen(text, n);
}

void SysFreeString(BSTR text)
{
    // The caller holds a pointer to the text, while malloc's block starts at the prefix 4 bytes
    // before it.
    if (text)
        std::free(reinterpret_cast<char*>(text) - 4);
}

UINT SysStringByteLen(BSTR text)
{
    if (!text)
        return 0;
    uint32_t bytes;
    std::memcpy(&bytes, reinterpret_cast<char*>(text) - 4, 4);
    return bytes;
}

UINT SysStringLen(BSTR text)
{
    return SysStringByteLen(text) / 2;
}

void VariantInit(VARIANT* variant)
{
    if (variant) {
        std::memset(variant, 0, sizeof *variant);
        variant->vt = VT_EMPTY;
    }
}

HRESULT VariantClear(VARIANT* variant)
{
    if (!variant)
        return E_INVALIDARG;
    // Only texts and interface pointers own something; for other types resetting the fields is
    // enough.
    if (variant->vt == VT_BSTR)
        SysFreeString(variant->bstrVal);
    else if ((variant->vt == VT_UNKNOWN || variant->vt == VT_DISPATCH) && variant->punkVal)
        variant->punkVal->Release();
    VariantInit(variant);
    return S_OK;
}

HRESULT VariantCopy(VARIANT* destination, const VARIANT* source)
{
    if (!destination || !source)
        return E_INVALIDARG;
    // Must come before the clear, which would otherwise free the very text about to be copied.
    if (destination == source)
        return S_OK;
    VariantClear(destination);
    *destination = *source;
    // The plain copy shares the source's pointer, so a text gets its own block, copied by stored
    // length so that embedded zeros survive.
    if (source->vt == VT_BSTR && source->bstrVal) {
        destination->bstrVal = SysAllocStringLen(source->bstrVal, SysStringLen(source->bstrVal));
        if (!destination->bstrVal) {
            // Leaves an empty variant on failure, not a VT_BSTR without its text.
            VariantInit(destination);
            return E_OUTOFMEMORY;
        }
    } else if ((source->vt == VT_UNKNOWN || source->vt == VT_DISPATCH) && source->punkVal) {
        source->punkVal->AddRef();
    }
    return S_OK;
}
