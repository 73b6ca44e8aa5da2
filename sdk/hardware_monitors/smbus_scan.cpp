#include <cstring>
#include <memory>
#include <vector>

#include "sdk/access/io_request.h"
#include "sdk/access/km_driver.h"
#include "sdk/access/register_space.h"
#include "sdk/bus/smbus_device.h"
#include "sdk/bus/smbus_interface.h"
#include "sdk/bus/smbus_register_space.h"
#include "sdk/core/device.h"
#include "sdk/core/orviksdk.h"
#include "sdk/firmware/dmi_interface.h"
#include "sdk/hardware_monitors/board_identity.h"
#include "sdk/hardware_monitors/hardware_monitor_interface.h"

namespace {

enum : int {
    SMBUS_PROBE_NONE,
    SMBUS_PROBE_WINBOND,
    SMBUS_PROBE_ITE,
    SMBUS_PROBE_SMSC,
    SMBUS_PROBE_ANALOG_DEVICES,
    SMBUS_PROBE_VIA,
    SMBUS_PROBE_MAXIM,
    SMBUS_PROBE_NS,
    SMBUS_PROBE_ANDIGILOG,
    SMBUS_PROBE_NUVOTON,
    SMBUS_PROBE_CHIL,
};

struct stKeyList {
    const uint32_t* keys;
    size_t count;

