#include "sdk/access/km_driver.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/devices/device_io.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/computer_name.h"
#include "platform/kernel/kernel_object.h"
#include "platform/kernel/last_error.h"
#include "platform/kernel/named_mutex.h"
#include "platform/kernel/windows_version.h"
#include "platform/text/code_page.h"
#include "sdk/access/acpi_node.h"

namespace {

// Request codes: device type 0x9C40, METHOD_BUFFERED, FILE_ANY_ACCESS.
constexpr uint32_t DriverCode(uint32_t function) {
    return 0x9C400000u | function << 2;
}

constexpr uint32_t KMD_GET_VERSION = DriverCode(0x900);
constexpr uint32_t KMD_READ_MSR = DriverCode(0x910);
constexpr uint32_t KMD_WRITE_MSR = DriverCode(0x911);
constexpr uint32_t KMD_OC_MAILBOX = DriverCode(0x912);
constexpr uint32_t KMD_READ_PORT_BYTE = DriverCode(0x920);
constexpr uint32_t KMD_READ_PORT_WORD = DriverCode(0x921);
constexpr uint32_t KMD_READ_PORT_DWORD = DriverCode(0x922);
constexpr uint32_t KMD_WRITE_PORT_BYTE = DriverCode(0x930);
constexpr uint32_t KMD_WRITE_PORT_WORD = DriverCode(0x931);
constexpr uint32_t KMD_WRITE_PORT_DWORD = DriverCode(0x932);
constexpr uint32_t KMD_READ_INDEXED_PORT = DriverCode(0x940);
constexpr uint32_t KMD_WRITE_INDEXED_PORT = DriverCode(0x941);
constexpr uint32_t KMD_READ_PHYSICAL_MEMORY = DriverCode(0x950);
constexpr uint32_t KMD_READ_BAR_MEMORY = DriverCode(0x951);
constexpr uint32_t KMD_READ_RCBA_REGISTER = DriverCode(0x952);
constexpr uint32_t KMD_WRITE_RCBA_REGISTER = DriverCode(0x953);
constexpr uint32_t KMD_READ_PHYSICAL_VALUE = DriverCode(0x954);
constexpr uint32_t KMD_READ_SMN_REGISTER = DriverCode(0x961);
constexpr uint32_t KMD_GET_ACPI_ROOT_NODE = DriverCode(0x970);
constexpr uint32_t KMD_GET_ACPI_NODE = DriverCode(0x971);
constexpr uint32_t KMD_ACPI_GLOBAL_LOCK = DriverCode(0x973);
constexpr uint32_t KMD_EVALUATE_ACPI_METHOD = DriverCode(0x974);
constexpr uint32_t KMD_MEASURE_MSR_CLOCK_ACPI = DriverCode(0x980);
constexpr uint32_t KMD_MEASURE_MSR_CLOCK = DriverCode(0x982);
constexpr uint32_t KMD_MEASURE_EFFECTIVE_CLOCK = DriverCode(0x983);
constexpr uint32_t KMD_MEASURE_APIC_CLOCK = DriverCode(0x990);
constexpr uint32_t KMD_MEASURE_X2APIC_CLOCK = DriverCode(0x992);
constexpr uint32_t KMD_READ_SMBUS_BYTE_ICH = DriverCode(0x9A0);
constexpr uint32_t KMD_READ_SMBUS_BYTE_SNBE = DriverCode(0x9A1);
constexpr uint32_t KMD_READ_SMBUS_BYTE_NVIDIA = DriverCode(0x9A2);
constexpr uint32_t KMD_READ_SMBUS_BYTE_SKLX = DriverCode(0x9A3);
constexpr uint32_t KMD_WRITE_SMBUS_BYTE_ICH = DriverCode(0x9A4);
constexpr uint32_t KMD_CALL_SMI = DriverCode(0x9B0);
constexpr uint32_t KMD_READ_PCI_CONFIG = DriverCode(0x9C0);
constexpr uint32_t KMD_WRITE_PCI_CONFIG = DriverCode(0x9C1);
constexpr uint32_t KMD_READ_PCIE_CONFIG = DriverCode(0x9C2);
constexpr uint32_t KMD_WRITE_PCIE_CONFIG = DriverCode(0x9C3);
constexpr uint32_t KMD_READ_IA64_CPUID = DriverCode(0x9F0);
constexpr uint32_t KMD_CALL_PAL = DriverCode(0x9F1);

// Records: 32-bit little-endian words; a byte travels zero-extended in a word, and a caller
// buffer is its 64-bit address in two words, high word first. Replies are read by word.
struct stWordInput {
    uint32_t value;
};
struct stMSRWriteInput {
    uint32_t msr, high, low;
};
struct stMailboxInput {
    uint32_t command, data;
};
struct stPortWriteInput {
    uint32_t port, value;
};
struct stIndexedReadInput {
    uint32_t indexPort, dataPort, registerIndex;
};
struct stIndexedWriteInput {
    uint32_t indexPort, dataPort, registerIndex, value;
};
struct stPhysicalReadInput {
    uint32_t addressHigh, addressLow, size, bufferHigh, bufferLow;
};
struct stBARInput {
    uint32_t configAddress, barRegister, mask, offset;
};
struct stRCBAReadInput {
    uint32_t configAddress, offset;
};
struct stRCBAWriteInput {
    uint32_t configAddress, offset, value;
};
struct stPhysicalValueInput {
    uint32_t addressHigh, addressLow, size;
};
struct stSMNInput {
    uint32_t configAddress, zero, smnAddress;
};
struct stCallerBuffer {
    uint32_t high, low;
};
struct stACPINodeRecord {
    uint32_t handle[2], secondHandle[2], reserved[4], lastChildHandle[2], name;
};
struct stACPIRootReply {
    uint32_t root[2];
    stACPINodeRecord node;
};
struct stACPINodeInput {
    uint32_t handle[2], relation;
};
struct stGlobalLockInput {
    uint32_t facsAddressHigh, facsAddressLow, pm1aEventBlock, timeoutAndAction, vendorId;
};
struct stEvaluateInput {
    uint32_t root[2], node[2], bufferHigh, bufferLow, bufferSize;
};
struct stPMTimerClockInput {
    uint32_t pmTimerPort, msr;
};
struct stAPICClockInput {
    uint32_t pmTimerPort, apicBase;
};
struct stSMBusReadInput {
    uint32_t base, address, registerIndex;
};
struct stSMBusWriteInput {
    uint32_t base, address, registerIndex, value;
};
struct stSMBusSNBEInput {
    uint32_t configAddress, channelOffset, slaveType, slaveSelect, registerIndex;
};
struct stSMBusSKLXInput {
    uint32_t configAddress, offset1, offset2, offset3, slaveType, slaveSelect, registerIndex;
};
struct stPCIBlockInput {
    uint32_t bus, device, function, offset, size, bufferHigh, bufferLow;
};
struct stECAMReadInput {
    uint32_t address, idDword;
};
struct stECAMWriteInput {
    uint32_t address, idDword, value;
};
template <int Words>
struct stReply {
    uint32_t word[Words];
};

static_assert(sizeof(stPhysicalReadInput) == 20 && sizeof(stACPINodeRecord) == 44 &&
                  sizeof(stACPIRootReply) == 52 && sizeof(stGlobalLockInput) == 20 &&
                  sizeof(stEvaluateInput) == 28 && sizeof(stSMBusSKLXInput) == 28 &&
                  sizeof(stPCIBlockInput) == 28,
              "records as the driver reads them");

constexpr uint32_t NO_HANDLE = 0xFFFFFFFF;
constexpr uint32_t MSR_WRITE_FAULTED = 0xFFFFFFFF;
constexpr uint32_t SMN_INDEX_FAILED = 0xAAAAAAAA;
constexpr uint32_t SMN_DATA_FAILED = 0xBBBBBBBB;
constexpr uint32_t SMI_NOT_HANDLED = 0x0000FFFF;
constexpr uint32_t ICH_STATUS_BUSY = 0x40;

constexpr uint32_t ACPI_EVAL_SIGNATURE = 0x426F6541;
constexpr uint32_t ACPI_EVAL_HEADER_SIZE = 12;
constexpr uint32_t ACPI_ARGUMENT_HEADER_SIZE = 4;
constexpr uint32_t ACPI_ARGUMENT_INTEGER = 0;
constexpr uint32_t ACPI_RESULT_BUFFER_SIZE = 1024;
constexpr int ACPI_DEVICE_NAME_SIZE = 512;

constexpr double PM_TIMER_NOMINAL_MHZ = 3.579545;

constexpr uint16_t PCI_CONFIG_ADDRESS_PORT = 0xCF8;
constexpr uint16_t PCI_CONFIG_DATA_PORT = 0xCFC;
constexpr uint16_t PCI_MECH2_FORWARD_PORT = 0xCFA;
constexpr uint16_t PCI_MECH2_WINDOW = 0xC000;
constexpr uint32_t PCI_CONFIG_ENABLE = 0x80000000;

constexpr const char* DRIVER_NAME = "vexo148";
constexpr DWORD LOAD_LOCK_TIMEOUT = 15000;
constexpr DWORD UNLOAD_LOCK_TIMEOUT = 10000;
constexpr DWORD SERVICE_REMOVAL_PAUSE = 200;
constexpr int IA64_CPUID_LAST_INDEX = 4;

stCallerBuffer CallerBuffer(const void* buffer) {
    const auto address = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(buffer));
    return {static_cast<uint32_t>(address >> 32), static_cast<uint32_t>(address)};
}

