#include "sdk/bus/pci_interface.h"

#include <algorithm>
#include <span>

#include "platform/kernel/named_mutex.h"
#include "sdk/access/io_space.h"
#include "sdk/access/pci_register_space.h"
#include "sdk/access/pcie_register_space.h"
#include "sdk/bus/pci_device.h"
#include "sdk/bus/pci_header.h"
#include "sdk/core/access_mutex.h"
#include "sdk/core/orviksdk.h"

namespace {

constexpr uint32_t ABSENT = 0xFFFFFFFF;
constexpr uint32_t MECHANISM_2_HOST_BRIDGE = 0x04A38086;
constexpr uint32_t EXTENDED_OFFSET_START = 0x100;
constexpr uint32_t ECAM_WINDOW_SIZE = 4096;
constexpr uint8_t MULTI_FUNCTION = 0x80;
constexpr uint32_t MESSAGE_PORT_COMMAND = 0x10032700;
constexpr uint32_t MESSAGE_PORT_COMMAND_REGISTER = 0xD0;
constexpr uint32_t MESSAGE_PORT_DATA_REGISTER = 0xD4;

// Where a chipset row reads its register.
enum EcamLocation {
    ECAM_AT_DEVICE,
    // The device's own location, matched at function 0 only.
    ECAM_AT_FUNCTION_0,
    ECAM_AT_0_5_0,
    ECAM_THROUGH_MESSAGE_PORT,
};

// The base a register value names; 0 for none.
using EcamDecode = uint32_t (*)(uint32_t value);

struct stEcamRow {
    uint16_t vendor;
    std::span<const uint16_t> devices;
    uint32_t registerOffset;
    EcamLocation location;
    EcamDecode decode;
};

uint32_t PciExBar(uint32_t v) {
    if ((v & 1) == 0) {
        return 0;
    }
    switch ((v >> 1) & 3) {
        case 0:
            return v & 0xF0000000;
        case 1:
            return v & 0xF8000000;
        case 2:
            return v & 0xFC000000;
        default:
            return 0;
    }
}

uint32_t NVidiaMcp55(uint32_t v) {
    if (v == 0) {
        return 0;
    }
    switch (v & 3) {
        case 0:
            return ((v >> 3) & 0xFF) << 28;
        case 1:
            return (v >> 2) << 27;
        case 2:
            return (v >> 1) << 26;
        default:
            return v << 25;
    }
}

constexpr uint16_t ATI_256MB_ALIGNED[] = {0x5950, 0x5951, 0x5A31, 0x5A33, 0x7910};
constexpr uint16_t ATI_2MB_ALIGNED[] = {0x5952, 0x5953, 0x5956, 0x5957, 0x5958, 0x7930, 0x7931};
constexpr uint16_t SIS[] = {0x0649, 0x0650, 0x0656};
constexpr uint16_t NVIDIA_005E[] = {0x005E};
constexpr uint16_t NVIDIA_0070[] = {0x0070, 0x0071};
constexpr uint16_t NVIDIA_02F0[] = {0x02F0, 0x02F1, 0x02F3, 0x02F4, 0x02F5, 0x02F7, 0x0369};
constexpr uint16_t NVIDIA_03A1[] = {0x03A1, 0x03A2, 0x03A3, 0x07C0};
constexpr uint16_t NVIDIA_0A80[] = {0x0A80, 0x0A82};
constexpr uint16_t NVIDIA_0D60[] = {0x0D60};
constexpr uint16_t VIA_324B[] = {0x324B};
constexpr uint16_t VIA_BRIDGES[] = {0x5238, 0x5308, 0x5327, 0x5351, 0x5364};
constexpr uint16_t INTEL_PCIEXBAR_60[] = {0x0100, 0x0AF0, 0x0C00, 0x0D04, 0x1604, 0x1610, 0x1900, 0x1904,
                                          0x190C, 0x190F, 0x1910, 0x1918, 0x191F, 0x2980, 0x2990, 0x29A0,
                                          0x29B0, 0x29C0, 0x29D0, 0x29E0, 0x2A00, 0x2A40, 0x2E20, 0x31F0,
                                          0x3E0F, 0x3E10, 0x3E1F, 0x3E30, 0x3EC2, 0x3EC4, 0x3ED0, 0x5900,
                                          0x5904, 0x590C, 0x590F, 0x5910, 0x5914, 0x5918, 0x591F, 0x5AF0};
constexpr uint16_t INTEL_PCIEXBAR_48[] = {0x2580, 0x2584, 0x2590, 0x2770, 0x2774, 0x277C, 0x27A0};
constexpr uint16_t INTEL_IIO_84[] = {0x0E00, 0x3C00};
constexpr uint16_t INTEL_IIO_90[] = {0x2020, 0x2F00, 0x6F00};
constexpr uint16_t INTEL_5400[] = {0x360C, 0x4030};
constexpr uint16_t INTEL_5000[] = {0x25F0};
constexpr uint16_t INTEL_E7520[] = {0x3590, 0x3592, 0x359E};
constexpr uint16_t INTEL_MESSAGE_PORT[] = {0x0F00, 0x0F01, 0x0F02, 0x0F03, 0x2280};

const stEcamRow ECAM_ROWS[] = {
    {0x1002, ATI_256MB_ALIGNED, 0x1C, ECAM_AT_DEVICE, [](uint32_t v) { return v & 0xF0000000; }},
    {0x1002, ATI_2MB_ALIGNED, 0x1C, ECAM_AT_DEVICE, [](uint32_t v) { return v & 0xFFE00000; }},
    {0x1039, SIS, 0xE0, ECAM_AT_DEVICE, [](uint32_t v) { return (v & 0xF) << 28; }},
    {0x10DE, NVIDIA_005E, 0x90, ECAM_AT_DEVICE, [](uint32_t v) { return (v & 0x3FF) << 28; }},
    {0x10DE, NVIDIA_0070, 0x88, ECAM_AT_DEVICE, [](uint32_t v) { return (v & 0xFF) << 28; }},
    {0x10DE, NVIDIA_02F0, 0x90, ECAM_AT_DEVICE, [](uint32_t v) { return (v & 0x7FFF) != 0 ? v << 25 : 0; }},
    {0x10DE, NVIDIA_03A1, 0x88, ECAM_AT_DEVICE, [](uint32_t v) { return (v & 0x7FFF) != 0 ? v << 25 : 0; }},
    {0x10DE, NVIDIA_0A80, 0x88, ECAM_AT_DEVICE, NVidiaMcp55},
    {0x10DE, NVIDIA_0D60, 0x64, ECAM_AT_DEVICE, [](uint32_t v) { return v << 25; }},
    {0x1106, VIA_324B, 0x41, ECAM_AT_DEVICE, [](uint32_t v) { return (v & 0xF) << 28; }},
    {0x1106, VIA_BRIDGES, 0x61, ECAM_AT_DEVICE, [](uint32_t v) { return (v & 0xF) << 28; }},
    {0x8086, INTEL_PCIEXBAR_60, 0x60, ECAM_AT_DEVICE, PciExBar},
    {0x8086, INTEL_PCIEXBAR_48, 0x48, ECAM_AT_DEVICE, PciExBar},
    {0x8086, INTEL_IIO_84, 0x84, ECAM_AT_0_5_0,
     [](uint32_t v) { return v != 0 && v != ABSENT ? v & 0xFC000000 : 0; }},
    {0x8086, INTEL_IIO_90, 0x90, ECAM_AT_0_5_0,
     [](uint32_t v) { return v != 0 && v != ABSENT ? v & 0xFC000000 : 0; }},
    {0x8086, INTEL_5400, 0x64, ECAM_AT_FUNCTION_0,
     [](uint32_t v) { return (v & 1) != 0 ? (v >> 12) << 28 : 0; }},
    {0x8086, INTEL_5000, 0x64, ECAM_AT_FUNCTION_0, [](uint32_t v) { return (v >> 12) << 28; }},
    {0x8086, INTEL_E7520, 0xCE, ECAM_AT_DEVICE, [](uint32_t v) { return (v & 0xFFFF) != 0 ? v << 16 : 0; }},
    {0x8086, INTEL_MESSAGE_PORT, MESSAGE_PORT_DATA_REGISTER, ECAM_THROUGH_MESSAGE_PORT,
     [](uint32_t v) { return (v & 1) != 0 ? v & 0xF0000000 : 0; }},
};

const stEcamRow* FindEcamRow(const CPCIDevice* device) {
    for (const stEcamRow& row : ECAM_ROWS) {
        if (row.vendor == device->commonHeader->vendorId &&
            std::find(row.devices.begin(), row.devices.end(), device->commonHeader->deviceId) !=
                row.devices.end()) {
            return row.location == ECAM_AT_FUNCTION_0 && device->function != 0 ? nullptr : &row;
        }
    }
    return nullptr;
}

template <typename Visit>
void ForEachPCIDevice(Visit visit) {
    CTListIterator<CDevice> iterator(ORVIKSDK::GetInstance()->GetDeviceList());
    for (CDevice* device = iterator.GetFirst(); device != nullptr; device = iterator.GetNext()) {
        if ((device->GetType() & DEVICE_TYPE_PCI) != 0 && !visit(static_cast<CPCIDevice*>(device))) {
            return;
        }
    }
}

bool IsSingleFunction(const CPCIDevice* device) {
    return device != nullptr && (device->commonHeader->headerType & MULTI_FUNCTION) == 0;
}

}  // namespace

