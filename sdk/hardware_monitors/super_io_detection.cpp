#include <algorithm>
#include <iterator>
#include <memory>
#include <optional>

#include "sdk/access/io_space.h"
#include "sdk/access/register_space.h"
#include "sdk/core/orviksdk.h"
#include "sdk/hardware_monitors/board_identity.h"
#include "sdk/hardware_monitors/config_mode.h"
#include "sdk/hardware_monitors/hardware_monitor_interface.h"
#include "sdk/hardware_monitors/lpcio.h"

namespace {

constexpr uint16_t FIRST_PORT = 0x2E;
constexpr uint16_t SECOND_PORT = 0x4E;
constexpr uint8_t EXIT_KEY = 0xAA;

constexpr uint8_t CHIP_ID = 0x20;
constexpr uint8_t CHIP_ID_LOW = 0x21;
constexpr uint8_t ACTIVATE = 0x30;
constexpr uint8_t BASE_HIGH = 0x60;
constexpr uint8_t BASE_LOW = 0x61;

constexpr uint32_t CONFIG_PORT_COUNT = 2;
constexpr uint32_t MONITOR_WINDOW_SIZE = 8;
constexpr uint32_t MONITOR_INDEX = 5;
constexpr uint32_t MONITOR_DATA = 6;

constexpr BoardKeys BOARDS_WITHOUT_SUPER_IO = {0x4EA8A5, 0x60A938};
constexpr BoardKeys PRODUCTS_WITHOUT_SUPER_IO = {0x996F7000, 0xB44A5478, 0x7DA251C0};
// A Fintek chip at 0x4E beside the chip at 0x2E.
constexpr BoardKeys BOARDS_WITH_SECOND_FINTEK = {0x31CDB24, 0x4FC5613E};
// A second ITE chip at 0x4E that firmware leaves open.
constexpr uint32_t BOARD_WITH_SECOND_ITE = 0x3E3CA290;

bool IsNoChip(uint8_t id) {
    return id == 0xFF || id == 0x00;
}

// One pass through a chip's configuration registers. The ISA lock is held from before the
// entry key until after the exit, so that no other user of the ports can come between them;
// the device select is restored before the exit.
class CConfigSession {
public:
    CConfigSession(CConfigMode* mode, bool useKey)
        : m_mode(mode), m_useKey(useKey), m_locked(mode->Lock() != 0) {
        m_open = m_locked && (!useKey || mode->Enter());
    }
    CConfigSession(const CConfigSession&) = delete;
    CConfigSession& operator=(const CConfigSession&) = delete;
    ~CConfigSession() {
        if (m_open) {
            if (m_savedDevice) {
                m_mode->WriteRegister(SUPERIO_DEVICE_SELECT, *m_savedDevice);
            }
            if (m_useKey) {
                m_mode->Exit();
            }
        }
        if (m_locked) {
            m_mode->Unlock();
        }
    }

    bool IsOpen() const { return m_open; }

    // 0xFF when the read fails.
    uint8_t Read(uint8_t registerIndex) {
        uint8_t value = 0xFF;
        m_mode->ReadRegister(registerIndex, &value);
        return value;
    }
    uint16_t ReadWord(uint8_t high, uint8_t low) {
        const uint8_t highByte = Read(high);
        return static_cast<uint16_t>(highByte << 8 | Read(low));
    }
    // The first select saves the device that was selected before.
    void SelectDevice(uint8_t device) {
        if (!m_savedDevice) {
            m_savedDevice = Read(SUPERIO_DEVICE_SELECT);
        }
        m_mode->WriteRegister(SUPERIO_DEVICE_SELECT, device);
    }
    bool IsActive() { return (Read(ACTIVATE) & 1) != 0; }

private:
    CConfigMode* m_mode;
    bool m_useKey;
    bool m_locked;
    bool m_open = false;
    std::optional<uint8_t> m_savedDevice;
};

// The configuration port's space: the one already registered, or a new one that goes to the
// SDK's lists only when kept.
class CConfigPortSpace {
public:
    explicit CConfigPortSpace(uint16_t port) {
        ORVIKSDK* sdk = ORVIKSDK::GetInstance();
        space = static_cast<CLPCRegisterSpace*>(sdk->FindRegisterSpace(0, port, REGSPACE_LPC));
        if (space == nullptr) {
            m_ports = std::make_unique<CPortIOSpace>(port, CONFIG_PORT_COUNT);
            m_made.reset(new CLPCRegisterSpace(m_ports.get(), 0, 1));
            space = m_made.get();
        }
    }

