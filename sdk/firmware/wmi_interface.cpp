#include "sdk/firmware/wmi_interface.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/firmware/wmi.h"
#include "platform/text/code_page.h"
#include "sdk/core/text_utils.h"

namespace {

constexpr const char16_t* SYSTEM_NAMESPACE = u"\\\\.\\root\\cimv2";
constexpr const char16_t* SECURITY_CENTER_NAMESPACE = u"\\\\.\\root\\SecurityCenter";
constexpr LONG NEXT_TIMEOUT_MS = 100;
constexpr int NUMBER_TEXT_SIZE = 64;
constexpr int DATE_DIGITS = 8;  // yyyymmdd
constexpr int ANTIVIRUS_VERSION_SIZE = 128;

template <typename T>
void ReleaseAndClear(T*& object) {
    if (object != nullptr) {
        object->Release();
        object = nullptr;
    }
}

bool IntegerOf(const VARIANT& value, int* integer) {
    switch (value.vt) {
        case VT_I1:
            *integer = static_cast<signed char>(value.cVal);
            return true;
        case VT_UI1:
            *integer = value.bVal;
            return true;
        case VT_I2:
            *integer = value.iVal;
            return true;
        case VT_UI2:
            *integer = value.uiVal;
            return true;
        case VT_I4:
            *integer = value.lVal;
            return true;
        case VT_UI4:
            *integer = static_cast<int>(value.ulVal);
            return true;
        default:
            return false;
    }
}

CWMI_Property* BytesRecord(SAFEARRAY* array) {
    LONG lower = 0;
    LONG upper = -1;
    void* data = nullptr;
    if (FAILED(SafeArrayGetLBound(array, 1, &lower)) || FAILED(SafeArrayGetUBound(array, 1, &upper)) ||
        FAILED(SafeArrayAccessData(array, &data))) {
        return nullptr;
    }
    auto* record = new CWMI_Property(WMI_VALUE_BYTES);
    record->byteCount = upper >= lower ? upper - lower + 1 : 0;
    if (record->byteCount > 0) {
        record->bytes = new uint8_t[record->byteCount];
        std::memcpy(record->bytes, data, static_cast<size_t>(record->byteCount));
    }
    SafeArrayUnaccessData(array);
    return record;
}

// A CIM date and time, "yyyymmddhhmmss...", as mm/dd/yyyy; shorter texts give no record.
CWMI_Property* DateRecord(BSTR value) {
    char text[NUMBER_TEXT_SIZE] = {};
    BstrToAnsi(value, text, sizeof text);
    for (int i = 0; i < DATE_DIGITS; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return nullptr;
        }
    }
    auto* record = new CWMI_Property(WMI_VALUE_STRING);
    FormatToBuffer(record->text, sizeof record->text, "%.2s/%.2s/%.4s", text + 4, text + 6, text);
    return record;
}

// The record of one value by its CIM type, or null when the value adds nothing.
CWMI_Property* RecordOf(const VARIANT& value, CIMTYPE type) {
    if (value.vt == VT_NULL || value.vt == VT_EMPTY) {
        return nullptr;
    }
    switch (type) {
        case CIM_STRING: {
            if (value.vt != VT_BSTR) {
                return nullptr;
            }
            auto* record = new CWMI_Property(WMI_VALUE_STRING);
            BstrToAnsi(value.bstrVal, record->text, sizeof record->text);
            return record;
        }
        case CIM_SINT8:
        case CIM_UINT8:
        case CIM_SINT16:
        case CIM_UINT16:
        case CIM_SINT32:
        case CIM_UINT32: {
            int integer;
            if (!IntegerOf(value, &integer)) {
                return nullptr;
            }
            auto* record = new CWMI_Property(WMI_VALUE_INTEGER);
            record->integer = integer;
            return record;
        }
        case CIM_SINT64:
        case CIM_UINT64: {
            if (value.vt != VT_BSTR) {
                return nullptr;
            }
            char text[NUMBER_TEXT_SIZE] = {};
            BstrToAnsi(value.bstrVal, text, sizeof text);
            auto* record = new CWMI_Property(WMI_VALUE_REAL);
            record->real = std::strtod(text, nullptr);
            return record;
        }
        case CIM_DATETIME:
            return value.vt == VT_BSTR ? DateRecord(value.bstrVal) : nullptr;
        case CIM_FLAG_ARRAY | CIM_UINT8:
            return value.vt == (VT_ARRAY | VT_UI1) ? BytesRecord(value.parray) : nullptr;
        default:
            return nullptr;
    }
}

}  // namespace

