// COM initialisation, class and interface identifiers, the IUnknown base, BSTR texts and VARIANTs.
#pragma once
#include "win/types.h"

// Identifiers --------------------------------------------------------------------------------

struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};
typedef GUID IID;
typedef GUID CLSID;
typedef const GUID& REFGUID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;

inline bool operator==(const GUID& a, const GUID& b)
{
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
        return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i])
            return false;
    return true;
}
inline bool operator!=(const GUID& a, const GUID& b)
{
    return !(a == b);
}

inline constexpr IID IID_IUnknown
    = { 0x00000000, 0x0000, 0x0000, { 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46 } };

#define E_NOINTERFACE ((HRESULT)0x80004002L)
#define CLASS_E_NOAGGREGATION ((HRESULT)0x80040110L)
#define REGDB_E_CLASSNOTREG ((HRESULT)0x80040154L)
#define CO_E_NOTINITIALIZED ((HRESULT)0x800401F0L)
#define RPC_E_CHANGED_MODE ((HRESULT)0x80010106L)

// The base of every interface: reference counted, asked for other interfaces by identifier.
struct IUnknown {
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

// Initialisation -----------------------------------------------------------------------------

#define COINIT_MULTITHREADED 0x0u
#define COINIT_APARTMENTTHREADED 0x2u

// Counted per thread: the first call on a thread gives S_OK, later ones S_FALSE; each needs its
// CoUninitialize. Objects work on any thread whether or not it initialised COM.
WINBASEAPI HRESULT CoInitializeEx(LPVOID reserved, DWORD model);
WINBASEAPI void CoUninitialize();

#define CLSCTX_INPROC_SERVER 0x1u
#define CLSCTX_INPROC_HANDLER 0x2u
#define CLSCTX_LOCAL_SERVER 0x4u
#define CLSCTX_REMOTE_SERVER 0x10u
#define CLSCTX_SERVER (CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)
#define CLSCTX_ALL (CLSCTX_INPROC_HANDLER | CLSCTX_SERVER)

// Creates an object of a class the platform provides (the XML document, xml.h):
// REGDB_E_CLASSNOTREG for another class, E_NOINTERFACE for an interface it lacks.
WINBASEAPI HRESULT CoCreateInstance(
    REFCLSID class_id, IUnknown* outer, DWORD context, REFIID iid, LPVOID* object);

// BSTR texts ----------------------------------------------------------------------------------

// A BSTR points at UTF-16 units that are preceded by their byte count (32 bits) and followed by
// a terminator. A null BSTR is the empty text.
typedef WCHAR* BSTR;
WINBASEAPI BSTR SysAllocString(const WCHAR* text);
WINBASEAPI BSTR SysAllocStringLen(const WCHAR* text, UINT length);
WINBASEAPI void SysFreeString(BSTR text);
WINBASEAPI UINT SysStringLen(BSTR text);
WINBASEAPI UINT SysStringByteLen(BSTR text);

// VARIANTs -------------------------------------------------------------------------------------

typedef short VARIANT_BOOL;
#define VARIANT_TRUE ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)

typedef unsigned short VARTYPE;
enum VARENUM {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_BOOL = 11,
    VT_UNKNOWN = 13,
};

struct VARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONG lVal;
        SHORT iVal;
        VARIANT_BOOL boolVal;
        BSTR bstrVal;
        IUnknown* punkVal;
        LONGLONG llVal;
    };
};
typedef VARIANT VARIANTARG;

// VariantClear frees a BSTR and releases an interface it holds, leaving VT_EMPTY.
WINBASEAPI void VariantInit(VARIANT* variant);
WINBASEAPI HRESULT VariantClear(VARIANT* variant);
WINBASEAPI HRESULT VariantCopy(VARIANT* destination, const VARIANT* source);