    bool Holds(int boardKey) const {
        for (size_t i = 0; i < count; ++i) {
            if (keys[i] == static_cast<uint32_t>(boardKey)) {
                return true;
            }
        }
        return false;
    }
};

template <size_t N>
constexpr stKeyList Keys(const uint32_t (&keys)[N]) {
    return {keys, N};
}

constexpr stKeyList NO_KEYS = {nullptr, 0};

// A chip made at every answering device without reading it.
struct stSMBusFactoryCall {
    uint32_t vendorKey;
    uint32_t chipCode;
    bool withRequest;
};

// One address of the scan. Keys in endKeys end the whole scan at this row; a row with
// onlyKeys runs only on those boards. A row either runs its probes in order until one
// recognises the device, or makes its chip at every device.
struct stSMBusRow {
    uint8_t address;
    uint8_t registerIndex;
    stKeyList endKeys;
    stKeyList onlyKeys;
    int probes[7];
    stSMBusFactoryCall factory;
};

constexpr uint32_t ROW_2E_END[] = {0x4D0, 0x24480, 0x24680, 0xB3F086, 0x2A53A3C, 0xEA734C70};
constexpr uint32_t ROW_2F_END[] = {0x20960, 0x657FD3};
constexpr uint32_t ROW_2D_END[] = {0x306C0};
constexpr uint32_t ROW_29_ONLY[] = {0x8BF0F090, 0x429435FC};
constexpr uint32_t ROW_2A_ONLY[] = {0x429435FC, 0x9275F120, 0x92763520, 0xCD224849,
                                    0xD2763920, 0xD851F2E0, 0xE5BE72FC};
constexpr uint32_t ROW_CHIL_END[] = {0x5B9E29};
constexpr uint32_t ROW_ASUS_END[] = {0x4CEB53, 0x4FC898, 0x504898, 0x60A938, 0xA09194};
constexpr uint32_t ROW_38_ONLY[] = {0xCCE9B6A0, 0x3E4CCCAC};
constexpr uint32_t ROW_40_ONLY[] = {0x55C9C2E,  0xB4E9B6A0, 0xCCE9B6A0, 0xF279AEE8, 0xF37EC7E1, 0xF3837805,
                                    0x187EC7E1, 0x1D6D92DA, 0x2C39AEE8, 0x3E4CCCAC, 0x6EEF158C};
constexpr uint32_t ROW_43_ONLY[] = {0x55C9C2E,  0xB4E9B6A0, 0xF279AEE8, 0xF37EC7E1,
                                    0xF3837805, 0x187EC7E1, 0x1D6D92DA, 0x2C39AEE8};

constexpr stSMBusFactoryCall NO_FACTORY = {0, 0, false};
constexpr uint32_t VENDOR_NUVOTON = 0x50;
constexpr uint32_t VENDOR_ASUS = 0x12C3;

constexpr stSMBusRow SMBUS_ROWS[] = {
    {0x2C,
     0,
     NO_KEYS,
     NO_KEYS,
     {SMBUS_PROBE_WINBOND, SMBUS_PROBE_SMSC, SMBUS_PROBE_ANALOG_DEVICES, SMBUS_PROBE_VIA, SMBUS_PROBE_MAXIM,
      SMBUS_PROBE_NS},
     NO_FACTORY},
    {0x2E,
     0,
     Keys(ROW_2E_END),
     NO_KEYS,
     {SMBUS_PROBE_SMSC, SMBUS_PROBE_WINBOND, SMBUS_PROBE_ANALOG_DEVICES, SMBUS_PROBE_ANDIGILOG,
      SMBUS_PROBE_NUVOTON, SMBUS_PROBE_MAXIM, SMBUS_PROBE_NS},
     NO_FACTORY},
    {0x2F,
     0,
     Keys(ROW_2F_END),
     NO_KEYS,
     {SMBUS_PROBE_WINBOND, SMBUS_PROBE_NUVOTON, SMBUS_PROBE_MAXIM},
     NO_FACTORY},
    {0x2D,
     0x20,
     Keys(ROW_2D_END),
     NO_KEYS,
     {SMBUS_PROBE_WINBOND, SMBUS_PROBE_ITE, SMBUS_PROBE_SMSC, SMBUS_PROBE_ANALOG_DEVICES, SMBUS_PROBE_MAXIM,
      SMBUS_PROBE_NUVOTON},
     NO_FACTORY},
    {0x18, 0, NO_KEYS, NO_KEYS, {SMBUS_PROBE_MAXIM}, NO_FACTORY},
    {0x1A, 0, NO_KEYS, NO_KEYS, {SMBUS_PROBE_ANALOG_DEVICES}, NO_FACTORY},
    {0x20, 0x20, NO_KEYS, NO_KEYS, {SMBUS_PROBE_ANALOG_DEVICES}, NO_FACTORY},
    // The MSI boards' NCT7802, reached only through the controller itself.
    {0x29, 0, NO_KEYS, Keys(ROW_29_ONLY), {}, {VENDOR_NUVOTON, 0x1C3, false}},
    {0x2A, 0, NO_KEYS, Keys(ROW_2A_ONLY), {SMBUS_PROBE_NUVOTON}, NO_FACTORY},
    {0x2B, 0, NO_KEYS, NO_KEYS, {SMBUS_PROBE_ANALOG_DEVICES}, NO_FACTORY},
    {0x28, 0, NO_KEYS, NO_KEYS, {SMBUS_PROBE_NUVOTON}, NO_FACTORY},
    {0x76, 0x8C, Keys(ROW_CHIL_END), NO_KEYS, {SMBUS_PROBE_CHIL}, NO_FACTORY},
    {0x70, 0x8C, Keys(ROW_CHIL_END), NO_KEYS, {SMBUS_PROBE_CHIL}, NO_FACTORY},
    {0x38, 0, Keys(ROW_ASUS_END), Keys(ROW_38_ONLY), {}, {VENDOR_ASUS, 0x380000, true}},
    {0x40, 0, Keys(ROW_ASUS_END), Keys(ROW_40_ONLY), {}, {VENDOR_ASUS, 0x400000, true}},
    {0x43, 0, Keys(ROW_ASUS_END), Keys(ROW_43_ONLY), {}, {VENDOR_ASUS, 0x380000, true}},
    {0x4C,
     0,
     Keys(ROW_ASUS_END),
     NO_KEYS,
     {SMBUS_PROBE_ANALOG_DEVICES, SMBUS_PROBE_MAXIM, SMBUS_PROBE_NS, SMBUS_PROBE_NUVOTON},
     NO_FACTORY},
    {0x4D, 0, Keys(ROW_ASUS_END), NO_KEYS, {SMBUS_PROBE_MAXIM}, NO_FACTORY},
};

constexpr BoardKeys BOARDS_WITHOUT_SMBUS_SCAN = {0x22B0,     0x2D88,     0x3EC8,     0x2D1B0,    0x4B76A0,
                                                 0x5ECE80,   0x5F0EB2,   0x9EF27C,   0x2D32B50,  0x2D32B54,
                                                 0x11D73B00, 0x2D219469, 0x4C66A120, 0x8CCBAE40, 0x97995980,
                                                 0x9A995D00, 0xAD13E080, 0xFB73D580};
constexpr BoardKeys PRODUCTS_WITHOUT_SMBUS_SCAN = {0xDA24FA10, 0xDA2F1580, 0xDA2F1600};
// Boards whose BIOS area is not read for its text.
constexpr BoardKeys BOARDS_WITHOUT_BIOS_TEXT = {0x90C2F294, 0xB4B7D952};

constexpr uint32_t BIOS_TEXT_BASE = 0xF0000;
constexpr uint32_t BIOS_TEXT_OFFSET = 0xEC70;
constexpr uint8_t BIOS_TEXT_SHORTEST = 11;
constexpr uint8_t BIOS_TEXT_LONGEST = 49;

bool IsDigit(uint32_t byte) {
    return byte >= '0' && byte <= '9';
}

}  // namespace

// A BIOS text at 0xFEC70 (length byte, then two digits) that names a "D4" board.
bool CHardwareMonitorInterface::BiosTextStopsSMBusScan() {
    CKMDriver* driver = ORVIKSDK::GetInstance()->GetDriver();
    if (driver == nullptr || BoardKeyIsOneOf(BOARDS_WITHOUT_BIOS_TEXT)) {
        return false;
    }
    uint32_t head = 0;
    if (!driver->ReadPhysicalDword(0, BIOS_TEXT_BASE, BIOS_TEXT_OFFSET, &head)) {
        return false;
    }
    const uint32_t length = head & 0xFF;
    if (length < BIOS_TEXT_SHORTEST || length > BIOS_TEXT_LONGEST || !IsDigit(head >> 8 & 0xFF) ||
        !IsDigit(head >> 16 & 0xFF)) {
        return false;
    }
    char text[BIOS_TEXT_LONGEST + 1] = {};
    if (!driver->ReadPhysicalMemory(0, BIOS_TEXT_BASE + BIOS_TEXT_OFFSET, length, text)) {
        return false;
    }
    text[length] = '\0';
    return std::strstr(text, "D4") != nullptr;
}

