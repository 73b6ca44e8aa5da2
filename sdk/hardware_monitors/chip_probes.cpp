#include <memory>

#include "sdk/access/io_request.h"
#include "sdk/access/io_space.h"
#include "sdk/access/register_space.h"
#include "sdk/core/device.h"
#include "sdk/core/orviksdk.h"
#include "sdk/hardware_monitors/board_identity.h"
#include "sdk/hardware_monitors/chips/ns_monitors.h"
#include "sdk/hardware_monitors/chips/smsc_sch56xx.h"
#include "sdk/hardware_monitors/hardware_monitor.h"
#include "sdk/hardware_monitors/hardware_monitor_interface.h"
#include "sdk/hardware_monitors/lpcio.h"

namespace {

// The vendor keys of the monitoring chips; those of the Super I/O vendors are theirs.
enum : uint32_t {
    VENDOR_ANALOG_DEVICES = 0x41,
    VENDOR_MAXIM = 0x4D,
    VENDOR_NUVOTON = 0x50,
    VENDOR_ANDIGILOG = 0x61,
    VENDOR_ADI_A1 = 0xA1,
    VENDOR_ASUS = 0x694,
    VENDOR_ASUS_12C3 = 0x12C3,
    VENDOR_CHIL = 0xC001,
    VENDOR_SMSC = LPCIO_VENDOR_SMSC,
    VENDOR_ITE = LPCIO_VENDOR_ITE,
    VENDOR_VIA = LPCIO_VENDOR_VIA,
    VENDOR_FINTEK = LPCIO_VENDOR_FINTEK,
    VENDOR_WINBOND = LPCIO_VENDOR_WINBOND,
    VENDOR_NS = LPCIO_VENDOR_NS,
};

constexpr uint16_t ISA_MONITOR_BASE = 0x290;
constexpr uint32_t ISA_MONITOR_SIZE = 8;
constexpr BoardKeys PRODUCTS_WITHOUT_ISA_MONITOR = {0xB44A5478, 0x7DA251C0};

// Byte and word accesses through a probe's space and request, each under the space's
// access lock. A read that fails gives all ones.
class CChipRegisters {
public:
    CChipRegisters(CRegisterSpace* space, CIORequest* request) : m_space(space), m_request(request) {}

    int Read(uint8_t registerIndex, uint8_t* value) {
        *value = 0xFF;
        if (!Access(IOREQ_BYTE | IOREQ_READ, registerIndex, 0)) {
            return 0;
        }
        *value = static_cast<uint8_t>(m_request->data);
        return 1;
    }
    uint8_t Read(uint8_t registerIndex) {
        uint8_t value = 0xFF;
        Read(registerIndex, &value);
        return value;
    }
    // Low byte first, as the SMBus read-word transaction delivers it.
    int ReadWord(uint8_t registerIndex, uint16_t* value) {
        *value = 0xFFFF;
        if (!Access(IOREQ_WORD | IOREQ_READ, registerIndex, 0)) {
            return 0;
        }
        *value = static_cast<uint16_t>(m_request->data);
        return 1;
    }
    int Write(uint8_t registerIndex, uint8_t value) {
        return Access(IOREQ_BYTE | IOREQ_WRITE, registerIndex, value);
    }

private:
    int Access(int operation, uint8_t registerIndex, uint32_t data) {
        if (m_space == nullptr || m_request == nullptr) {
            return 0;
        }
        m_request->operation = operation;
        m_request->registerIndex = registerIndex;
        m_request->data = data;
        return m_space->Execute(m_request);
    }

    CRegisterSpace* m_space;
    CIORequest* m_request;
};

// A second request for a second monitor of the same device.
ProbeRequest CopyRequest(const CIORequest& request) {
    if (request.type == IOREQ_TYPE_SMBUS) {
        const auto& smbus = static_cast<const CSMBusRequest&>(request);
        return std::make_unique<CSMBusRequest>(smbus.channel, smbus.address);
    }
    if (request.type == IOREQ_TYPE_PMIO) {
        return std::make_unique<CPMIORequest>();
    }
    return std::make_unique<CLPCRequest>();
}

CMainboard* Mainboard() {
    return ORVIKSDK::GetInstance()->mainboard;
}

bool IsWinbondHighByte(uint8_t value) {
    return value == 0x5C || value == 0x12 || value == 0x06;
}

bool IsWinbondLowByte(uint8_t value) {
    return value == 0xA3 || value == 0xC3 || value == 0x94;
}

}  // namespace

