#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <tuple>
#include <vector>

#include "platform/hw/sim/port_bus.h"

namespace platform::hw::sim {

// One byte access a chip model saw, with whether the test's lock witness said the shared
// access lock was held at that moment.
struct stChipAccess {
    uint16_t port;
    bool write;
    uint8_t value;
    bool locked;

    friend bool operator==(const stChipAccess&, const stChipAccess&) = default;
};

class ChipAccessLog {
public:
    // Asked at every access; without one every access counts as unlocked.
    void SetLockWitness(std::function<bool()> witness) { m_witness = std::move(witness); }
    void Record(uint16_t port, bool write, uint8_t value);
    void Clear() { entries.clear(); }

    std::vector<stChipAccess> entries;

private:
    std::function<bool()> m_witness;
};

// A two-byte counter that the chip latches: reading its first register answers that byte of
// the count and holds the other byte for the second register, so that a reader in the
// chip's order never mixes two counts. The count then moves on by its step.
struct stLatchedCounter {
    uint8_t bank;
    uint8_t first;
    uint8_t second;
    bool firstIsHigh;
    uint16_t count;
    int step = 0;
};

// A hardware-monitor block: sixteen banks of 256 byte registers. The bank-select register,
// present in every bank, chooses the bank with its bank field and keeps its other bits as
// written; by default it is register 0x4E with the bank in its low nibble, and a block
// without banks has none. A vendor-id register answers the high byte of the vendor word while
// bit 7 of the select is set and the low byte while it is clear.
class BankedRegisterFile {
public:
    static constexpr uint8_t BANK_SELECT = 0x4E;
    static constexpr uint8_t HIGH_BYTE_SELECT = 0x80;

    uint8_t Read(uint8_t registerIndex);
    void Write(uint8_t registerIndex, uint8_t value);
    void SetVendorWord(uint8_t registerIndex, uint16_t vendor);
    // The bank is (select & mask) >> shift.
    void SetBankField(uint8_t registerIndex, uint8_t mask, uint8_t shift);
    void RemoveBankSelect() { m_bankRegister.reset(); }
    uint8_t Bank() const;
    // Both registers of the pair then belong to the counter.
    void AddLatchedCounter(const stLatchedCounter& counter);
    uint16_t Count(size_t counter) const { return m_counters.at(counter).counter.count; }
    // What the counter counts from its next read on: a fan that stops counts all ones.
    void SetCount(size_t counter, uint16_t count) { m_counters.at(counter).counter.count = count; }
    // A register whose reading the chip derives from its other registers.
    void SetReadModel(uint8_t bank, uint8_t registerIndex, std::function<uint8_t()> read);
    // Copies rows of sixteen registers from register 0 of the bank, as a dump lists them.
    void Load(uint8_t bank, const std::vector<std::array<uint8_t, 16>>& rows);

    uint8_t select = HIGH_BYTE_SELECT;
    std::array<std::array<uint8_t, 256>, 16> banks{};

private:
    struct stCounterState {
        stLatchedCounter counter;
        uint8_t latched;
    };

    std::optional<uint8_t> m_vendorRegister;
    uint16_t m_vendor = 0;
    std::optional<uint8_t> m_bankRegister = BANK_SELECT;
    uint8_t m_bankMask = 0x0F;
    uint8_t m_bankShift = 0;
    std::vector<stCounterState> m_counters;
    std::vector<std::tuple<uint8_t, uint8_t, std::function<uint8_t()>>> m_models;
};

// The file behind an index port and the data port after it, as at base + 5 and base + 6.
class IndexDataWindow final : public PortDevice {
public:
    IndexDataWindow(BankedRegisterFile& file, uint16_t indexPort, ChipAccessLog* log = nullptr)
        : m_file(file), m_indexPort(indexPort), m_log(log) {}

    uint32_t Read(uint16_t port, unsigned width) override;
    void Write(uint16_t port, unsigned width, uint32_t value) override;

private:
    BankedRegisterFile& m_file;
    uint16_t m_indexPort;
    ChipAccessLog* m_log;
    uint8_t m_index = 0;
};

// The file at one port per register from the first port, as a PMIO block.
class DirectWindow final : public PortDevice {
public:
    DirectWindow(BankedRegisterFile& file, uint16_t firstPort) : m_file(file), m_firstPort(firstPort) {}

    uint32_t Read(uint16_t port, unsigned) override { return m_file.Read(Register(port)); }
    void Write(uint16_t port, unsigned, uint32_t value) override {
        m_file.Write(Register(port), static_cast<uint8_t>(value));
    }

private:
    uint8_t Register(uint16_t port) const { return static_cast<uint8_t>(port - m_firstPort); }

    BankedRegisterFile& m_file;
    uint16_t m_firstPort;
};

}  // namespace platform::hw::sim