int CHardwareMonitorInterface::ScanSMBusMonitors() {
    if (SMBusScanGated() || ORVIKSDK::GetInstance()->smbusInterface == nullptr) {
        return 0;
    }
    return ScanSMBusAddresses();
}

bool CHardwareMonitorInterface::SMBusScanGated() const {
    if ((flags & HARDWARE_MONITOR_FLAG_NO_SMBUS) != 0 || BoardKeyIsOneOf(BOARDS_WITHOUT_SMBUS_SCAN)) {
        return true;
    }
    const CDMI_System* system = FindSystemInformation();
    if ((system != nullptr && std::strstr(system->manufacturer, "IBM") != nullptr) ||
        BiosTextStopsSMBusScan()) {
        return true;
    }
    const CDMI_Baseboard* baseboard = FindBaseboardInformation();
    return (baseboard != nullptr && std::strstr(baseboard->vendor, "DFI ") != nullptr) ||
           SystemProductHashIsOneOf(PRODUCTS_WITHOUT_SMBUS_SCAN);
}

int CHardwareMonitorInterface::ListSMBusDevices(uint8_t address, uint8_t registerIndex,
                                                std::vector<stSMBusTarget>* out) {
    out->clear();
    CSMBusInterface* smbus = ORVIKSDK::GetInstance()->GetSMBusInterface();
    if (smbus == nullptr) {
        return 0;
    }
    CTList<CDevice> found;
    smbus->ProbeAddress(address, &found, registerIndex, 0, 1);
    CTListIterator<CDevice> devices(&found);
    for (CDevice* device = devices.GetFirst(); device != nullptr; device = devices.GetNext()) {
        auto* target = static_cast<CSMBusDevice*>(device);
        out->push_back({target->controller, target->channel, target->address});
    }
    return static_cast<int>(out->size());
}

int CHardwareMonitorInterface::ScanSMBusAddresses() {
    const int boardKey = GetBoardKey();
    CMainboard* mainboard = ORVIKSDK::GetInstance()->mainboard;
    std::vector<stSMBusTarget> devices;
    for (const stSMBusRow& row : SMBUS_ROWS) {
        if (row.endKeys.Holds(boardKey)) {
            break;
        }
        if (row.onlyKeys.count != 0 && !row.onlyKeys.Holds(boardKey)) {
            continue;
        }
        ListSMBusDevices(row.address, row.registerIndex, &devices);
        for (const stSMBusTarget& device : devices) {
            if (device.space == nullptr) {
                continue;
            }
            if (row.factory.vendorKey != 0) {
                if (!row.factory.withRequest && device.space->classId != REGSPACE_SMBUS) {
                    continue;
                }
                ProbeRequest request;
                if (row.factory.withRequest) {
                    request = std::make_unique<CSMBusRequest>(device.channel, device.address);
                }
                CreateChipMonitor(mainboard, row.factory.vendorKey, row.factory.chipCode, device.space,
                                  std::move(request), nullptr);
                continue;
            }
            ProbeRequest request = std::make_unique<CSMBusRequest>(device.channel, device.address);
            for (int probe : row.probes) {
                if (probe == SMBUS_PROBE_NONE || RunSMBusProbe(probe, device.space, request)) {
                    break;
                }
            }
        }
        devices.clear();
    }
    return 1;
}

int CHardwareMonitorInterface::RunSMBusProbe(int probe, CRegisterSpace* space, ProbeRequest& request) {
    switch (probe) {
        case SMBUS_PROBE_WINBOND:
            return ProbeWinbondChip(space, request, nullptr, 0);
        case SMBUS_PROBE_ITE:
            return ProbeITEChip(space, request, nullptr, 0);
        case SMBUS_PROBE_SMSC:
            return ProbeSMSCChip(nullptr, space, request);
        case SMBUS_PROBE_ANALOG_DEVICES:
            return ProbeAnalogDevicesChip(space, request);
        case SMBUS_PROBE_VIA:
            return ProbeVIAChip(space, request);
        case SMBUS_PROBE_MAXIM:
            return ProbeMaximChip(space, request);
        case SMBUS_PROBE_NS:
            return ProbeNSChip(nullptr, space, request);
        case SMBUS_PROBE_ANDIGILOG:
            return ProbeAndigilogChip(space, request);
        case SMBUS_PROBE_NUVOTON:
            return ProbeNuvotonSMBusChip(space, request);
        case SMBUS_PROBE_CHIL:
            return ProbeCHILChip(space, request);
        default:
            return 0;
    }
}