int CHardwareMonitorInterface::ProbeSuperIOChips(CDevice* device) {
    if (device == nullptr || (device->GetType() & DEVICE_TYPE_MASK) != DEVICE_TYPE_LPCIO) {
        return 0;
    }
    auto* chip = static_cast<CLPCIO*>(device);
    if (CRegisterSpace* monitorSpace = chip->spaces[0]) {
        ProbeRequest request = std::make_unique<CLPCRequest>();
        ProbeRequest none;
        switch (chip->vendorId) {
            case LPCIO_VENDOR_SMSC:
                ProbeSMSCChip(chip, monitorSpace, request);
                break;
            case LPCIO_VENDOR_ITE:
                ProbeITEChip(monitorSpace, request, chip->configMode, chip->chipId);
                break;
            case LPCIO_VENDOR_VIA:
                ProbeVIAChip(monitorSpace, request);
                break;
            case LPCIO_VENDOR_FINTEK:
                ProbeFintekChip(chip, monitorSpace, request);
                break;
            case LPCIO_VENDOR_WINBOND:
                ProbeWinbondChip(monitorSpace, request, chip->configMode, chip->chipId);
                break;
            case LPCIO_VENDOR_NS:
                ProbeNSChip(chip, nullptr, none);
                break;
            default:
                break;
        }
    }
    CRegisterSpace* pmioSpace = chip->spaces[1];
    if (pmioSpace != nullptr && pmioSpace->classId == REGSPACE_PMIO &&
        chip->vendorId == LPCIO_VENDOR_WINBOND) {
        ProbeRequest request = std::make_unique<CPMIORequest>();
        ProbeNuvotonPMIO(pmioSpace, request, chip->chipId);
    }
    return 1;
}

void CHardwareMonitorInterface::AddDirectMonitor(CHardwareMonitor* monitor, CRegisterSpace* space) {
    CMainboard* mainboard = Mainboard();
    monitor->registerSpace = space;
    monitor->boardId = mainboard != nullptr ? mainboard->boardKey : -1;
    monitor->SetOwningDevice(mainboard);
    monitors->AddTail(monitor);
}

// Bank register 0x4E, vendor register 0x4F, or the vendor at 0xFE in the second layout.
// Nothing is written before the registers read like a Winbond bank and vendor pair, and a
// bank register changed for a chip that then does not answer is set back: another device
// at the address must not lose its register.
int CHardwareMonitorInterface::ProbeWinbondChip(CRegisterSpace* space, ProbeRequest& request,
                                                CConfigMode* mode, int superIOChipId) {
    static constexpr uint8_t BANK = 0x4E;
    static constexpr uint8_t VENDOR = 0x4F;
    static constexpr uint8_t HIGH_BYTE = 0x80;
    static constexpr uint8_t CHIP = 0x58;
    static constexpr uint8_t VENDOR_2 = 0xFE;
    static constexpr uint8_t CHIP_2 = 0xFF;

    CChipRegisters chip(space, request.get());
    uint8_t bank = 0xFF;
    uint8_t vendorByte = 0xFF;
    if (chip.Read(BANK, &bank) && chip.Read(VENDOR, &vendorByte) &&
        ((bank & HIGH_BYTE) != 0 ? IsWinbondHighByte(vendorByte) : IsWinbondLowByte(vendorByte))) {
        chip.Write(BANK, HIGH_BYTE);
        chip.Read(BANK);
        uint8_t high = 0xFF;
        if (chip.Read(VENDOR, &high) && (IsWinbondHighByte(high) || IsWinbondLowByte(high))) {
            chip.Write(BANK, 0x00);
            const uint32_t vendor = static_cast<uint32_t>(high) << 8 | chip.Read(VENDOR);
            if (vendor == VENDOR_WINBOND || vendor == VENDOR_ASUS_12C3 || vendor == VENDOR_ASUS) {
                const uint32_t code =
                    static_cast<uint32_t>(superIOChipId) + (uint32_t{chip.Read(CHIP)} << 16);
                chip.Read(BANK);
                CreateChipMonitor(Mainboard(), vendor, code, space, std::move(request), nullptr);
                return 1;
            }
        }
        chip.Write(BANK, bank);
    }
    const uint8_t first = chip.Read(VENDOR_2);
    if (first == 0x5C || first == 0xA3) {
        const uint8_t saved = chip.Read(BANK);
        chip.Write(BANK, HIGH_BYTE);
        const uint8_t high = chip.Read(VENDOR_2);
        chip.Write(BANK, 0x00);
        const uint8_t low = chip.Read(VENDOR_2);
        chip.Write(BANK, saved);
        if ((high << 8 | low) == VENDOR_WINBOND) {
            const uint32_t code = static_cast<uint32_t>(superIOChipId) + (uint32_t{chip.Read(CHIP_2)} << 16);
            CreateChipMonitor(Mainboard(), VENDOR_WINBOND, code, space, std::move(request), nullptr);
            return 1;
        }
    }
    // Nuvoton chips whose monitor answers neither layout.
    if (superIOChipId == 0xB2 || superIOChipId == 0xC7) {
        CreateChipMonitor(Mainboard(), VENDOR_NUVOTON, 0xC7, space, std::move(request), mode);
        return 1;
    }
    return 0;
}

