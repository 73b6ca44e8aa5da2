#pragma once

#include <cstdint>

class CLPCRegisterSpace;
class CReportGenerator;

// Register 7 of every Super I/O chooses the logical device whose registers 0x30-0xFF show.
constexpr uint8_t SUPERIO_DEVICE_SELECT = 0x07;
constexpr uint8_t SUPERIO_CONFIG_CONTROL = 0x02;

// A vendor's way into a Super I/O chip's configuration registers behind its configuration
// ports. The base class reaches nothing.
class CConfigMode {
public:
    CConfigMode(CLPCRegisterSpace* space, uint8_t ldn) : space(space), ldn(ldn) {}
    CConfigMode(const CConfigMode&) = delete;
    CConfigMode& operator=(const CConfigMode&) = delete;
    virtual ~CConfigMode() = default;

    // Value preset to 0xFF.
    virtual int ReadRegister(uint8_t registerIndex, uint8_t* value);
    virtual int WriteRegister(uint8_t registerIndex, uint8_t value);
    // Writes the entry key to the configuration port; 0 at the first key byte that fails.
    virtual int Enter() { return 1; }
    virtual void Exit() {}
    // The configuration registers of the hardware-monitor device.
    virtual int Dump(CReportGenerator* report);
    // A mode without a key finds the chip already open and must not close it.
    virtual int HasEntryKey() { return 0; }

    // The configuration port, -1 without space.
    int GetPort();
    // The ISA access lock, held by callers from Enter to Exit so that no other user of the
    // configuration ports can come between the key, the device select and the reads.
    int Lock();
    void Unlock();

    CLPCRegisterSpace* space;
    uint8_t ldn;

protected:
    int WriteKey(const uint8_t* key, int length);
};

// The registers through the configuration port pair, each access under the ISA lock.
class CIndexedConfigMode : public CConfigMode {
public:
    using CConfigMode::CConfigMode;

    int ReadRegister(uint8_t registerIndex, uint8_t* value) override;
    int WriteRegister(uint8_t registerIndex, uint8_t value) override;
};

class Winbond_LPCIO_ConfigMode : public CIndexedConfigMode {
public:
    explicit Winbond_LPCIO_ConfigMode(CLPCRegisterSpace* space) : CIndexedConfigMode(space, 0x0B) {}

    int Enter() override;
    void Exit() override;
    int HasEntryKey() override { return 1; }
};

class Fintek_LPCIO_ConfigMode : public CIndexedConfigMode {
public:
    explicit Fintek_LPCIO_ConfigMode(CLPCRegisterSpace* space) : CIndexedConfigMode(space, 0x04) {}

    int Enter() override;
    void Exit() override;
    int HasEntryKey() override { return 1; }
};

// The chip at 0x2E. The exit is a bit in configuration register 2, not a key. A chip that
// firmware left open is used without key: its mode neither enters nor leaves.
class ITE_LPCIO_ConfigMode : public CIndexedConfigMode {
public:
    explicit ITE_LPCIO_ConfigMode(CLPCRegisterSpace* space, int useEntryKey = 1)
        : CIndexedConfigMode(space, 0x04), m_useEntryKey(useEntryKey) {}

    int Enter() override;
    void Exit() override;
    int HasEntryKey() override { return m_useEntryKey; }

protected:
    virtual uint8_t LastKeyByte() { return 0x55; }

private:
    int m_useEntryKey;
};

// The chip at 0x4E: its key ends in 0xAA.
class ITE_LPCIO_ConfigMode_2 : public ITE_LPCIO_ConfigMode {
public:
    using ITE_LPCIO_ConfigMode::ITE_LPCIO_ConfigMode;

protected:
    uint8_t LastKeyByte() override { return 0xAA; }
};

class SMSC_LPCIO_ConfigMode : public CIndexedConfigMode {
public:
    explicit SMSC_LPCIO_ConfigMode(CLPCRegisterSpace* space) : CIndexedConfigMode(space, 0x08) {}

    int Enter() override;
    void Exit() override;
    int HasEntryKey() override { return 1; }
};

// National Semiconductor chips keep their configuration registers open.
class NS_LPCIO_ConfigMode : public CIndexedConfigMode {
public:
    explicit NS_LPCIO_ConfigMode(CLPCRegisterSpace* space) : CIndexedConfigMode(space, 0x09) {}
};