CWMIInterface::CWMIInterface()
    : CInterface(INTERFACE_TYPE_WMI),
      baseboard(new CWMI_Baseboard),
      system(new CWMI_System),
      bios(new CWMI_Bios),
      securityCenter(new CWMI_SecurityCenter),
      memoryDevices(new CTList<CWMI_MemoryDevice>),
      properties(new CTList<CWMI_Property>) {}

CWMIInterface::~CWMIInterface() {
    delete baseboard;
    delete system;
    delete bios;
    delete securityCenter;
    memoryDevices->DeleteAll();
    delete memoryDevices;
    properties->DeleteAll();
    delete properties;
}

int CWMIInterface::Connect(const char16_t* path) {
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
        return 0;
    }
    HRESULT security = CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT,
                                            RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE, nullptr);
    bool connected = SUCCEEDED(security) || security == RPC_E_TOO_LATE;
    connected =
        connected && SUCCEEDED(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER,
                                                IID_IWbemLocator, reinterpret_cast<void**>(&m_locator)));
    if (connected) {
        m_namespace = SysAllocString(path);
        connected = SUCCEEDED(m_locator->ConnectServer(m_namespace, nullptr, nullptr, nullptr, 0, nullptr,
                                                       nullptr, &m_services));
    }
    connected = connected && SUCCEEDED(CoSetProxyBlanket(m_services, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE,
                                                         nullptr, RPC_C_AUTHN_LEVEL_DEFAULT,
                                                         RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE));
    IUnknown* unknown = nullptr;
    connected =
        connected && SUCCEEDED(m_services->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)));
    if (connected) {
        connected = SUCCEEDED(CoSetProxyBlanket(unknown, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr,
                                                RPC_C_AUTHN_LEVEL_DEFAULT, RPC_C_IMP_LEVEL_IMPERSONATE,
                                                nullptr, EOAC_NONE));
        unknown->Release();
    }
    connected =
        connected && SUCCEEDED(CoCreateInstance(CLSID_WbemRefresher, nullptr, CLSCTX_INPROC_SERVER,
                                                IID_IWbemRefresher, reinterpret_cast<void**>(&m_refresher)));
    connected =
        connected && SUCCEEDED(m_refresher->QueryInterface(IID_IWbemConfigureRefresher,
                                                           reinterpret_cast<void**>(&m_configureRefresher)));
    if (!connected) {
        Disconnect();
        return 0;
    }
    return 1;
}

void CWMIInterface::Disconnect() {
    ReleaseAndClear(m_locator);
    ReleaseAndClear(m_configureRefresher);
    ReleaseAndClear(m_refresher);
    ReleaseAndClear(m_services);
    SysFreeString(m_namespace);
    m_namespace = nullptr;
    CoUninitialize();
}

int CWMIInterface::QueryProperty(const char* className, const char16_t* property) {
    properties->DeleteAll();
    delete properties;
    properties = new CTList<CWMI_Property>;
    if (m_services == nullptr) {
        return 0;
    }
    std::u16string wideName = platform::Utf16FromAnsi(className);
    BSTR name = SysAllocStringLen(wideName.data(), static_cast<uint32_t>(wideName.size()));
    IEnumWbemClassObject* enumerator = nullptr;
    HRESULT listed = m_services->CreateInstanceEnum(name, WBEM_FLAG_SHALLOW, nullptr, &enumerator);
    SysFreeString(name);
    if (FAILED(listed) || enumerator == nullptr) {
        return 0;
    }
    int count = 0;
    IWbemClassObject* object = nullptr;
    ULONG returned = 0;
    while (enumerator->Next(NEXT_TIMEOUT_MS, 1, &object, &returned) == WBEM_S_NO_ERROR && returned == 1) {
        VARIANT value;
        VariantInit(&value);
        CIMTYPE type = 0;
        if (SUCCEEDED(object->Get(property, 0, &value, &type, nullptr))) {
            CWMI_Property* record = RecordOf(value, type);
            if (record != nullptr) {
                properties->AddTail(record);
                ++count;
            }
        }
        VariantClear(&value);
        object->Release();
    }
    enumerator->Release();
    return count;
}

