#include "sdk/hardware_monitors/config_mode.h"

#include "sdk/access/register_space.h"
#include "sdk/core/report_generator.h"
#include "sdk/hardware_monitors/register_dump.h"

namespace {

constexpr uint8_t WINBOND_KEY[] = {0x87, 0x87};
constexpr uint8_t SMSC_KEY[] = {0x55};
constexpr uint8_t EXIT_KEY = 0xAA;
constexpr uint8_t ITE_EXIT_BIT = 0x02;
constexpr int DUMP_ROWS = 8;

}  // namespace

int CConfigMode::ReadRegister(uint8_t, uint8_t* value) {
    *value = 0xFF;
    return 0;
}

int CConfigMode::WriteRegister(uint8_t, uint8_t) {
    return 0;
}

int CConfigMode::GetPort() {
    return space != nullptr ? static_cast<int>(space->GetBaseLow()) : -1;
}

int CConfigMode::Lock() {
    return space != nullptr ? space->Lock() : 0;
}

void CConfigMode::Unlock() {
    if (space != nullptr) {
        space->Unlock();
    }
}

int CConfigMode::WriteKey(const uint8_t* key, int length) {
    if (space == nullptr) {
        return 0;
    }
    for (int i = 0; i < length; ++i) {
        if (!space->WriteBasePort(0, key[i])) {
            return 0;
        }
    }
    return 1;
}

int CConfigMode::Dump(CReportGenerator* report) {
    report->WriteLine("Config Mode I/O address", "\t\t", "0x%X", GetPort());
    report->WriteLine("Config Mode LDN", "\t\t\t", "0x%X", ldn);
    // Locked once for the whole dump: a lock that cannot be had costs one wait, not one per
    // register.
    if (!Lock()) {
        return 0;
    }
    const int keyed = HasEntryKey();
    if (keyed && !Enter()) {
        Unlock();
        return 0;
    }
    report->WriteLine("Config Mode registers", "\t", "%s", "");
    uint8_t savedDevice = 0xFF;
    ReadRegister(SUPERIO_DEVICE_SELECT, &savedDevice);
    WriteRegister(SUPERIO_DEVICE_SELECT, ldn);
    WriteRegisterDump(report, DUMP_ROWS, [&](uint8_t registerIndex, uint8_t* value) {
        return ReadRegister(registerIndex, value);
    });
    if (savedDevice != 0xFF) {
        WriteRegister(SUPERIO_DEVICE_SELECT, savedDevice);
    }
    if (keyed) {
        Exit();
    }
    Unlock();
    return 1;
}

int CIndexedConfigMode::ReadRegister(uint8_t registerIndex, uint8_t* value) {
    *value = 0xFF;
    return space != nullptr ? space->ReadByte(registerIndex, value) : 0;
}

int CIndexedConfigMode::WriteRegister(uint8_t registerIndex, uint8_t value) {
    return space != nullptr ? space->WriteByte(registerIndex, value) : 0;
}

int Winbond_LPCIO_ConfigMode::Enter() {
    return WriteKey(WINBOND_KEY, 2);
}

void Winbond_LPCIO_ConfigMode::Exit() {
    WriteKey(&EXIT_KEY, 1);
}

int Fintek_LPCIO_ConfigMode::Enter() {
    return WriteKey(WINBOND_KEY, 2);
}

void Fintek_LPCIO_ConfigMode::Exit() {
    WriteKey(&EXIT_KEY, 1);
}

int ITE_LPCIO_ConfigMode::Enter() {
    const uint8_t key[] = {0x87, 0x01, 0x55, LastKeyByte()};
    return WriteKey(key, 4);
}

void ITE_LPCIO_ConfigMode::Exit() {
    // Bit 0 of this register resets every logical device: a value that could not be read
    // is not written back.
    uint8_t control = 0;
    if (ReadRegister(SUPERIO_CONFIG_CONTROL, &control)) {
        WriteRegister(SUPERIO_CONFIG_CONTROL, control | ITE_EXIT_BIT);
    }
}

int SMSC_LPCIO_ConfigMode::Enter() {
    return WriteKey(SMSC_KEY, 1);
}

void SMSC_LPCIO_ConfigMode::Exit() {
    WriteKey(&EXIT_KEY, 1);
}