    void Keep() {
        if (m_made) {
            ORVIKSDK* sdk = ORVIKSDK::GetInstance();
            sdk->ioSpaces->AddTail(m_ports.release());
            sdk->registerSpaces->AddTail(m_made.release());
        }
    }

    CLPCRegisterSpace* space;

private:
    std::unique_ptr<CPortIOSpace> m_ports;
    std::unique_ptr<CLPCRegisterSpace> m_made;
};

// A space made for the port stays only when the probe recognised a chip.
template <typename Probe>
int ProbeOnPort(uint16_t port, Probe probe) {
    CConfigPortSpace config(port);
    const int found = probe(config.space) ? 1 : 0;
    if (found) {
        config.Keep();
    }
    return found;
}

// Writes the exit keys of every vendor, so that no chip is left in configuration mode.
void CloseEveryChip(CLPCRegisterSpace* space) {
    Winbond_LPCIO_ConfigMode keyed(space);
    ITE_LPCIO_ConfigMode ite(space);
    if (!keyed.Lock()) {
        return;
    }
    keyed.Exit();
    ite.Exit();
    keyed.Unlock();
}

void WriteExitKey(CLPCRegisterSpace* space) {
    if (space->Lock()) {
        space->WriteBasePort(0, EXIT_KEY);
        space->Unlock();
    }
}

CRegisterSpace* ListSpace(CPortIOSpace* ports, CRegisterSpace* space) {
    ORVIKSDK* sdk = ORVIKSDK::GetInstance();
    sdk->ioSpaces->AddTail(ports);
    sdk->registerSpaces->AddTail(space);
    return space;
}

CRegisterSpace* FindOrMakeMonitorSpace(uint16_t base, uint32_t indexOffset, uint32_t dataOffset) {
    if (CRegisterSpace* known = ORVIKSDK::GetInstance()->FindRegisterSpace(0, base, REGSPACE_LPC)) {
        return known;
    }
    auto* ports = new CPortIOSpace(base, MONITOR_WINDOW_SIZE);
    return ListSpace(ports, new CLPCRegisterSpace(ports, indexOffset, dataOffset));
}

CRegisterSpace* MakePMIOSpace(uint16_t base) {
    auto* ports = new CPortIOSpace(base, IOSPACE_SIZE_UNKNOWN);
    return ListSpace(ports, new PMIO_RegisterSpace(ports));
}

CRegisterSpace* FindOrMakeBankedSpace(uint16_t base, uint8_t bankSelect) {
    if (CRegisterSpace* known = ORVIKSDK::GetInstance()->FindRegisterSpace(0, base, REGSPACE_BANKED_PMIO)) {
        return known;
    }
    auto* ports = new CPortIOSpace(base, IOSPACE_SIZE_UNKNOWN);
    return ListSpace(ports, new Banked_PMIO_RegisterSpace(ports, bankSelect));
}

// The device takes the mode; it is named and listed.
CLPCIO* AddLPCIO(int vendorId, int chipId, int revision, std::unique_ptr<CConfigMode>& mode) {
    auto* chip = new CLPCIO;
    chip->vendorId = vendorId;
    chip->chipId = chipId;
    chip->revision = revision;
    chip->configMode = mode.release();
    chip->SetNames();
    ORVIKSDK::GetInstance()->AddDevice(chip);
    return chip;
}

// The device's base, masked, when it is set and the device is active; 0 otherwise.
uint16_t ActiveBase(CConfigSession& session, uint16_t mask) {
    const uint16_t base = session.ReadWord(BASE_HIGH, BASE_LOW) & mask;
    return base != 0 && session.IsActive() ? base : 0;
}

}  // namespace

int CHardwareMonitorInterface::DetectSuperIO() {
    if (BoardKeyIsOneOf(BOARDS_WITHOUT_SUPER_IO) || SystemProductHashIsOneOf(PRODUCTS_WITHOUT_SUPER_IO)) {
        return 0;
    }
    if (!ProbePort(FIRST_PORT)) {
        return ProbePort(SECOND_PORT);
    }
    if (BoardKeyIsOneOf(BOARDS_WITH_SECOND_FINTEK)) {
        return ProbeOnPort(SECOND_PORT, [&](CLPCRegisterSpace* space) {
            WriteExitKey(space);
            return ProbeFintekSuperIO(space);
        });
    }
    if (BoardKeyIsOneOf({BOARD_WITH_SECOND_ITE})) {
        return ProbeOnPort(SECOND_PORT,
                           [&](CLPCRegisterSpace* space) { return ProbeITESuperIO(space, SECOND_PORT, 0); });
    }
    return 1;
}

