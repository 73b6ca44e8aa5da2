#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/hw/sim/port_bus.h"
#include "platform/hw/sim/smbus_slaves.h"

namespace platform::hw::sim {

enum SMBusHostKind {
    // Intel ICH/PCH: in-use flag set by a status read, byte-done handshake for blocks unless
    // the auxiliary control selects the 32-byte buffer, 32 ports.
    SMBUS_HOST_ICH,
    // PIIX4 and the south bridges that copy it: no in-use flag, blocks always through the
    // 32-byte buffer, no auxiliary registers, 16 ports.
    SMBUS_HOST_PIIX4,
};

enum SMBusHostFault {
    // The addressed device does not acknowledge: device error.
    SMBUS_FAULT_NAK,
    // The transaction loses arbitration: bus collision.
    SMBUS_FAULT_COLLISION,
    // The transaction never ends: host busy stays set until software kills it.
    SMBUS_FAULT_BUSY,
    // Another owner holds the controller: the in-use flag reads set whatever is written.
    SMBUS_FAULT_IN_USE,
};

// An SMBus host controller at a port base, with the segment of devices behind it. Status bits
// clear when written with one; a started transaction runs at the next status read, so the
// first poll after the start still sees the host busy, as on an emulated PC.
class SMBusHostController final : public PortDevice {
public:
    static constexpr uint8_t STATUS = 0x00;
    static constexpr uint8_t CONTROL = 0x02;
    static constexpr uint8_t COMMAND = 0x03;
    static constexpr uint8_t SLAVE_ADDRESS = 0x04;
    static constexpr uint8_t DATA0 = 0x05;
    static constexpr uint8_t DATA1 = 0x06;
    static constexpr uint8_t BLOCK_DATA = 0x07;
    static constexpr uint8_t AUX_CONTROL = 0x0D;

    static constexpr uint8_t STATUS_BUSY = 0x01;
    static constexpr uint8_t STATUS_INTERRUPT = 0x02;
    static constexpr uint8_t STATUS_DEVICE_ERROR = 0x04;
    static constexpr uint8_t STATUS_COLLISION = 0x08;
    static constexpr uint8_t STATUS_FAILED = 0x10;
    static constexpr uint8_t STATUS_IN_USE = 0x40;
    static constexpr uint8_t STATUS_BYTE_DONE = 0x80;

    // The controller answers at the base; the bus owns it.
    static SMBusHostController& Attach(PortBus& bus, uint16_t base, SMBusHostKind kind);

    SMBusHostController(uint16_t base, SMBusHostKind kind) : m_base(base), m_kind(kind) {}

    // The faults hit the next transactions (in use: the next status reads), one each.
    void InjectFault(SMBusHostFault fault, int count = 1);
    // The segment a transaction reaches, asked as it runs; the controller's own by default.
    void RouteThrough(std::function<SMBusSegment*()> chooser) { m_chooser = std::move(chooser); }

    uint8_t Status() const { return m_status; }
    int Transactions() const { return m_transactions; }
    int Kills() const { return m_kills; }

    uint32_t Read(uint16_t port, unsigned width) override;
    void Write(uint16_t port, unsigned width, uint32_t value) override;

    SMBusSegment segment;

private:
    bool UsesBuffer() const;
    uint8_t ReadStatus();
    void WriteStatus(uint8_t value);
    void WriteControl(uint8_t value);
    void Start();
    // Runs the started transaction against the segment.
    void Run();
    void RunBlock(SMBusSlave* slave, bool read);
    // A byte-by-byte block moves on once software clears byte done; every byte sent or
    // received sets it, the last one too.
    void NextBlockByte();
    void Finish(uint8_t statusBits);

    uint16_t m_base;
    SMBusHostKind m_kind;
    std::function<SMBusSegment*()> m_chooser;
    uint8_t m_status = 0;
    uint8_t m_control = 0;
    uint8_t m_command = 0;
    uint8_t m_slaveAddress = 0;
    uint8_t m_data0 = 0;
    uint8_t m_data1 = 0;
    uint8_t m_blockData = 0;
    uint8_t m_auxControl = 0;
    bool m_pending = false;
    bool m_stuck = false;
    bool m_blockByBytes = false;
    bool m_blockRead = false;
    // The 32-byte block buffer and its index, which a control read puts back to 0.
    std::array<uint8_t, 32> m_buffer{};
    size_t m_bufferIndex = 0;
    // A byte-by-byte block: the bytes moved so far (read: all of them), its length and device.
    std::vector<uint8_t> m_block;
    size_t m_blockLength = 0;
    SMBusSlave* m_blockSlave = nullptr;
    int m_faults[4] = {};
    int m_transactions = 0;
    int m_kills = 0;
};

}  // namespace platform::hw::sim
