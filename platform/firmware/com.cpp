#include "platform/firmware/com.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "platform/firmware/wmi.h"

namespace {

struct stApartment {
    int entries = 0;
    DWORD model = COINIT_APARTMENTTHREADED;
};

thread_local stApartment t_apartment;
std::atomic<bool> g_securityInitialised{false};

ULONG ElementSize(VARTYPE type) {
    switch (type) {
        case VT_I1:
        case VT_UI1:
            return 1;
        case VT_I2:
        case VT_UI2:
        case VT_BOOL:
            return 2;
        case VT_I4:
        case VT_UI4:
        case VT_R4:
            return 4;
        case VT_I8:
        case VT_UI8:
        case VT_R8:
            return 8;
        default:
            return 0;
    }
}

}  // namespace

int StringFromGUID2(const GUID& guid, OLECHAR* text, int size) {
    if (text == nullptr || size < GUID_TEXT_SIZE) {
        return 0;
    }
    char narrow[GUID_TEXT_SIZE];
    std::snprintf(narrow, sizeof narrow, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", guid.Data1,
                  guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3],
                  guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    for (int i = 0; i < GUID_TEXT_SIZE; ++i) {
        text[i] = static_cast<OLECHAR>(narrow[i]);
    }
    return GUID_TEXT_SIZE;
}

void VariantInit(VARIANT* value) {
    value->vt = VT_EMPTY;
    value->ullVal = 0;
}

HRESULT VariantClear(VARIANT* value) {
    if (value == nullptr) {
        return E_INVALIDARG;
    }
    if (value->vt == VT_BSTR) {
        SysFreeString(value->bstrVal);
    } else if ((value->vt & VT_ARRAY) != 0) {
        HRESULT destroyed = SafeArrayDestroy(value->parray);
        if (FAILED(destroyed)) {
            return destroyed;
        }
    }
    VariantInit(value);
    return S_OK;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE type, LONG lowerBound, ULONG count) {
    ULONG elementSize = ElementSize(type);
    if (elementSize == 0) {
        return nullptr;
    }
    void* data = std::calloc(count == 0 ? 1 : count, elementSize);
    if (data == nullptr) {
        return nullptr;
    }
    return new SAFEARRAY{1, 0, elementSize, 0, data, {{count, lowerBound}}};
}

HRESULT SafeArrayDestroy(SAFEARRAY* array) {
    if (array == nullptr) {
        return S_OK;
    }
    if (array->cLocks != 0) {
        return DISP_E_ARRAYISLOCKED;
    }
    std::free(array->pvData);
    delete array;
    return S_OK;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* array, unsigned dimension, LONG* bound) {
    if (array == nullptr || bound == nullptr) {
        return E_INVALIDARG;
    }
    if (dimension != 1) {
        return DISP_E_BADINDEX;
    }
    *bound = array->rgsabound[0].lLbound;
    return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* array, unsigned dimension, LONG* bound) {
    HRESULT result = SafeArrayGetLBound(array, dimension, bound);
    if (SUCCEEDED(result)) {
        *bound += static_cast<LONG>(array->rgsabound[0].cElements) - 1;
    }
    return result;
}

HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data) {
    if (array == nullptr || data == nullptr) {
        return E_INVALIDARG;
    }
    ++array->cLocks;
    *data = array->pvData;
    return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* array) {
    if (array == nullptr) {
        return E_INVALIDARG;
    }
    if (array->cLocks == 0) {
        return E_UNEXPECTED;
    }
    --array->cLocks;
    return S_OK;
}

HRESULT CoInitializeEx(void*, DWORD model) {
    if (t_apartment.entries > 0) {
        if (t_apartment.model != model) {
            return RPC_E_CHANGED_MODE;
        }
        ++t_apartment.entries;
        return S_FALSE;
    }
    t_apartment.entries = 1;
    t_apartment.model = model;
    return S_OK;
}

void CoUninitialize() {
    if (t_apartment.entries > 0) {
        --t_apartment.entries;
    }
}

HRESULT CoInitializeSecurity(void*, LONG, void*, void*, DWORD, DWORD, void*, DWORD, void*) {
    if (t_apartment.entries == 0) {
        return CO_E_NOTINITIALIZED;
    }
    return g_securityInitialised.exchange(true) ? RPC_E_TOO_LATE : S_OK;
}

HRESULT CoCreateInstance(REFCLSID classId, IUnknown* outer, DWORD, REFIID iid, void** object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    *object = nullptr;
    if (t_apartment.entries == 0) {
        return CO_E_NOTINITIALIZED;
    }
    if (outer != nullptr) {
        return CLASS_E_NOAGGREGATION;
    }
    return platform::wmi::CreateObject(classId, iid, object);
}

HRESULT CoSetProxyBlanket(IUnknown* proxy, DWORD, DWORD, OLECHAR*, DWORD, DWORD, void*, DWORD) {
    return proxy == nullptr ? E_INVALIDARG : S_OK;
}