void CopyText(char* destination, size_t size, const char* text) {
    std::snprintf(destination, size, "%s", text);
}

CACPITreeNode* NewNode(const stACPINodeRecord& record) {
    auto* node = new CACPITreeNode;
    std::copy_n(record.handle, 2, node->handle);
    std::copy_n(record.secondHandle, 2, node->secondHandle);
    std::copy_n(record.reserved, 4, node->reserved);
    std::copy_n(record.lastChildHandle, 2, node->lastChildHandle);
    node->name = record.name;
    return node;
}

// Reads no further than the output's own length and the buffer, whichever ends first.
void AppendMethodResults(const uint8_t* buffer, CTList<CACPIMethod>* results) {
    uint32_t header[3];
    std::memcpy(header, buffer, sizeof(header));
    if (header[0] != ACPI_EVAL_SIGNATURE || results == nullptr) {
        return;
    }
    const uint32_t end = std::min(header[1], ACPI_RESULT_BUFFER_SIZE);
    uint32_t position = ACPI_EVAL_HEADER_SIZE;
    for (uint32_t i = 0; i < header[2] && position + ACPI_ARGUMENT_HEADER_SIZE <= end; ++i) {
        uint16_t fields[2];
        std::memcpy(fields, buffer + position, sizeof(fields));
        const uint32_t data = position + ACPI_ARGUMENT_HEADER_SIZE;
        if (fields[1] > end - data) {
            return;
        }
        uint32_t value = 0;
        if (fields[0] == ACPI_ARGUMENT_INTEGER && fields[1] >= sizeof(value)) {
            std::memcpy(&value, buffer + data, sizeof(value));
        }
        results->AddTail(new CACPIMethod(fields[0], value));
        position = data + fields[1];
    }
}

uint32_t PCIConfigAddress(uint32_t bus, uint32_t device, uint32_t function, uint32_t registerIndex) {
    return PCI_CONFIG_ENABLE | bus << 16 | (device & 0x1F) << 11 | (function & 7) << 8 |
           (registerIndex & 0xFF);
}

}  // namespace

