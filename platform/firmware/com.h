#pragma once

#include <cstdint>

#include "platform/text/bstr.h"
#include "platform/win32_types.h"

// The part of COM that the SDK's WMI clients use: result codes, interface identifiers,
// IUnknown, VARIANT and one-dimensional SAFEARRAY, apartments, security and object creation.
// The only classes that can be created are the WMI stand-in's.

using SHORT = int16_t;
using USHORT = uint16_t;
using LONGLONG = int64_t;
using ULONGLONG = uint64_t;
using VARIANT_BOOL = int16_t;

constexpr bool SUCCEEDED(HRESULT result) {
    return result >= 0;
}
constexpr bool FAILED(HRESULT result) {
    return result < 0;
}

constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFF);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
constexpr HRESULT RPC_E_CHANGED_MODE = static_cast<HRESULT>(0x80010106);
constexpr HRESULT RPC_E_TOO_LATE = static_cast<HRESULT>(0x80010119);
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154);
constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0);
constexpr HRESULT DISP_E_BADINDEX = static_cast<HRESULT>(0x8002000B);
constexpr HRESULT DISP_E_ARRAYISLOCKED = static_cast<HRESULT>(0x8002000D);

struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];

    friend bool operator==(const GUID&, const GUID&) = default;
};
using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

// Characters StringFromGUID2 writes, with the braces and the terminator.
constexpr int GUID_TEXT_SIZE = 39;

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case; the characters written with the
// terminator, or 0 when size is too small.
int StringFromGUID2(const GUID& guid, OLECHAR* text, int size);

inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

class IUnknown {
public:
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    virtual ~IUnknown() = default;
};

using VARTYPE = uint16_t;
enum : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_BSTR = 8,
    VT_BOOL = 11,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_ARRAY = 0x2000,
};

struct SAFEARRAYBOUND {
    ULONG cElements;
    LONG lLbound;
};

// One dimension only: the stand-in makes no other.
struct SAFEARRAY {
    USHORT cDims;
    USHORT fFeatures;
    ULONG cbElements;
    ULONG cLocks;
    void* pvData;
    SAFEARRAYBOUND rgsabound[1];
};

struct VARIANT {
    VARTYPE vt;
    union {
        char cVal;
        BYTE bVal;
        SHORT iVal;
        USHORT uiVal;
        LONG lVal;
        ULONG ulVal;
        LONGLONG llVal;
        ULONGLONG ullVal;
        float fltVal;
        double dblVal;
        VARIANT_BOOL boolVal;
        BSTR bstrVal;
        SAFEARRAY* parray;
    };
};

void VariantInit(VARIANT* value);
// Frees the string or array the value holds and leaves it VT_EMPTY.
HRESULT VariantClear(VARIANT* value);

// Elements of 1, 2, 4 or 8 bytes, zeroed; null when the type has no fixed size.
SAFEARRAY* SafeArrayCreateVector(VARTYPE type, LONG lowerBound, ULONG count);
HRESULT SafeArrayDestroy(SAFEARRAY* array);
HRESULT SafeArrayGetLBound(SAFEARRAY* array, unsigned dimension, LONG* bound);
HRESULT SafeArrayGetUBound(SAFEARRAY* array, unsigned dimension, LONG* bound);
HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data);
HRESULT SafeArrayUnaccessData(SAFEARRAY* array);

enum : DWORD {
    COINIT_MULTITHREADED = 0x0,
    COINIT_APARTMENTTHREADED = 0x2,
};
enum : DWORD { CLSCTX_INPROC_SERVER = 0x1 };
enum : DWORD {
    RPC_C_AUTHN_LEVEL_DEFAULT = 0,
    RPC_C_AUTHN_LEVEL_PKT_PRIVACY = 6,
};
enum : DWORD { RPC_C_IMP_LEVEL_IMPERSONATE = 3 };
enum : DWORD {
    RPC_C_AUTHN_WINNT = 10,
    RPC_C_AUTHZ_NONE = 0,
};
enum : DWORD {
    EOAC_NONE = 0,
    EOAC_SECURE_REFS = 0x2,
};

// Per thread: the first call enters the apartment (S_OK), later ones count (S_FALSE); a call
// with the other model fails with RPC_E_CHANGED_MODE. Each success wants one CoUninitialize.
HRESULT CoInitializeEx(void* reserved, DWORD model);
void CoUninitialize();
// Once per process: later calls give RPC_E_TOO_LATE. Needs an apartment on the thread.
HRESULT CoInitializeSecurity(void* descriptor, LONG authenticationServices, void* services, void* reserved,
                             DWORD authenticationLevel, DWORD impersonationLevel, void* authenticationList,
                             DWORD capabilities, void* reserved3);
HRESULT CoCreateInstance(REFCLSID classId, IUnknown* outer, DWORD context, REFIID iid, void** object);
// Every object is in-process, so there is no proxy to configure.
HRESULT CoSetProxyBlanket(IUnknown* proxy, DWORD authenticationService, DWORD authorisationService,
                          OLECHAR* principal, DWORD authenticationLevel, DWORD impersonationLevel,
                          void* authenticationInfo, DWORD capabilities);