CPCIInterface::CPCIInterface() : CInterface(INTERFACE_TYPE_PCI) {
    accessMutex = ORVIKSDK::GetInstance()->FindOrCreateAccessMutex(ACCESS_MUTEX_PCI);
}

void CPCIInterface::ProbeMechanism() {
    uint32_t id;
    CPCIRegisterSpace driverRequests;
    driverRequests.ReadConfigDword(0, 0, 0, 0, &id);
    if (id != ABSENT) {
        mechanism = PCI_MECHANISM_1;
        busCount = maxBusCount = 256;
        deviceCount = 32;
        functionCount = 8;
        return;
    }
    CPCIRegisterSpace_3 mechanism2;
    if (mechanism2.ReadConfigDword(0, 0, 0, 0, &id) && id == MECHANISM_2_HOST_BRIDGE) {
        mechanism = PCI_MECHANISM_2;
        busCount = maxBusCount = 8;
        deviceCount = 16;
        functionCount = 8;
        return;
    }
    mechanism = PCI_MECHANISM_NONE;
}

int CPCIInterface::Init() {
    ProbeMechanism();
    CTList<CRegisterSpace>* spaces = ORVIKSDK::GetInstance()->registerSpaces;
    switch (mechanism) {
        case PCI_MECHANISM_1:
            primarySpace = new CPCIRegisterSpace;
            secondSpace = new CPCIRegisterSpace_2;
            spaces->AddTail(primarySpace);
            spaces->AddTail(secondSpace);
            return 1;
        case PCI_MECHANISM_2:
            primarySpace = new CPCIRegisterSpace_3;
            spaces->AddTail(primarySpace);
            return 1;
        default:
            return 0;
    }
}