int CKMDriver::Request(uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize) {
    if (deviceHandle == INVALID_HANDLE_VALUE) {
        return 0;
    }
    DWORD returned = 0;
    return DeviceIoControl(deviceHandle, code, const_cast<void*>(in), inSize, out, outSize, &returned,
                           nullptr)
               ? 1
               : 0;
}

// ---- Life cycle ----

void CKMDriver::DetectPlatform() {
    OSVERSIONINFOEXA extended{};
    extended.dwOSVersionInfoSize = sizeof(extended);
    OSVERSIONINFOA plain{};
    plain.dwOSVersionInfoSize = sizeof(plain);
    if (GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&extended))) {
        platformId = static_cast<int>(extended.dwPlatformId);
        majorVersion = static_cast<int>(extended.dwMajorVersion);
        minorVersion = static_cast<int>(extended.dwMinorVersion);
    } else if (GetVersionExA(&plain)) {
        platformId = static_cast<int>(plain.dwPlatformId);
        majorVersion = static_cast<int>(plain.dwMajorVersion);
        minorVersion = static_cast<int>(plain.dwMinorVersion);
    } else {
        return;
    }
    if (majorVersion < 6 || (majorVersion == 6 && minorVersion <= 1)) {
        isNewOS = 0;
    }
    SYSTEM_INFO system{};
    GetNativeSystemInfo(&system);
    nativeArchitecture = system.wProcessorArchitecture;
    if (nativeArchitecture == PROCESSOR_ARCHITECTURE_AMD64) {
        BOOL wow64 = FALSE;
        if (IsWow64Process(GetCurrentProcess(), &wow64)) {
            isWow64 = wow64 ? 1 : 0;
        }
    } else if (nativeArchitecture == PROCESSOR_ARCHITECTURE_IA64) {
        isIA64 = 1;
        isNewOS = 1;
    } else if (nativeArchitecture == PROCESSOR_ARCHITECTURE_ALPHA) {
        isAlpha = 1;
    }
}

// The mutex stand-in keeps every named object private to the user, so no access list is
// built for it.
void CKMDriver::CreateNamedMutex() {
    const bool isNT = platformId == VER_PLATFORM_WIN32_NT;
    const bool global = isNT && (majorVersion > 5 || (majorVersion == 5 && minorVersion >= 1));
    char name[64];
    std::snprintf(name, sizeof(name), global ? "Global\\%s" : "%s", DRIVER_NAME);
    SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
    driverMutex = CreateMutexA(isNT ? &attributes : nullptr, FALSE, name);
}

int CKMDriver::Load(const char* folder, int* error, int extract) {
    int loaded = 0;
    int code = 0;
    DetectPlatform();
    if (driverMutex != nullptr) {
        CloseHandle(driverMutex);
        driverMutex = nullptr;
    }
    CreateNamedMutex();
    extractImage = extract;
    if (folder != nullptr) {
        CopyText(baseFolder, sizeof(baseFolder), folder);
    } else {
        std::error_code failure;
        CopyText(baseFolder, sizeof(baseFolder), std::filesystem::current_path(failure).string().c_str());
    }
    CopyText(driverFileName, sizeof(driverFileName), DRIVER_NAME);
    if (platformId == VER_PLATFORM_WIN32_NT) {
        CopyText(serviceName, sizeof(serviceName), DRIVER_NAME);
        const char* suffix = isWow64 ? "_x64.sys" : isIA64 ? "_ia64.sys" : "_x32.sys";
        std::strncat(driverFileName, suffix, sizeof(driverFileName) - std::strlen(driverFileName) - 1);
        if (extractImage) {
            const std::string subfolder = std::string(baseFolder) + "\\" + DRIVER_NAME + "\\";
            CopyText(driverFolder, sizeof(driverFolder), subfolder.c_str());
        } else {
            CopyText(driverFolder, sizeof(driverFolder), baseFolder);
        }
        if (Lock(&code, LOAD_LOCK_TIMEOUT)) {
            Unlock();
            loaded = 1;
        }
    } else {
        code = KMD_ERROR_UNKNOWN_PLATFORM;
    }
    if (error != nullptr) {
        *error = code;
    }
    if (!loaded) {
        Unload(1, 1, 0);
    }
    return loaded;
}

int CKMDriver::Lock(int* error, unsigned timeout) {
    int code = 0;
    int opened = 0;
    if (driverMutex == nullptr) {
        code = KMD_ERROR_NO_MUTEX;
    } else {
        const DWORD wait = WaitForSingleObject(driverMutex, timeout);
        if (wait == WAIT_OBJECT_0) {
            if (platformId == VER_PLATFORM_WIN32_NT) {
                opened = OpenDevice(&code);
            } else {
                code = KMD_ERROR_UNKNOWN_PLATFORM;
            }
        } else {
            code = static_cast<int>(wait == WAIT_FAILED ? GetLastError() : wait);
        }
        if (!opened) {
            ReleaseMutex(driverMutex);
        }
    }
    if (error != nullptr) {
        *error = code;
    }
    return opened;
}

void CKMDriver::Unlock() {
    CloseDevice();
    if (driverMutex != nullptr) {
        ReleaseMutex(driverMutex);
    }
}

// An abandoned wait did acquire the mutex: it is given back, though nothing is removed.
void CKMDriver::Unload(int stop, int remove, int) {
    if (driverMutex == nullptr) {
        return;
    }
    const DWORD wait = WaitForSingleObject(driverMutex, UNLOAD_LOCK_TIMEOUT);
    if (wait == WAIT_OBJECT_0 && platformId == VER_PLATFORM_WIN32_NT) {
        RemoveService(stop, remove);
    }
    if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) {
        ReleaseMutex(driverMutex);
    }
    CloseHandle(driverMutex);
    driverMutex = nullptr;
}

int CKMDriver::OpenDevice(int* error) {
    if (OpenDeviceFile(error)) {
        return 1;
    }
    if (*error != ERROR_FILE_NOT_FOUND || !InstallService(error)) {
        return 0;
    }
    return OpenDeviceFile(error);
}