int CHardwareMonitorInterface::ProbeNuvotonPMIO(CRegisterSpace* space, ProbeRequest& request,
                                                int superIOChipId) {
    if (superIOChipId != 0xC8 && superIOChipId != 0xD1 && superIOChipId != 0xD3 && superIOChipId != 0xD4) {
        return 0;
    }
    CreateChipMonitor(Mainboard(), VENDOR_NUVOTON, 0x1C8, space, std::move(request), nullptr);
    return 1;
}

int CHardwareMonitorInterface::ProbeVIAChip(CRegisterSpace* space, ProbeRequest& request) {
    uint8_t company = 0;
    if (!CChipRegisters(space, request.get()).Read(0x3E, &company) || company != 'M') {
        return 0;
    }
    CreateChipMonitor(Mainboard(), VENDOR_VIA, 0x1211, space, std::move(request), nullptr);
    return 1;
}

// Bank register 0x00; vendor at 0xFD and chip at 0xFE, or vendor 0x50 at 0x7A and chip at 0x7B.
int CHardwareMonitorInterface::ProbeNuvotonSMBusChip(CRegisterSpace* space, ProbeRequest& request) {
    static constexpr uint8_t BANK = 0x00;
    CChipRegisters chip(space, request.get());
    uint8_t vendor = 0;
    if (chip.Read(0xFD, &vendor)) {
        if (vendor == VENDOR_NUVOTON) {
            CreateChipMonitor(Mainboard(), VENDOR_NUVOTON, chip.Read(0xFE), space, std::move(request),
                              nullptr);
            return 1;
        }
        if (vendor == 0x5C || vendor == 0xA3) {
            const uint8_t saved = chip.Read(BANK);
            chip.Write(BANK, 0x80);
            const uint8_t high = chip.Read(0xFD);
            chip.Write(BANK, 0x00);
            const uint8_t low = chip.Read(0xFD);
            const bool winbond = (high << 8 | low) == VENDOR_WINBOND;
            const uint8_t id = winbond ? chip.Read(0xFE) : 0;
            chip.Write(BANK, saved);
            if (winbond) {
                CreateChipMonitor(Mainboard(), VENDOR_WINBOND, uint32_t{id} << 16, space, std::move(request),
                                  nullptr);
                return 1;
            }
        }
    }
    uint8_t second = 0;
    if (!chip.Read(0x7A, &second) || second != VENDOR_NUVOTON) {
        return 0;
    }
    CreateChipMonitor(Mainboard(), VENDOR_NUVOTON, chip.Read(0x7B), space, std::move(request), nullptr);
    return 1;
}

int CHardwareMonitorInterface::ProbeITEChip(CRegisterSpace* space, ProbeRequest& request, CConfigMode* mode,
                                            int superIOChipId) {
    CChipRegisters chip(space, request.get());
    // These chips answer their monitor's identity only with register 6 cleared.
    if (superIOChipId == 0x8655 || superIOChipId == 0x8665 || superIOChipId == 0x8686) {
        chip.Write(0x06, 0x00);
    }
    uint8_t vendor = 0;
    if (!chip.Read(0x58, &vendor) || vendor != VENDOR_ITE) {
        return 0;
    }
    const uint32_t code = static_cast<uint32_t>(superIOChipId) + (uint32_t{chip.Read(0x5B)} << 16);
    CreateChipMonitor(Mainboard(), VENDOR_ITE, code, space, std::move(request), mode);
    return 1;
}