int CHardwareMonitorInterface::ProbePort(uint16_t port) {
    return ProbeOnPort(port, [&](CLPCRegisterSpace* space) {
        CloseEveryChip(space);
        return ProbeNSSuperIO(space) || ProbeSMSCSuperIO(space) || ProbeFintekSuperIO(space) ||
               ProbeWinbondSuperIO(space) || ProbeITESuperIO(space, port, 1);
    });
}

int CHardwareMonitorInterface::ProbeNSSuperIO(CLPCRegisterSpace* space) {
    static constexpr uint8_t PLAIN_CHIPS[] = {0xE0, 0xE1, 0xE4, 0xE5, 0xE8, 0xEC, 0xEE, 0xF0, 0xF1, 0xF2};
    static constexpr uint8_t PC87366 = 0xE9;
    // Fan, voltage and temperature blocks, each in banks chosen by its register 9.
    static constexpr uint8_t PC87366_DEVICES[] = {0x09, 0x0D, 0x0E};
    static constexpr uint8_t BANK_SELECT = 0x09;
    static constexpr uint8_t REVISION = 0x27;

    std::unique_ptr<CConfigMode> mode(new NS_LPCIO_ConfigMode(space));
    CConfigSession session(mode.get(), true);
    if (!session.IsOpen()) {
        return 0;
    }
    const uint8_t id = session.Read(CHIP_ID);
    const bool plain = std::find(std::begin(PLAIN_CHIPS), std::end(PLAIN_CHIPS), id) != std::end(PLAIN_CHIPS);
    if (IsNoChip(id) || (!plain && id != PC87366)) {
        return 0;
    }
    CLPCIO* chip = AddLPCIO(LPCIO_VENDOR_NS, id, session.Read(REVISION), mode);
    if (id == PC87366) {
        for (int i = 0; i < 3; ++i) {
            session.SelectDevice(PC87366_DEVICES[i]);
            if (const uint16_t base = ActiveBase(session, 0xFFFF)) {
                chip->spaces[i] = FindOrMakeBankedSpace(base, BANK_SELECT);
            }
        }
    }
    return 1;
}

int CHardwareMonitorInterface::ProbeSMSCSuperIO(CLPCRegisterSpace* space) {
    static constexpr uint8_t MONITOR_DEVICE = 0x08;
    static constexpr uint8_t RUNTIME_DEVICE = 0x0C;
    static constexpr uint8_t RUNTIME_PORT_HIGH = 0x67;
    static constexpr uint8_t RUNTIME_PORT_LOW = 0x66;

    std::unique_ptr<CConfigMode> mode(new SMSC_LPCIO_ConfigMode(space));
    CConfigMode* configMode = mode.get();
    CConfigSession session(configMode, true);
    if (!session.IsOpen()) {
        return 0;
    }
    const uint8_t id = session.Read(CHIP_ID);
    if (IsNoChip(id)) {
        return 0;
    }
    session.SelectDevice(MONITOR_DEVICE);
    if (const uint16_t base = ActiveBase(session, 0xFFF0)) {
        // These chips put their monitor's index and data ports at the base itself.
        const bool atBase = id == 0x6F || id == 0x81 || id == 0x85 || id == 0x8C;
        CRegisterSpace* monitor =
            FindOrMakeMonitorSpace(base, atBase ? 0 : MONITOR_INDEX, atBase ? 1 : MONITOR_DATA);
        AddLPCIO(LPCIO_VENDOR_SMSC, id, -1, mode)->spaces[0] = monitor;
        return 1;
    }
    session.SelectDevice(RUNTIME_DEVICE);
    const uint16_t runtime = session.ReadWord(RUNTIME_PORT_HIGH, RUNTIME_PORT_LOW);
    if (runtime == 0 || !session.IsActive()) {
        return 0;
    }
    configMode->ldn = RUNTIME_DEVICE;
    AddLPCIO(LPCIO_VENDOR_SMSC, id, -1, mode)->spaces[0] = MakePMIOSpace(runtime);
    return 1;
}