int CKMDriver::OpenDeviceFile(int* error) {
    char path[96];
    std::snprintf(path, sizeof(path), "\\\\.\\%s", serviceName);
    HANDLE device = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (device == INVALID_HANDLE_VALUE) {
        *error = static_cast<int>(GetLastError());
        return 0;
    }
    deviceHandle = device;
    *error = 0;
    return 1;
}

void CKMDriver::CloseDevice() {
    if (deviceHandle != INVALID_HANDLE_VALUE) {
        CloseHandle(deviceHandle);
        deviceHandle = INVALID_HANDLE_VALUE;
    }
}

int CKMDriver::ImageResourceId() const {
    if (isWow64) {
        return resourceIds[isNewOS ? KMD_RESOURCE_X64_NEW_OS : KMD_RESOURCE_X64_OLD_OS];
    }
    if (isIA64) {
        return resourceIds[KMD_RESOURCE_IA64];
    }
    return resourceIds[isNewOS ? KMD_RESOURCE_X86_NEW_OS : KMD_RESOURCE_X86_OLD_OS];
}

// The driver is built into the program: no image is written anywhere, but the image
// resource of the system must still be named.
int CKMDriver::InstallService(int* error) {
    DWORD size = sizeof(computerName);
    GetComputerNameA(computerName, &size);
    serviceManager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (serviceManager == nullptr) {
        *error = static_cast<int>(GetLastError());
        return 0;
    }
    int installed = 0;
    if (extractImage && !isAlpha && ImageResourceId() == -1) {
        *error = KMD_ERROR_NO_IMAGE;
    } else if (CreateDriverService(error)) {
        installed = StartDriverService(error);
        if (!installed) {
            DeleteDriverService();
        }
    }
    CloseServiceHandle(serviceManager);
    serviceManager = nullptr;
    return installed;
}