int CHardwareMonitorInterface::ProbeFintekChip(CLPCIO* chip, CRegisterSpace* space, ProbeRequest& request) {
    if (chip == nullptr || chip->vendorId != LPCIO_VENDOR_FINTEK) {
        return 0;
    }
    CreateChipMonitor(Mainboard(), VENDOR_FINTEK, static_cast<uint32_t>(chip->chipId), space,
                      std::move(request), nullptr);
    return 1;
}

// Company register 0x3E with device registers 0x3F and 0x3D, the 0xFE/0xFF pair of the
// temperature sensors, and the identity registers of the voltage-regulator parts.
int CHardwareMonitorInterface::ProbeAnalogDevicesChip(CRegisterSpace* space, ProbeRequest& request) {
    CChipRegisters chip(space, request.get());
    uint32_t vendor = 0;
    uint32_t id = 0;
    const uint8_t company = chip.Read(0x3E);
    if (company == VENDOR_ANALOG_DEVICES) {
        const uint8_t device = chip.Read(0x3F);
        const bool named = (device >= 0x10 && device <= 0x2F) || device == 0x6E || device == 0x6F;
        vendor = VENDOR_ANALOG_DEVICES;
        id = named ? device : chip.Read(0x3D);
    } else if (company == VENDOR_ADI_A1) {
        vendor = VENDOR_ADI_A1;
        id = chip.Read(0x3F);
    } else if (const uint8_t maker = chip.Read(0xFE);
               maker == VENDOR_ANALOG_DEVICES || maker == VENDOR_ADI_A1) {
        vendor = maker;
        id = chip.Read(0xFF);
    } else if (chip.Read(0x99) == VENDOR_ANALOG_DEVICES) {
        uint16_t word = 0xFFFF;
        chip.ReadWord(0x9A, &word);
        vendor = VENDOR_ANALOG_DEVICES;
        id = word;
    } else if (chip.Read(0x16) == VENDOR_ANALOG_DEVICES) {
        vendor = VENDOR_ANALOG_DEVICES;
        id = chip.Read(0x17);
    } else {
        return 0;
    }
    CreateChipMonitor(Mainboard(), vendor, id, space, std::move(request), nullptr);
    return 1;
}

int CHardwareMonitorInterface::ProbeMaximChip(CRegisterSpace* space, ProbeRequest& request) {
    // The local limits' power-on values stand for a MAX1617, which has no identity registers.
    static constexpr uint8_t MAX1617 = 0x16;
    CChipRegisters chip(space, request.get());
    uint8_t maker = 0;
    uint32_t id = 0;
    if (chip.Read(0xFE, &maker) && maker == VENDOR_MAXIM) {
        id = chip.Read(0xFF);
    } else if (chip.Read(0x05) == 0x7F && chip.Read(0x06) == 0xC9) {
        id = MAX1617;
    } else {
        return 0;
    }
    CreateChipMonitor(Mainboard(), VENDOR_MAXIM, id, space, std::move(request), nullptr);
    return 1;
}

int CHardwareMonitorInterface::ProbeAndigilogChip(CRegisterSpace* space, ProbeRequest& request) {
    CChipRegisters chip(space, request.get());
    uint8_t company = 0;
    if (!chip.Read(0x3E, &company) || company != VENDOR_ANDIGILOG) {
        return 0;
    }
    CreateChipMonitor(Mainboard(), VENDOR_ANDIGILOG, chip.Read(0x3F), space, std::move(request), nullptr);
    return 1;
}

int CHardwareMonitorInterface::ProbeCHILChip(CRegisterSpace* space, ProbeRequest& request) {
    uint16_t id = 0;
    if (!CChipRegisters(space, request.get()).ReadWord(0x9A, &id) || (id != 0x0D01 && id != 0x0701)) {
        return 0;
    }
    CreateChipMonitor(Mainboard(), VENDOR_CHIL, id, space, std::move(request), nullptr);
    return 1;
}