void CPCIInterface::SetBusCount(int count) {
    if (count <= maxBusCount) {
        busCount = count;
    }
}

int CPCIInterface::Lock() {
    if (accessMutex == nullptr) {
        return 1;
    }
    const DWORD result = WaitForSingleObject(accessMutex, PCI_ACCESS_MUTEX_WAIT_MS);
    return result == WAIT_OBJECT_0 || result == WAIT_ABANDONED ? 1 : 0;
}

void CPCIInterface::Unlock() {
    if (accessMutex != nullptr) {
        ReleaseMutex(accessMutex);
    }
}

CPCIRegisterSpace* CPCIInterface::ConfigSpace() {
    switch (primarySpaceSelector) {
        case PCI_PRIMARY_SPACE:
            return primarySpace;
        case PCI_SECOND_SPACE:
            return secondSpace;
        default:
            return nullptr;
    }
}

CRegisterSpace* CPCIInterface::GetConfigSpace() {
    return ConfigSpace();
}

CPCIExpressRegisterSpace* CPCIInterface::GetExtendedConfigSpace() {
    CTList<CRegisterSpace> found;
    ORVIKSDK::GetInstance()->GetRegisterSpacesOfClass(REGSPACE_PCIE, &found);
    CTListIterator<CRegisterSpace> iterator(&found);
    return static_cast<CPCIExpressRegisterSpace*>(iterator.GetFirst());
}