void CWMIInterface::TrimValue(char* text) {
    TrimBlanks(text, "\"'");
}

void CWMIInterface::QueryText(const char* className, const char16_t* property, char* destination, int size,
                              bool trim) {
    if (QueryProperty(className, property) == 0) {
        return;
    }
    CTListIterator<CWMI_Property> first(properties);
    FormatToBuffer(destination, size, "%s", first.GetFirst()->text);
    if (trim) {
        TrimValue(destination);
    }
}

void CWMIInterface::ScanSystem() {
    QueryText("Win32_BaseBoard", u"Manufacturer", baseboard->manufacturer, WMI_TEXT_SIZE, true);
    QueryText("Win32_BaseBoard", u"Product", baseboard->product, WMI_TEXT_SIZE, true);
    QueryText("Win32_BaseBoard", u"Version", baseboard->version, WMI_TEXT_SIZE, true);
    QueryText("Win32_BaseBoard", u"SerialNumber", baseboard->serial, WMI_TEXT_SIZE, true);
    QueryText("Win32_ComputerSystem", u"Model", system->model, WMI_TEXT_SIZE, true);
    QueryText("Win32_ComputerSystem", u"Manufacturer", system->manufacturer, WMI_TEXT_SIZE, true);
    QueryText("Win32_BIOS", u"Manufacturer", bios->manufacturer, WMI_TEXT_SIZE, true);
    QueryText("Win32_BIOS", u"SMBIOSBIOSVersion", bios->version, WMI_TEXT_SIZE, true);
    QueryText("Win32_BIOS", u"ReleaseDate", bios->releaseDate, WMI_TEXT_SIZE, true);
    QueryText("Win32_BIOS", u"SerialNumber", bios->serial, WMI_TEXT_SIZE, true);
    QueryProperty("Win32_PhysicalMemory", u"Capacity");
    CTListIterator<CWMI_Property> iterator(properties);
    for (CWMI_Property* value = iterator.GetFirst(); value != nullptr; value = iterator.GetNext()) {
        double bytes = value->kind == WMI_VALUE_REAL ? value->real : value->integer;
        auto* device = new CWMI_MemoryDevice;
        device->capacity = TruncateToInt(bytes / 1024 / 1024);
        memoryDevices->AddTail(device);
    }
}

void CWMIInterface::ScanSecurityCenter() {
    QueryText("AntiVirusProduct", u"companyName", securityCenter->antivirusCompany, WMI_TEXT_SIZE, false);
    QueryText("AntiVirusProduct", u"displayName", securityCenter->antivirusName, WMI_TEXT_SIZE, false);
    QueryText("AntiVirusProduct", u"versionNumber", securityCenter->antivirusVersion, ANTIVIRUS_VERSION_SIZE,
              false);
    if (QueryProperty("AntiVirusProduct", u"productUptoDate") > 0) {
        CTListIterator<CWMI_Property> first(properties);
        securityCenter->antivirusUpToDate = first.GetFirst()->integer;
    }
    QueryText("FirewallProduct", u"companyName", securityCenter->firewallCompany, WMI_TEXT_SIZE, false);
}

int CWMIInterface::Scan() {
    if (Connect(SYSTEM_NAMESPACE)) {
        ScanSystem();
        Disconnect();
    }
    if (Connect(SECURITY_CENTER_NAMESPACE)) {
        ScanSecurityCenter();
        Disconnect();
    }
    return 1;
}
