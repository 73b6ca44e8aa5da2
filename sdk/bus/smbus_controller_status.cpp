#include "sdk/bus/smbus_controller_status.h"

#include "platform/kernel/clock.h"
#include "sdk/access/km_driver.h"
#include "sdk/bus/pci_device.h"
#include "sdk/bus/pci_interface.h"
#include "sdk/core/orviksdk.h"

namespace {

constexpr DWORD UNHIDE_PAUSE_MS = 10;
constexpr uint32_t READ_FAILED = 0xFFFFFFFF;
constexpr uint32_t ROOT_COMPLEX_BASE = 0xF0;
constexpr uint32_t ROOT_COMPLEX_ENABLE = 0x1;
constexpr uint32_t ROOT_COMPLEX_BASE_MASK = 0xFFFFC000;
constexpr uint32_t FUNCTION_DISABLE = 0x3418;

bool ReadConfig(CPCIDevice* device, uint32_t offset, uint32_t* value) {
    return device != nullptr && device->ReadConfigDword(offset, value) && *value != READ_FAILED;
}

// The uncovered function enters the device list.
void Rescan() {
    Sleep(UNHIDE_PAUSE_MS);
    if (CPCIInterface* pci = ORVIKSDK::GetInstance()->GetPCIInterface()) {
        pci->ScanDevices();
    }
}

}  // namespace

int CConfigBitControllerStatus::Query() {
    uint32_t value = 0;
    m_known = ReadConfig(device, m_offset, &value);
    if (m_known) {
        savedState = (value >> m_bit & 1) != 0 ? 1 : 0;
    }
    return 1;
}

int CConfigBitControllerStatus::Enable() {
    uint32_t value = 0;
    if (!m_known || savedState == 0 || !ReadConfig(device, m_offset, &value)) {
        return 1;
    }
    device->WriteConfigDword(m_offset, value & ~(1u << m_bit));
    m_changed = true;
    Rescan();
    return 1;
}

int CConfigBitControllerStatus::Restore() {
    uint32_t value = 0;
    if (m_changed && ReadConfig(device, m_offset, &value)) {
        device->WriteConfigDword(m_offset, savedState != 0 ? value | 1u << m_bit : value & ~(1u << m_bit));
        m_changed = false;
    }
    return 1;
}

CRootComplexControllerStatus::CRootComplexControllerStatus(CPCIDevice* device, uint32_t bit)
    : CCommand(device), m_bit(bit) {
    savedState = 0;
}

uint32_t CRootComplexControllerStatus::ConfigAddress() const {
    return 0x80000000u | uint32_t{device->bus} << 16 | uint32_t{device->device} << 11 |
           uint32_t{device->function} << 8;
}

int CRootComplexControllerStatus::Query() {
    CKMDriver* driver = ORVIKSDK::GetInstance()->GetDriver();
    if (driver == nullptr) {
        return 0;
    }
    uint32_t base = 0;
    if (!ReadConfig(device, ROOT_COMPLEX_BASE, &base) || (base & ROOT_COMPLEX_BASE_MASK) == 0) {
        return 1;
    }
    if ((base & ROOT_COMPLEX_ENABLE) == 0) {
        device->WriteConfigDword(ROOT_COMPLEX_BASE, base | ROOT_COMPLEX_ENABLE);
        m_enabledBlock = true;
        Sleep(UNHIDE_PAUSE_MS);
        if (!ReadConfig(device, ROOT_COMPLEX_BASE, &base) || (base & ROOT_COMPLEX_ENABLE) == 0) {
            return 1;
        }
    }
    uint32_t functions = 0;
    if (!driver->ReadRCBARegister(ConfigAddress(), FUNCTION_DISABLE, &functions)) {
        return 1;
    }
    m_reachable = true;
    disabled = (functions >> m_bit & 1) != 0 ? 1 : 0;
    return 1;
}

int CRootComplexControllerStatus::Enable() {
    CKMDriver* driver = ORVIKSDK::GetInstance()->GetDriver();
    if (driver == nullptr) {
        return 0;
    }
    uint32_t functions = 0;
    if (!m_reachable || disabled != 1 ||
        !driver->ReadRCBARegister(ConfigAddress(), FUNCTION_DISABLE, &functions)) {
        return 1;
    }
    driver->WriteRCBARegister(ConfigAddress(), FUNCTION_DISABLE, functions & ~(1u << m_bit));
    m_changed = true;
    Rescan();
    return 1;
}

int CRootComplexControllerStatus::Restore() {
    CKMDriver* driver = ORVIKSDK::GetInstance()->GetDriver();
    if (driver == nullptr) {
        return 0;
    }
    uint32_t value = 0;
    if (m_changed && driver->ReadRCBARegister(ConfigAddress(), FUNCTION_DISABLE, &value)) {
        driver->WriteRCBARegister(ConfigAddress(), FUNCTION_DISABLE, value | 1u << m_bit);
        m_changed = false;
    }
    if (m_enabledBlock && ReadConfig(device, ROOT_COMPLEX_BASE, &value)) {
        device->WriteConfigDword(ROOT_COMPLEX_BASE, value & ~ROOT_COMPLEX_ENABLE);
        m_enabledBlock = false;
    }
    return 1;
}