// On LPC by the Super I/O chip id; elsewhere by the company register 0x3E and device
// registers 0x3D/0x3F, and by the 0xFE/0xFF pair of the temperature sensors. A device that
// answers both ways gets two monitors, each with a request of its own.
int CHardwareMonitorInterface::ProbeSMSCChip(CLPCIO* superIO, CRegisterSpace* space, ProbeRequest& request) {
    if (superIO != nullptr) {
        uint32_t code = 0;
        switch (superIO->chipId) {
            case 0x59:
                code = 3;
                break;
            case 0x6F:
            case 0x81:
            case 0x85:
            case 0x8C:
                code = 2;
                break;
            case 0x89:
            case 0x90:
                code = 0x8A;
                break;
            case 0xC6:
                AddDirectMonitor(new SMSC_SCH5627_HardwareMonitor(superIO->spaces[0]), superIO->spaces[0]);
                return 1;
            case 0xC7:
                AddDirectMonitor(new SMSC_SCH5636_HardwareMonitor(superIO->spaces[0]), superIO->spaces[0]);
                return 1;
            default:
                return 0;
        }
        CreateChipMonitor(Mainboard(), VENDOR_SMSC, code, space, std::move(request), nullptr);
        return 1;
    }
    CChipRegisters chip(space, request.get());
    bool company = false;
    uint32_t id = 0;
    uint8_t value = 0;
    if (chip.Read(0x3E, &value) && (value == 0x55 || value == 0x5C)) {
        company = true;
        id = chip.Read(0x3D) == 0x8C ? 0x8C : chip.Read(0x3F);
    }
    uint8_t sensor = 0;
    const bool second = chip.Read(0xFE, &sensor) && sensor == 0x5D && chip.Read(0xFF) == 1;
    if (company) {
        ProbeRequest own = second ? CopyRequest(*request) : std::move(request);
        CreateChipMonitor(Mainboard(), VENDOR_SMSC, id, space, std::move(own), nullptr);
    }
    if (second) {
        CreateChipMonitor(Mainboard(), VENDOR_SMSC, 1, space, std::move(request), nullptr);
    }
    return company || second ? 1 : 0;
}

int CHardwareMonitorInterface::ProbeNSChip(CLPCIO* superIO, CRegisterSpace* space, ProbeRequest& request) {
    int made = 0;
    if (superIO != nullptr && superIO->chipId == 0xE9) {
        AddDirectMonitor(
            new NS_PC87366_HardwareMonitor(superIO->spaces[0], superIO->spaces[1], superIO->spaces[2]),
            superIO->spaces[0]);
        made = 1;
    }
    if (space == nullptr || request == nullptr) {
        return made;
    }
    CChipRegisters chip(space, request.get());
    uint8_t value = 0;
    if (chip.Read(0xFE, &value) && value == 0x01 && chip.Read(0xFF) == 0x41) {
        CreateChipMonitor(Mainboard(), VENDOR_NS, 0x41, space, std::move(request), nullptr);
        return 1;
    }
    if (chip.Read(0x3E) == 0x02) {
        CreateChipMonitor(Mainboard(), VENDOR_NS, 0x87, space, std::move(request), nullptr);
        return 1;
    }
    return made;
}

int CHardwareMonitorInterface::ProbeISAChips(CRegisterSpace* space, ProbeRequest& request) {
    return ProbeWinbondChip(space, request, nullptr, 0) || ProbeITEChip(space, request, nullptr, 0) ||
           ProbeSMSCChip(nullptr, space, request);
}

int CHardwareMonitorInterface::ProbeISAMonitor() {
    if (SystemProductHashIsOneOf(PRODUCTS_WITHOUT_ISA_MONITOR)) {
        return 0;
    }
    ORVIKSDK* sdk = ORVIKSDK::GetInstance();
    ProbeRequest request = std::make_unique<CLPCRequest>();
    if (CRegisterSpace* known = sdk->FindRegisterSpace(0, ISA_MONITOR_BASE, REGSPACE_LPC)) {
        // A Super I/O's monitor block already placed here, and read by its monitor.
        if (GetMonitorsBySpace(known, nullptr, SOURCE_KIND_CHIP) > 0) {
            return 0;
        }
        return ProbeISAChips(known, request);
    }
    auto ports = std::make_unique<CPortIOSpace>(ISA_MONITOR_BASE, ISA_MONITOR_SIZE);
    auto space = std::make_unique<CLPCRegisterSpace>(ports.get(), 5, 6);
    if (!ProbeISAChips(space.get(), request)) {
        return 0;
    }
    sdk->ioSpaces->AddTail(ports.release());
    sdk->registerSpaces->AddTail(space.release());
    return 1;
}