// Offsets from 256 on through the window, the others through the configuration space.
template <typename Access>
int CPCIInterface::Route(uint32_t offset, Access access) {
    if (offset >= EXTENDED_OFFSET_START) {
        CPCIExpressRegisterSpace* extended = GetExtendedConfigSpace();
        return extended != nullptr ? access(extended) : 0;
    }
    CPCIRegisterSpace* space = ConfigSpace();
    return space != nullptr ? access(space) : 0;
}

int CPCIInterface::ReadConfigDword(uint32_t bus, uint32_t device, uint32_t function, uint32_t offset,
                                   uint32_t* value) {
    *value = ABSENT;
    return Route(offset,
                 [&](auto* space) { return space->ReadConfigDword(bus, device, function, offset, value); });
}

int CPCIInterface::WriteConfigDword(uint32_t bus, uint32_t device, uint32_t function, uint32_t offset,
                                    uint32_t value) {
    return Route(offset,
                 [&](auto* space) { return space->WriteConfigDword(bus, device, function, offset, value); });
}

CPCIDevice* CPCIInterface::FindDevice(uint32_t bus, uint32_t device, uint32_t function) {
    CPCIDevice* found = nullptr;
    ForEachPCIDevice([&](CPCIDevice* candidate) {
        if (candidate->bus == (bus & 0xFF) && candidate->device == (device & 0xFF) &&
            candidate->function == (function & 0xFF)) {
            found = candidate;
        }
        return found == nullptr;
    });
    return found;
}

template <typename Match>
int CPCIInterface::CollectDevices(CTList<CDevice>* found, Match match) {
    if (found != nullptr) {
        found->RemoveAll();
    }
    int count = 0;
    ForEachPCIDevice([&](CPCIDevice* candidate) {
        if (match(candidate)) {
            ++count;
            if (found != nullptr) {
                found->AddTail(candidate);
            }
        }
        return true;
    });
    return count;
}

int CPCIInterface::FindDevices(uint32_t vendorId, uint32_t deviceId, CTList<CDevice>* found) {
    return CollectDevices(found, [&](CPCIDevice* candidate) {
        return candidate->commonHeader->vendorId == (vendorId & 0xFFFF) &&
               candidate->commonHeader->deviceId == (deviceId & 0xFFFF);
    });
}

int CPCIInterface::FindDevicesOnBus(uint32_t bus, uint32_t vendorId, uint32_t deviceId,
                                    CTList<CDevice>* found) {
    return CollectDevices(found, [&](CPCIDevice* candidate) {
        return candidate->bus == (bus & 0xFF) && candidate->commonHeader->vendorId == (vendorId & 0xFFFF) &&
               candidate->commonHeader->deviceId == (deviceId & 0xFFFF);
    });
}

void CPCIInterface::AddDevice(CRegisterSpace* space, int bus, int device, int function) {
    auto* found = new CPCIDevice(space, static_cast<uint8_t>(bus), static_cast<uint8_t>(device),
                                 static_cast<uint8_t>(function));
    found->ReadCommonHeader();
    found->ReadTypeHeader();
    found->ReadCapabilities();
    CPCIExpressRegisterSpace* extended = GetExtendedConfigSpace();
    if (extended != nullptr && (found->capabilityMask & PCI_MASK_PCIE) != 0) {
        found->configSpace = extended;
        found->ReadExtendedCapabilities();
    }
    found->BuildDescription();
    ORVIKSDK::GetInstance()->AddDevice(found);
}

void CPCIInterface::DeleteDevice(CPCIDevice* device) {
    ORVIKSDK::GetInstance()->RemoveDevice(device);
    delete device;
}

