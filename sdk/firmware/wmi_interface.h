#pragma once

#include <cstdint>

#include "platform/text/bstr.h"
#include "sdk/core/interface.h"
#include "sdk/core/list.h"

class IWbemConfigureRefresher;
class IWbemLocator;
class IWbemRefresher;
class IWbemServices;

enum : int {
    WMI_VALUE_STRING = 1,
    WMI_VALUE_INTEGER = 2,
    WMI_VALUE_REAL = 3,
    WMI_VALUE_BYTES = 0x10002,
};

constexpr int WMI_TEXT_SIZE = 256;

// One value read from one instance.
class CWMI_Property {
public:
    explicit CWMI_Property(int kind) : kind(kind) {}
    CWMI_Property(const CWMI_Property&) = delete;
    CWMI_Property& operator=(const CWMI_Property&) = delete;
    virtual ~CWMI_Property() { delete[] bytes; }

    int kind;
    char text[WMI_TEXT_SIZE] = {};
    int integer = -1;
    double real = -1.0;
    int byteCount = 0;
    uint8_t* bytes = nullptr;
};

class CWMI_Baseboard {
public:
    virtual ~CWMI_Baseboard() = default;

    char manufacturer[WMI_TEXT_SIZE] = {};
    char product[WMI_TEXT_SIZE] = {};
    char version[WMI_TEXT_SIZE] = {};
    char serial[WMI_TEXT_SIZE] = {};
};

class CWMI_System {
public:
    virtual ~CWMI_System() = default;

    char manufacturer[WMI_TEXT_SIZE] = {};
    char model[WMI_TEXT_SIZE] = {};
};

class CWMI_Bios {
public:
    virtual ~CWMI_Bios() = default;

    char manufacturer[WMI_TEXT_SIZE] = {};
    char version[WMI_TEXT_SIZE] = {};
    char releaseDate[WMI_TEXT_SIZE] = {};  // mm/dd/yyyy
    char serial[WMI_TEXT_SIZE] = {};
};

class CWMI_SecurityCenter {
public:
    virtual ~CWMI_SecurityCenter() = default;

    char antivirusCompany[WMI_TEXT_SIZE] = {};
    char antivirusName[WMI_TEXT_SIZE] = {};
    char antivirusVersion[128] = {};
    int antivirusUpToDate = -1;
    char firewallCompany[WMI_TEXT_SIZE] = {};
};

class CWMI_MemoryDevice {
public:
    virtual ~CWMI_MemoryDevice() = default;

    int capacity = -1;  // MB
};

// The SDK's WMI client: connect to a namespace, read one property of every instance of a
// class, disconnect; and the start-up scan that fills the records. Each use opens and closes
// its own connection.
class CWMIInterface : public CInterface {
public:
    CWMIInterface();
    CWMIInterface(const CWMIInterface&) = delete;
    CWMIInterface& operator=(const CWMIInterface&) = delete;
    ~CWMIInterface() override;

    int Init() override { return 1; }
    void Close() override {}

    int Connect(const char16_t* path);
    // Replaces the property list with one value per instance that has it; the count.
    int QueryProperty(const char* className, const char16_t* property);
    void Disconnect();
    // In place: leading blanks go and, when there were none, trailing ones; then the quotes.
    static void TrimValue(char* text);
    int Scan();

    CWMI_Baseboard* baseboard;
    CWMI_System* system;
    CWMI_Bios* bios;
    CWMI_SecurityCenter* securityCenter;
    CTList<CWMI_MemoryDevice>* memoryDevices;
    CTList<CWMI_Property>* properties;

private:
    // The first value of the query as text into destination, trimmed when asked.
    void QueryText(const char* className, const char16_t* property, char* destination, int size, bool trim);
    void ScanSystem();
    void ScanSecurityCenter();

    IWbemServices* m_services = nullptr;
    IWbemLocator* m_locator = nullptr;
    IWbemRefresher* m_refresher = nullptr;
    IWbemConfigureRefresher* m_configureRefresher = nullptr;
    BSTR m_namespace = nullptr;
};