int CKMDriver::CreateDriverService(int* error) {
    const size_t folderLength = std::strlen(driverFolder);
    const bool endsInSeparator = folderLength > 0 && driverFolder[folderLength - 1] == '\\';
    char path[sizeof(driverFolder) + sizeof(driverFileName) + 1];
    std::snprintf(path, sizeof(path), endsInSeparator ? "%s%s" : "%s\\%s", driverFolder, driverFileName);
    const std::u16string name = platform::Utf16FromAnsi(serviceName);
    const std::u16string binaryPath = platform::Utf16FromAnsi(path);
    SC_HANDLE service = CreateServiceW(serviceManager, name.c_str(), name.c_str(), SERVICE_ALL_ACCESS,
                                       SERVICE_KERNEL_DRIVER, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                                       binaryPath.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
    if (service != nullptr) {
        CloseServiceHandle(service);
        *error = 0;
        return 1;
    }
    const DWORD failure = GetLastError();
    *error = failure == ERROR_SERVICE_EXISTS ? 0 : static_cast<int>(failure);
    return failure == ERROR_SERVICE_EXISTS ? 1 : 0;
}

int CKMDriver::StartDriverService(int* error) {
    SC_HANDLE service = OpenServiceA(serviceManager, serviceName, SERVICE_ALL_ACCESS);
    if (service == nullptr) {
        *error = static_cast<int>(GetLastError());
        return 0;
    }
    int started = 1;
    *error = 0;
    if (!StartServiceA(service, 0, nullptr) && GetLastError() != ERROR_SERVICE_ALREADY_RUNNING) {
        *error = static_cast<int>(GetLastError());
        started = 0;
    }
    if (!CloseServiceHandle(service)) {
        *error = static_cast<int>(GetLastError());
    }
    return started;
}

int CKMDriver::StopDriverService() {
    SC_HANDLE service = OpenServiceA(serviceManager, serviceName, SERVICE_ALL_ACCESS);
    if (service == nullptr) {
        return static_cast<int>(GetLastError());
    }
    int error = 0;
    SERVICE_STATUS status{};
    if (!ControlService(service, SERVICE_CONTROL_INTERROGATE, &status)) {
        error = static_cast<int>(GetLastError());
    } else if (status.dwCurrentState != SERVICE_STOPPED) {
        if (!ControlService(service, SERVICE_CONTROL_STOP, &status)) {
            error = static_cast<int>(GetLastError());
        } else if (status.dwCurrentState == SERVICE_STOP_PENDING) {
            CloseDevice();
            if (!ControlService(service, SERVICE_CONTROL_STOP, &status)) {
                error = static_cast<int>(GetLastError());
            }
        }
    }
    CloseServiceHandle(service);
    return error;
}

int CKMDriver::DeleteDriverService() {
    SC_HANDLE service = OpenServiceA(serviceManager, serviceName, SERVICE_ALL_ACCESS);
    if (service == nullptr) {
        return static_cast<int>(GetLastError());
    }
    const int error = DeleteService(service) ? 0 : static_cast<int>(GetLastError());
    CloseServiceHandle(service);
    return error;
}

int CKMDriver::RemoveService(int stop, int remove) {
    serviceManager =
        OpenSCManagerA(computerName[0] != '\0' ? computerName : nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (serviceManager == nullptr) {
        return static_cast<int>(GetLastError());
    }
    int error = 0;
    if (stop) {
        error = StopDriverService();
    }
    if (remove) {
        error = DeleteDriverService();
    }
    CloseServiceHandle(serviceManager);
    serviceManager = nullptr;
    Sleep(SERVICE_REMOVAL_PAUSE);
    return error;
}

// ---- Requests ----

int CKMDriver::GetDriverVersion(int* version) {
    if (deviceHandle == INVALID_HANDLE_VALUE) {
        return 0;
    }
    *version = -1;
    stReply<1> reply{};
    if (!Request(KMD_GET_VERSION, nullptr, 0, &reply, sizeof(reply))) {
        return 0;
    }
    *version = static_cast<int>(reply.word[0]);
    return 1;
}

int CKMDriver::ReadMSR(uint32_t msr, uint32_t* high, uint32_t* low) {
    if (deviceHandle == INVALID_HANDLE_VALUE) {
        return 0;
    }
    *high = 0xFFFFFFFF;
    *low = 0xFFFFFFFF;
    stReply<2> reply{};
    if (Request(KMD_READ_MSR, stWordInput{msr}, &reply)) {
        *low = reply.word[0];
        *high = reply.word[1];
    }
    return *high == 0xFFFFFFFF && *low == 0xFFFFFFFF ? 0 : 1;
}

int CKMDriver::WriteMSR(uint32_t msr, uint32_t high, uint32_t low) {
    stReply<2> reply{};
    return Request(KMD_WRITE_MSR, stMSRWriteInput{msr, high, low}, &reply) &&
           reply.word[0] != MSR_WRITE_FAULTED;
}

int CKMDriver::CallOCMailbox(uint32_t command, uint32_t data, uint32_t* high, uint32_t* low) {
    if (deviceHandle == INVALID_HANDLE_VALUE) {
        return 0;
    }
    *high = 0xFFFFFFFF;
    *low = 0xFFFFFFFF;
    stReply<2> reply{};
    if (Request(KMD_OC_MAILBOX, stMailboxInput{command, data}, &reply)) {
        *high = reply.word[0];
        *low = reply.word[1];
    }
    return *high == 0xFFFFFFFF && *low == 0xFFFFFFFF ? 0 : 1;
}

int CKMDriver::ReadPortValue(uint32_t code, uint16_t port, uint32_t* value) {
    stReply<2> reply{};
    if (!Request(code, stWordInput{port}, &reply)) {
        return 0;
    }
    *value = reply.word[0];
    return 1;
}

int CKMDriver::ReadPortByte(uint16_t port, uint8_t* value) {
    if (deviceHandle == INVALID_HANDLE_VALUE) {
        return 0;
    }
    *value = 0xFF;
    uint32_t read;
    if (!ReadPortValue(KMD_READ_PORT_BYTE, port, &read)) {
        return 0;
    }
    *value = static_cast<uint8_t>(read);
    return 1;
}

int CKMDriver::ReadPortWord(uint16_t port, uint16_t* value) {
    if (deviceHandle == INVALID_HANDLE_VALUE) {
        return 0;
    }
    *value = 0xFFFF;
    uint32_t read;
    if (!ReadPortValue(KMD_READ_PORT_WORD, port, &read)) {
        return 0;
    }
    *value = static_cast<uint16_t>(read);
    return 1;
}

int CKMDriver::ReadPortDword(uint16_t port, uint32_t* value) {
    if (deviceHandle == INVALID_HANDLE_VALUE) {
        return 0;
    }
    *value = 0xFFFFFFFF;
    return ReadPortValue(KMD_READ_PORT_DWORD, port, value);
}

int CKMDriver::WritePortByte(uint16_t port, uint8_t value) {
    stReply<2> reply{};
    return Request(KMD_WRITE_PORT_BYTE, stPortWriteInput{port, value}, &reply);
}

int CKMDriver::WritePortWord(uint16_t port, uint16_t value) {
    stReply<2> reply{};
    return Request(KMD_WRITE_PORT_WORD, stPortWriteInput{port, value}, &reply);
}

int CKMDriver::WritePortDword(uint16_t port, uint32_t value) {
    stReply<2> reply{};
    return Request(KMD_WRITE_PORT_DWORD, stPortWriteInput{port, value}, &reply);
}

int CKMDriver::ReadIndexedPort(uint16_t indexPort, uint16_t dataPort, uint8_t registerIndex, uint8_t* value) {
    if (deviceHandle == INVALID_HANDLE_VALUE) {
        return 0;
    }
    *value = 0xFF;
    stReply<1> reply{};
    if (!Request(KMD_READ_INDEXED_PORT, stIndexedReadInput{indexPort, dataPort, registerIndex}, &reply)) {
        return 0;
    }
    *value = static_cast<uint8_t>(reply.word[0]);
    return 1;
}

int CKMDriver::WriteIndexedPort(uint16_t indexPort, uint16_t dataPort, uint8_t registerIndex, uint8_t value) {
    stReply<1> reply{};
    return Request(KMD_WRITE_INDEXED_PORT, stIndexedWriteInput{indexPort, dataPort, registerIndex, value},
                   &reply);
}

int CKMDriver::ReadPhysicalMemory(uint32_t addressHigh, uint32_t addressLow, uint32_t size, void* buffer) {
    if (size == 0) {
        return 0;
    }
    const stCallerBuffer caller = CallerBuffer(buffer);
    stReply<2> reply{};
    return Request(KMD_READ_PHYSICAL_MEMORY,
                   stPhysicalReadInput{addressHigh, addressLow, size, caller.high, caller.low}, &reply);
}

int CKMDriver::ReadPhysicalByte(uint32_t addressHigh, uint32_t addressLow, uint32_t offset, uint8_t* value) {
    if (deviceHandle == INVALID_HANDLE_VALUE) {
        return 0;
    }
    *value = 0xFF;
    uint8_t bytes[4];
    if (!ReadPhysicalMemory(addressHigh, addressLow + offset, sizeof(bytes), bytes)) {
        return 0;
    }
    *value = bytes[0];
    return 1;
}

int CKMDriver::ReadPhysicalDword(uint32_t addressHigh, uint32_t addressLow, uint32_t offset,
                                 uint32_t* value) {
    if (deviceHandle == INVALID_HANDLE_VALUE) {
        return 0;
    }
    *value = 0xFFFFFFFF;
    uint32_t read;
    if (!ReadPhysicalMemory(addressHigh, addressLow + offset, sizeof(read), &read)) {
        return 0;
    }
    *value = read;
    return 1;
}

int CKMDriver::ReadPhysicalQword(uint32_t addressHigh, uint32_t addressLow, uint32_t offset,
                                 uint32_t* valueHigh, uint32_t* valueLow) {
    if (deviceHandle == INVALID_HANDLE_VALUE) {
        return 0;
    }
    *valueHigh = 0xFFFFFFFF;
    *valueLow = 0xFFFFFFFF;
    uint32_t dwords[2];
    if (!ReadPhysicalMemory(addressHigh, addressLow + offset, sizeof(dwords), dwords)) {
        return 0;
    }
    *valueLow = dwords[0];
    *valueHigh = dwords[1];
    return 1;
}

int CKMDriver::ReadPhysicalValue(uint32_t addressLow, uint32_t addressHigh, uint32_t size,
                                 uint32_t value[2]) {
    if (size == 0) {
        return 0;
    }
    stReply<2> reply{};
    if (!Request(KMD_READ_PHYSICAL_VALUE, stPhysicalValueInput{addressHigh, addressLow, size}, &reply)) {
        return 0;
    }
    if (value != nullptr) {
        value[0] = reply.word[0];
        value[1] = reply.word[1];
    }
    return 1;
}

int CKMDriver::ReadBARMemory(uint32_t configAddress, uint32_t barRegister, uint32_t mask, uint32_t offset,
                             uint32_t* valueHigh, uint32_t* valueLow) {
    stReply<2> reply{};
    if (!Request(KMD_READ_BAR_MEMORY, stBARInput{configAddress, barRegister, mask, offset}, &reply)) {
        return 0;
    }
    *valueLow = reply.word[0];
    *valueHigh = reply.word[1];
    return 1;
}

int CKMDriver::ReadBARDword(uint32_t configAddress, uint32_t barRegister, uint32_t mask, uint32_t offset,
                            uint32_t* value) {
    uint32_t high;
    return ReadBARMemory(configAddress, barRegister, mask, offset, &high, value);
}

int CKMDriver::ReadRCBARegister(uint32_t configAddress, uint32_t offset, uint32_t* value) {
    stReply<1> reply{};
    if (!Request(KMD_READ_RCBA_REGISTER, stRCBAReadInput{configAddress, offset}, &reply)) {
        return 0;
    }
    *value = reply.word[0];
    return 1;
}

int CKMDriver::WriteRCBARegister(uint32_t configAddress, uint32_t offset, uint32_t value) {
    stReply<1> reply{};
    return Request(KMD_WRITE_RCBA_REGISTER, stRCBAWriteInput{configAddress, offset, value}, &reply);
}

int CKMDriver::ReadSMNRegister(uint32_t configAddress, uint32_t zero, uint32_t smnAddress, uint32_t* value) {
    stReply<1> reply{};
    if (!Request(KMD_READ_SMN_REGISTER, stSMNInput{configAddress, zero, smnAddress}, &reply) ||
        reply.word[0] == SMN_INDEX_FAILED || reply.word[0] == SMN_DATA_FAILED) {
        return 0;
    }
    *value = reply.word[0];
    return 1;
}

// The request names the ACPI device object, which the driver finds by itself here: the
// name buffer goes empty.
CACPITreeNode* CKMDriver::GetACPIRootNode(uint32_t root[2]) {
    char deviceObjectName[ACPI_DEVICE_NAME_SIZE] = {};
    stACPIRootReply reply{};
    if (!Request(KMD_GET_ACPI_ROOT_NODE, CallerBuffer(deviceObjectName), &reply)) {
        return nullptr;
    }
    if (root != nullptr) {
        root[0] = reply.root[0];
        root[1] = reply.root[1];
    }
    if (reply.node.handle[0] == NO_HANDLE && reply.node.handle[1] == NO_HANDLE) {
        return nullptr;
    }
    return NewNode(reply.node);
}

CACPITreeNode* CKMDriver::GetACPINode(CACPITreeNode* node, int relation) {
    if (node == nullptr) {
        return nullptr;
    }
    stACPINodeRecord reply{};
    const stACPINodeInput in{{node->handle[0], node->handle[1]}, static_cast<uint32_t>(relation)};
    if (!Request(KMD_GET_ACPI_NODE, in, &reply) ||
        (reply.handle[0] == NO_HANDLE && reply.handle[1] == NO_HANDLE) ||
        (reply.handle[0] == reply.secondHandle[0] && reply.handle[1] == reply.secondHandle[1])) {
        return nullptr;
    }
    return NewNode(reply);
}

int CKMDriver::ControlACPIGlobalLock(int action, uint32_t facsAddressHigh, uint32_t facsAddressLow,
                                     uint32_t pm1aEventBlock, uint32_t vendorId, uint32_t timeout) {
    const stGlobalLockInput in{facsAddressHigh, facsAddressLow,
                               pm1aEventBlock == 0xFFFFFFFF ? 0 : pm1aEventBlock,
                               timeout << 16 | static_cast<uint32_t>(action), vendorId};
    stReply<2> reply{};
    return Request(KMD_ACPI_GLOBAL_LOCK, in, &reply) && reply.word[0] != 0;
}

int CKMDriver::EvaluateACPIMethod(const uint32_t root[2], CACPITreeNode* node, CTList<CACPIMethod>* results) {
    if (node == nullptr || deviceHandle == INVALID_HANDLE_VALUE) {
        return 0;
    }
    std::vector<uint8_t> buffer(ACPI_RESULT_BUFFER_SIZE);
    const stCallerBuffer caller = CallerBuffer(buffer.data());
    const stEvaluateInput in{{root[0], root[1]},
                             {node->handle[0], node->handle[1]},
                             caller.high,
                             caller.low,
                             ACPI_RESULT_BUFFER_SIZE};
    stReply<2> reply{};
    if (!Request(KMD_EVALUATE_ACPI_METHOD, in, &reply) || reply.word[0] != 0) {
        return 0;
    }
    AppendMethodResults(buffer.data(), results);
    return 1;
}

float CKMDriver::MeasureMSRClock(uint32_t msr) {
    stReply<2> reply{};
    if (!Request(KMD_MEASURE_MSR_CLOCK, stWordInput{msr}, &reply)) {
        return -1.0f;
    }
    int64_t ticksPerSecond;
    std::memcpy(&ticksPerSecond, reply.word, sizeof(ticksPerSecond));
    return static_cast<float>(ticksPerSecond / 1000000);
}

float CKMDriver::MeasureMSRClockACPI(double timerHz, uint32_t pmTimerPort, uint32_t msr) {
    stReply<2> reply{};
    if (!Request(KMD_MEASURE_MSR_CLOCK_ACPI, stPMTimerClockInput{pmTimerPort, msr}, &reply)) {
        return -1.0f;
    }
    float nominalMhz;
    std::memcpy(&nominalMhz, &reply.word[1], sizeof(nominalMhz));
    const auto ticksPerTimerMicrotick = static_cast<float>(nominalMhz / PM_TIMER_NOMINAL_MHZ);
    const auto timerMhz = static_cast<float>(timerHz / 1000000.0);
    return ticksPerTimerMicrotick * timerMhz;
}

float CKMDriver::MeasureClock(double timerHz, uint32_t pmTimerPort, uint32_t msr) {
    const float clock = MeasureMSRClock(msr);
    return clock < 0.0f ? MeasureMSRClockACPI(timerHz, pmTimerPort, msr) : clock;
}

float CKMDriver::MeasureEffectiveClock(float clockMhz) {
    stReply<2> reply{};
    if (!Request(KMD_MEASURE_EFFECTIVE_CLOCK, nullptr, 0, &reply, sizeof(reply)) || reply.word[0] == 0) {
        return -1.0f;
    }
    return static_cast<float>(reply.word[0]) * clockMhz / 1000.0f;
}

float CKMDriver::MeasureAPICClock(double timerHz, uint32_t pmTimerPort, uint32_t apicBase) {
    stReply<4> reply{};
    if (!Request(KMD_MEASURE_APIC_CLOCK, stAPICClockInput{pmTimerPort, apicBase}, &reply)) {
        return -1.0f;
    }
    return static_cast<float>(timerHz / 1000000.0) * static_cast<float>(reply.word[0] / 100.0);
}

float CKMDriver::MeasureX2APICClock(double timerHz, uint32_t pmTimerPort) {
    stReply<4> reply{};
    if (!Request(KMD_MEASURE_X2APIC_CLOCK, stWordInput{pmTimerPort}, &reply)) {
        return -1.0f;
    }
    return static_cast<float>(timerHz / 1000000.0) * static_cast<float>(reply.word[0] / 100.0);
}

int CKMDriver::ReadSMBusByteICH(uint16_t base, uint8_t address, uint8_t registerIndex, uint8_t* value) {
    if (deviceHandle == INVALID_HANDLE_VALUE) {
        return SMBUS_DRIVER_CLOSED;
    }
    stReply<4> reply{};
    if (!Request(KMD_READ_SMBUS_BYTE_ICH, stSMBusReadInput{base, address, registerIndex}, &reply)) {
        return SMBUS_DRIVER_USE_PORTS;
    }
    if (reply.word[0] != 0) {
        *value = static_cast<uint8_t>(reply.word[1]);
        return static_cast<int>(reply.word[0]);
    }
    *value = 0xFF;
    return (reply.word[2] & 0xF0) == ICH_STATUS_BUSY ? SMBUS_DRIVER_BUSY : 0;
}

int CKMDriver::WriteSMBusByteICH(uint16_t base, uint8_t address, uint8_t registerIndex, uint8_t value) {
    if (deviceHandle == INVALID_HANDLE_VALUE) {
        return SMBUS_DRIVER_CLOSED;
    }
    stReply<2> reply{};
    if (!Request(KMD_WRITE_SMBUS_BYTE_ICH, stSMBusWriteInput{base, address, registerIndex, value}, &reply)) {
        return SMBUS_DRIVER_USE_PORTS;
    }
    return static_cast<int>(reply.word[0]);
}

int CKMDriver::ReadSMBusByteNVidia(uint16_t base, uint8_t address, uint8_t registerIndex, uint8_t* value) {
    if (deviceHandle == INVALID_HANDLE_VALUE) {
        return SMBUS_DRIVER_CLOSED;
    }
    stReply<4> reply{};
    if (!Request(KMD_READ_SMBUS_BYTE_NVIDIA, stSMBusReadInput{base, address, registerIndex}, &reply)) {
        return SMBUS_DRIVER_USE_PORTS;
    }
    *value = static_cast<uint8_t>(reply.word[1]);
    return static_cast<int>(reply.word[0]);
}

int CKMDriver::ReadSMBusWithResult(uint32_t code, const void* in, uint32_t inSize, uint8_t* value) {
    if (deviceHandle == INVALID_HANDLE_VALUE) {
        return SMBUS_DRIVER_CLOSED;
    }
    stReply<4> reply{};
    if (!Request(code, in, inSize, &reply, sizeof(reply))) {
        return SMBUS_DRIVER_USE_PORTS;
    }
    *value = reply.word[0] != 0 ? static_cast<uint8_t>(reply.word[1]) : 0xFF;
    return static_cast<int>(reply.word[0]);
}

int CKMDriver::ReadSMBusByteSNBE(uint32_t configAddress, uint32_t channelOffset, uint32_t slaveType,
                                 uint32_t slaveSelect, uint8_t registerIndex, uint8_t* value) {
    const stSMBusSNBEInput in{configAddress, channelOffset, slaveType, slaveSelect, registerIndex};
    return ReadSMBusWithResult(KMD_READ_SMBUS_BYTE_SNBE, &in, sizeof(in), value);
}

int CKMDriver::ReadSMBusByteSKLX(uint32_t configAddress, uint32_t offset1, uint32_t offset2, uint32_t offset3,
                                 uint32_t slaveType, uint32_t slaveSelect, uint8_t registerIndex,
                                 uint8_t* value) {
    const stSMBusSKLXInput in{configAddress, offset1,     offset2,      offset3,
                              slaveType,     slaveSelect, registerIndex};
    return ReadSMBusWithResult(KMD_READ_SMBUS_BYTE_SKLX, &in, sizeof(in), value);
}

int CKMDriver::CallSMI(uint32_t registers[4]) {
    stReply<4> in{};
    std::copy_n(registers, 4, in.word);
    stReply<4> reply{};
    if (!Request(KMD_CALL_SMI, in, &reply) || reply.word[0] == SMI_NOT_HANDLED ||
        std::equal(reply.word, reply.word + 4, in.word)) {
        return 0;
    }
    std::copy_n(reply.word, 4, registers);
    return 1;
}

int CKMDriver::ReadPCIConfig(uint32_t bus, uint32_t device, uint32_t function, uint32_t offset, uint32_t size,
                             void* buffer) {
    const stCallerBuffer caller = CallerBuffer(buffer);
    stReply<1> reply{};
    return Request(KMD_READ_PCI_CONFIG,
                   stPCIBlockInput{bus, device, function, offset, size, caller.high, caller.low}, &reply) &&
           reply.word[0] == size;
}

int CKMDriver::WritePCIConfig(uint32_t bus, uint32_t device, uint32_t function, uint32_t offset,
                              uint32_t size, const void* buffer) {
    const stCallerBuffer caller = CallerBuffer(buffer);
    stReply<1> reply{};
    return Request(KMD_WRITE_PCI_CONFIG,
                   stPCIBlockInput{bus, device, function, offset, size, caller.high, caller.low}, &reply) &&
           reply.word[0] != 0;
}

int CKMDriver::ReadPCIExpressConfig(uint32_t ecamAddress, uint32_t idDword, uint32_t* value) {
    stReply<1> reply{};
    if (!Request(KMD_READ_PCIE_CONFIG, stECAMReadInput{ecamAddress, idDword}, &reply)) {
        return 0;
    }
    *value = reply.word[0];
    return 1;
}

int CKMDriver::WritePCIExpressConfig(uint32_t ecamAddress, uint32_t idDword, uint32_t value) {
    stReply<1> reply{};
    return Request(KMD_WRITE_PCIE_CONFIG, stECAMWriteInput{ecamAddress, idDword, value}, &reply) &&
           reply.word[0] == 1;
}

// The address register is put back as it was found, whatever the data access gave.
int CKMDriver::ReadPCIConfigAddress(uint32_t address, uint32_t* value) {
    if (deviceHandle == INVALID_HANDLE_VALUE) {
        return 0;
    }
    *value = 0xFFFFFFFF;
    uint32_t kept;
    uint32_t data = 0;
    if (!ReadPortDword(PCI_CONFIG_ADDRESS_PORT, &kept)) {
        return 0;
    }
    const int read =
        WritePortDword(PCI_CONFIG_ADDRESS_PORT, address & ~3u) && ReadPortDword(PCI_CONFIG_DATA_PORT, &data);
    const int restored = WritePortDword(PCI_CONFIG_ADDRESS_PORT, kept);
    if (!read || !restored) {
        return 0;
    }
    *value = data >> ((address & 3) * 8);
    return 1;
}

int CKMDriver::WritePCIConfigAddress(uint32_t address, uint32_t value) {
    uint32_t kept;
    if ((address & 3) != 0 || !ReadPortDword(PCI_CONFIG_ADDRESS_PORT, &kept)) {
        return 0;
    }
    const int written =
        WritePortDword(PCI_CONFIG_ADDRESS_PORT, address) && WritePortDword(PCI_CONFIG_DATA_PORT, value);
    const int restored = WritePortDword(PCI_CONFIG_ADDRESS_PORT, kept);
    return written && restored;
}

int CKMDriver::ReadPCIConfigPorts(uint32_t bus, uint32_t device, uint32_t function, uint32_t registerIndex,
                                  uint32_t* value) {
    return ReadPCIConfigAddress(PCIConfigAddress(bus, device, function, registerIndex), value);
}

int CKMDriver::WritePCIConfigPorts(uint32_t bus, uint32_t device, uint32_t function, uint32_t registerIndex,
                                   uint32_t value) {
    return WritePCIConfigAddress(PCIConfigAddress(bus, device, function, registerIndex), value);
}

// The key is cleared again after the read, so that the window stops decoding as
// configuration space; the result is the read's.
int CKMDriver::ReadPCIConfigMech2(uint32_t bus, uint32_t device, uint32_t function, uint32_t registerIndex,
                                  uint32_t* value) {
    if (deviceHandle == INVALID_HANDLE_VALUE) {
        return 0;
    }
    *value = 0xFFFFFFFF;
    if (!WritePortByte(PCI_CONFIG_ADDRESS_PORT, static_cast<uint8_t>(0xF0 | function << 1))) {
        return 0;
    }
    const int read =
        WritePortByte(PCI_MECH2_FORWARD_PORT, static_cast<uint8_t>(bus)) &&
        ReadPortDword(static_cast<uint16_t>(PCI_MECH2_WINDOW | device << 8 | registerIndex), value);
    WritePortByte(PCI_CONFIG_ADDRESS_PORT, 0);
    return read;
}

// The buffer's whole address travels: an Itanium's addresses are 64 bits wide, and one cut to
// its low word would have the driver write where the caller never allotted.
int CKMDriver::ReadIA64CPUID(uint64_t* buffer, int* lastIndex) {
    stReply<2> reply{};
    if (!Request(KMD_READ_IA64_CPUID, CallerBuffer(buffer), &reply)) {
        return 0;
    }
    *lastIndex = IA64_CPUID_LAST_INDEX;
    return 1;
}

int CKMDriver::CallPAL(uint64_t* buffer) {
    stReply<2> reply{};
    return Request(KMD_CALL_PAL, CallerBuffer(buffer), &reply);
}