int CHardwareMonitorInterface::ProbeFintekSuperIO(CLPCRegisterSpace* space) {
    static constexpr uint8_t VENDOR_HIGH = 0x23;
    static constexpr uint8_t VENDOR_LOW = 0x24;
    static constexpr uint8_t F71858_DEVICE = 0x02;

    std::unique_ptr<CConfigMode> mode(new Fintek_LPCIO_ConfigMode(space));
    CConfigMode* configMode = mode.get();
    CConfigSession session(configMode, true);
    if (!session.IsOpen() || session.ReadWord(VENDOR_HIGH, VENDOR_LOW) != LPCIO_VENDOR_FINTEK) {
        return 0;
    }
    const uint16_t id = session.ReadWord(CHIP_ID, CHIP_ID_LOW);
    if (id == 0x0507 || id == 0x0903) {
        configMode->ldn = F71858_DEVICE;
    }
    session.SelectDevice(configMode->ldn);
    const uint16_t base = session.ReadWord(BASE_HIGH, BASE_LOW);
    if (base != 0xFFFF && (base & ~7) != 0 && session.IsActive()) {
        AddLPCIO(LPCIO_VENDOR_FINTEK, id, -1, mode)->spaces[0] =
            FindOrMakeMonitorSpace(base & ~7, MONITOR_INDEX, MONITOR_DATA);
    }
    return 1;
}

int CHardwareMonitorInterface::ProbeWinbondSuperIO(CLPCRegisterSpace* space) {
    static constexpr uint8_t VT1211 = 0x3C;
    static constexpr uint8_t FIRST_CHIP = 0x50;
    static constexpr uint8_t REVISION = 0x21;
    static constexpr uint8_t PMIO_HIGH = 0x64;
    static constexpr uint8_t PMIO_LOW = 0x65;

    std::unique_ptr<CConfigMode> mode(new Winbond_LPCIO_ConfigMode(space));
    CConfigMode* configMode = mode.get();
    CConfigSession session(configMode, true);
    if (!session.IsOpen()) {
        return 0;
    }
    const uint8_t id = session.Read(CHIP_ID);
    if (IsNoChip(id) || (id < FIRST_CHIP && id != VT1211)) {
        return 0;
    }
    const int vendor = id == VT1211 ? LPCIO_VENDOR_VIA : LPCIO_VENDOR_WINBOND;
    const uint8_t revision = session.Read(REVISION);
    session.SelectDevice(configMode->ldn);
    CLPCIO* chip = nullptr;
    if (const uint16_t base = ActiveBase(session, static_cast<uint16_t>(~7))) {
        chip = AddLPCIO(vendor, id, revision, mode);
        chip->spaces[0] = FindOrMakeMonitorSpace(base, MONITOR_INDEX, MONITOR_DATA);
    }
    const uint16_t pmio = session.ReadWord(PMIO_HIGH, PMIO_LOW);
    if (pmio != 0 && pmio != 0xFFFF) {
        if (chip == nullptr) {
            chip = AddLPCIO(vendor, id, revision, mode);
        }
        chip->spaces[1] = MakePMIOSpace(pmio);
    }
    return chip != nullptr ? 1 : 0;
}

int CHardwareMonitorInterface::ProbeITESuperIO(CLPCRegisterSpace* space, int port, int useEntryKey) {
    static constexpr uint8_t REVISION = 0x22;

    std::unique_ptr<CConfigMode> mode;
    if (port == FIRST_PORT) {
        mode.reset(new ITE_LPCIO_ConfigMode(space, useEntryKey));
    } else if (port == SECOND_PORT) {
        mode.reset(new ITE_LPCIO_ConfigMode_2(space, useEntryKey));
    } else {
        return 0;
    }
    CConfigMode* configMode = mode.get();
    CConfigSession session(configMode, useEntryKey != 0);
    if (!session.IsOpen()) {
        return 0;
    }
    const uint8_t high = session.Read(CHIP_ID);
    const uint8_t low = session.Read(CHIP_ID_LOW);
    const int id = high << 8 | low;
    if (high == 0xFF || low == 0xFF || id == 0) {
        return 0;
    }
    const int revision = session.Read(REVISION) & 0x0F;
    session.SelectDevice(configMode->ldn);
    const uint16_t base = ActiveBase(session, static_cast<uint16_t>(~7));
    if (base == 0) {
        return 0;
    }
    AddLPCIO(LPCIO_VENDOR_ITE, id, revision, mode)->spaces[0] =
        FindOrMakeMonitorSpace(base, MONITOR_INDEX, MONITOR_DATA);
    return 1;
}
