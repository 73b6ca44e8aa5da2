#pragma once

#include <cstdint>

#include "sdk/bus/command.h"

// Commands that make a chipset function the SMBus needs reachable and put the chipset back
// at shutdown. Each records its bit at Query; a state that could not be read is never
// written back, and what Enable changed is all that Restore touches.

// A function-disable bit in a configuration dword of the bridge itself.
class CConfigBitControllerStatus : public CCommand {
public:
    CConfigBitControllerStatus(CPCIDevice* device, uint32_t offset, uint32_t bit)
        : CCommand(device), m_offset(offset), m_bit(bit) {}

    int Query() override;
    // Clears the bit and has the bus scanned again when it was set.
    int Enable() override;
    int Restore() override;

private:
    uint32_t m_offset;
    uint32_t m_bit;
    bool m_known = false;
    bool m_changed = false;
};

// ICH2 to ICH5: bit 19 of the LPC bridge's dword 0xF0 hides the SMBus function.
class Intel_82801_SMBusControllerStatus : public CConfigBitControllerStatus {
public:
    explicit Intel_82801_SMBusControllerStatus(CPCIDevice* device)
        : CConfigBitControllerStatus(device, 0xF0, 19) {}
};

// SiS 96x: bit 28 of dword 0x74.
class SiS_96x_SMBusControllerStatus : public CConfigBitControllerStatus {
public:
    explicit SiS_96x_SMBusControllerStatus(CPCIDevice* device)
        : CConfigBitControllerStatus(device, 0x74, 28) {}
};

// ICH6 and later: a bit of the function-disable dword at 0x3418 of the root-complex register
// block, whose base the LPC bridge holds in dword 0xF0. The block is turned on only where the
// firmware gave it a base, and turned off again at Restore when Query turned it on. Every
// operation needs the driver.
class CRootComplexControllerStatus : public CCommand {
public:
    CRootComplexControllerStatus(CPCIDevice* device, uint32_t bit);

    int Query() override;
    int Enable() override;
    int Restore() override;

    // The disable bit as Query found it; 1 until then.
    int32_t disabled = 1;

private:
    uint32_t ConfigAddress() const;

    uint32_t m_bit;
    bool m_reachable = false;
    bool m_enabledBlock = false;
    bool m_changed = false;
};

// Bit 3: the SMBus function.
class Intel_82801FB_SMBusControllerStatus : public CRootComplexControllerStatus {
public:
    explicit Intel_82801FB_SMBusControllerStatus(CPCIDevice* device)
        : CRootComplexControllerStatus(device, 3) {}
};

// Bit 24: the thermal function.
class Intel_LPC_ThermalControllerStatus : public CRootComplexControllerStatus {
public:
    explicit Intel_LPC_ThermalControllerStatus(CPCIDevice* device)
        : CRootComplexControllerStatus(device, 24) {}
};
