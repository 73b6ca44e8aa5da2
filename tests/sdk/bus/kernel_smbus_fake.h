#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "platform/hw/sim/smbus_slaves.h"
#include "platform/i2c/kernel_smbus.h"

// The kernel's hold on one controller base, for tests: its adapter runs the transactions
// against a simulated segment, and the addresses its drivers bound offer their bytes.
class FakeKernelSMBus final : public platform::i2c::KernelSMBus {
public:
    FakeKernelSMBus(uint16_t base, platform::i2c::KernelSMBusState state) : m_base(base), m_state(state) {}

    std::unique_ptr<platform::i2c::SMBusAdapter> Open(uint16_t base,
                                                      platform::i2c::KernelSMBusState* state) override {
        *state = base == m_base ? m_state : platform::i2c::KERNEL_SMBUS_FREE;
        return *state == platform::i2c::KERNEL_SMBUS_ADAPTER ? std::make_unique<Adapter>(*this) : nullptr;
    }

    platform::hw::sim::SMBusSegment segment;
    std::map<uint8_t, std::vector<uint8_t>> bound;
    int transactions = 0;

private:
    class Adapter final : public platform::i2c::SMBusAdapter {
    public:
        explicit Adapter(FakeKernelSMBus& kernel) : m_kernel(kernel) {}

        bool ReadByteData(uint8_t address, uint8_t command, uint8_t* value) override {
            platform::hw::sim::SMBusSlave* slave = Slave(address);
            std::optional<uint8_t> read = slave != nullptr ? slave->ReadByteData(command) : std::nullopt;
            return read && (*value = *read, true);
        }
        bool ReadWordData(uint8_t address, uint8_t command, uint16_t* value) override {
            platform::hw::sim::SMBusSlave* slave = Slave(address);
            std::optional<uint16_t> read = slave != nullptr ? slave->ReadWordData(command) : std::nullopt;
            return read && (*value = *read, true);
        }
        int ReadBlockData(uint8_t address, uint8_t command, uint8_t* buffer) override {
            platform::hw::sim::SMBusSlave* slave = Slave(address);
            std::optional<std::vector<uint8_t>> block =
                slave != nullptr ? slave->ReadBlock(command) : std::nullopt;
            if (!block) {
                return -1;
            }
            const size_t count = std::min<size_t>(block->size(), 32);
            std::memcpy(buffer, block->data(), count);
            return static_cast<int>(count);
        }
        bool WriteByteData(uint8_t address, uint8_t command, uint8_t value) override {
            platform::hw::sim::SMBusSlave* slave = Slave(address);
            return slave != nullptr && slave->WriteByteData(command, value);
        }
        bool WriteWordData(uint8_t address, uint8_t command, uint16_t value) override {
            platform::hw::sim::SMBusSlave* slave = Slave(address);
            return slave != nullptr && slave->WriteWordData(command, value);
        }
        bool WriteBlockData(uint8_t address, uint8_t command, const uint8_t* buffer, int count) override {
            platform::hw::sim::SMBusSlave* slave = Slave(address);
            return slave != nullptr &&
                   slave->WriteBlock(command, std::vector<uint8_t>(buffer, buffer + count));
        }
        bool Bound(uint8_t address) override { return m_kernel.bound.count(address) != 0; }
        bool ReadBound(uint8_t address, uint32_t offset, uint8_t* buffer, size_t size) override {
            auto found = m_kernel.bound.find(address);
            if (found == m_kernel.bound.end() || offset + size > found->second.size()) {
                return false;
            }
            std::memcpy(buffer, found->second.data() + offset, size);
            return true;
        }

    private:
        // A bound address is never addressed on the bus.
        platform::hw::sim::SMBusSlave* Slave(uint8_t address) {
            ++m_kernel.transactions;
            return Bound(address) ? nullptr : m_kernel.segment.At(address);
        }

        FakeKernelSMBus& m_kernel;
    };

    uint16_t m_base;
    platform::i2c::KernelSMBusState m_state;
};