void CPCIInterface::ScanSecondSpaceDevice(int bus, int device) {
    for (int function = 0; function < functionCount; ++function) {
        uint32_t id;
        secondSpace->ReadConfigDword(bus, device, function, 0, &id);
        if ((id & 0xFFFF) == 0xFFFF) {
            continue;
        }
        CPCIDevice* found = FindDevice(bus, device, function);
        if (found == nullptr) {
            AddDevice(secondSpace, bus, device, function);
            found = FindDevice(bus, device, function);
        }
        if (function == 0 && IsSingleFunction(found)) {
            return;
        }
    }
}

void CPCIInterface::ScanDevices() {
    if (primarySpace == nullptr) {
        return;
    }
    const bool hadExtendedSpace = GetExtendedConfigSpace() != nullptr;
    for (int slot = 0; slot < busCount * deviceCount; ++slot) {
        const int bus = slot / deviceCount;
        const int device = slot % deviceCount;
        for (int function = 0; function < functionCount; ++function) {
            uint32_t id;
            primarySpace->ReadConfigDword(bus, device, function, 0, &id);
            CPCIDevice* found = FindDevice(bus, device, function);
            if ((id & 0xFFFF) == 0xFFFF) {
                if (found != nullptr) {
                    DeleteDevice(found);
                }
                if (function == 0) {
                    break;
                }
                continue;
            }
            if (found == nullptr) {
                AddDevice(primarySpace, bus, device, function);
                found = FindDevice(bus, device, function);
            }
            if (function == 0 && IsSingleFunction(found)) {
                break;
            }
        }
    }
    if (secondSpace != nullptr) {
        constexpr int SECOND_SPACE_BUSES[] = {0x3F, 0x7F, 0xFF};
        for (int device = 24; device <= 27; ++device) {
            ScanSecondSpaceDevice(0, device);
        }
        for (int bus : SECOND_SPACE_BUSES) {
            for (int device = 0; device < 32; ++device) {
                ScanSecondSpaceDevice(bus, device);
            }
        }
    }
    if (!hadExtendedSpace) {
        DetectExtendedConfigSpace();
        AttachExtendedConfigSpace();
    }
}

void CPCIInterface::DetectExtendedConfigSpace() {
    if (GetExtendedConfigSpace() != nullptr || primarySpace == nullptr) {
        return;
    }
    uint32_t base = 0;
    ForEachPCIDevice([&](CPCIDevice* device) {
        const stEcamRow* row = FindEcamRow(device);
        if (row == nullptr) {
            return true;
        }
        uint32_t value;
        int read;
        switch (row->location) {
            case ECAM_AT_0_5_0:
                read = primarySpace->ReadConfigDword(0, 5, 0, row->registerOffset, &value);
                break;
            case ECAM_THROUGH_MESSAGE_PORT:
                WriteConfigDword(0, 0, 0, MESSAGE_PORT_COMMAND_REGISTER, MESSAGE_PORT_COMMAND);
                read = ReadConfigDword(0, 0, 0, row->registerOffset, &value);
                break;
            default:
                read = primarySpace->ReadConfigDword(device->bus, device->device, device->function,
                                                     row->registerOffset, &value);
                break;
        }
        const uint32_t found = read ? row->decode(value) : 0;
        if (found != 0) {
            base = found;
        }
        return true;
    });
    if (base == 0) {
        return;
    }
    ORVIKSDK* sdk = ORVIKSDK::GetInstance();
    auto* window = new CMemoryIOSpace(0, base, ECAM_WINDOW_SIZE);
    sdk->ioSpaces->AddTail(window);
    sdk->registerSpaces->AddTail(new CPCIExpressRegisterSpace(window));
}

void CPCIInterface::AttachExtendedConfigSpace() {
    CPCIExpressRegisterSpace* extended = GetExtendedConfigSpace();
    if (extended == nullptr) {
        return;
    }
    ForEachPCIDevice([&](CPCIDevice* device) {
        if ((device->capabilityMask & PCI_MASK_PCIE) != 0) {
            device->configSpace = extended;
            device->ReadExtendedCapabilities();
        }
        return true;
    });
}
