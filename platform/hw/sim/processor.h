#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>

#include "platform/hw/hardware.h"

namespace platform::hw::sim {

using CpuidRegisters = std::array<uint32_t, 4>;
using Ia64CpuidRegisters = std::array<uint64_t, IA64_CPUID_REGISTERS>;
using PalValues = std::array<uint64_t, PAL_VALUES>;

// One logical processor: its CPUID leaves, its model-specific registers and its time-stamp
// counter. A register it lacks faults, as the real one raises #GP.
class Processor {
public:
    // For every subleaf of the leaf, unless one is set on its own.
    Processor& SetCpuid(uint32_t leaf, const CpuidRegisters& registers);
    Processor& SetCpuid(uint32_t leaf, uint32_t subleaf, const CpuidRegisters& registers);
    // A plain register that keeps what software writes.
    Processor& SetMsr(uint32_t index, uint64_t value);
    // A register with behaviour; a missing write function makes writes fault.
    Processor& SetMsrModel(uint32_t index, std::function<uint64_t()> read,
                           std::function<void(uint64_t)> write);
    // A counter that runs from the machine clock at the rate (APERF, MPERF, energy counters).
    Processor& SetMsrRate(uint32_t index, uint64_t hz);
    // The counter behind RDTSC and MSR 0x10 runs from the machine clock at this rate.
    Processor& SetTscFrequency(uint64_t hz);
    // -1: the firmware names no node for it.
    Processor& SetNode(int node);
    Processor& SetOnline(bool online);
    // Off: CPUID faults, as on a processor that lacks it.
    Processor& SetCpuidPresent(bool present);
    Processor& SetTimes(const stProcessorTimes& times);
    // The revision the operating system reports for it; without one it reports none.
    Processor& SetReportedMicrocode(uint32_t revision);
    // Makes it an Itanium: its CPUID registers, and its firmware, which answers the listed
    // calls and every other with the status of an unimplemented procedure (-1).
    Processor& SetIa64Cpuid(const Ia64CpuidRegisters& registers);
    Processor& SetPalProcedure(const PalValues& arguments, const PalValues& results);

    int Node() const { return m_node; }
    bool Online() const { return m_online; }
    bool CpuidPresent() const { return m_cpuidPresent; }
    const stProcessorTimes& Times() const { return m_times; }
    bool ReportedMicrocode(uint32_t* revision) const;
    bool Ia64Cpuid(Ia64CpuidRegisters* registers) const;
    bool CallPal(PalValues* values) const;

    // Leaves that are not set read as zeros.
    CpuidRegisters Cpuid(uint32_t leaf, uint32_t subleaf) const;
    bool ReadMsr(uint32_t index, uint64_t now, uint64_t* value);
    bool WriteMsr(uint32_t index, uint64_t now, uint64_t value);
    uint64_t TimeStampCounter(uint64_t now) const;

private:
    static constexpr uint32_t ANY_SUBLEAF = 0xFFFFFFFF;

    struct stMsr {
        uint64_t value = 0;
        std::function<uint64_t()> read;
        std::function<void(uint64_t)> write;
        bool modelled = false;
        uint64_t hz = 0;
    };

    std::map<std::pair<uint32_t, uint32_t>, CpuidRegisters> m_cpuid;
    std::map<uint32_t, stMsr> m_msrs;
    uint64_t m_tscHz = 0;
    uint64_t m_tscOffset = 0;
    int m_node = 0;
    bool m_online = true;
    bool m_cpuidPresent = true;
    stProcessorTimes m_times;
    bool m_microcodeReported = false;
    uint32_t m_microcode = 0;
    bool m_ia64 = false;
    Ia64CpuidRegisters m_ia64Cpuid{};
    std::map<PalValues, PalValues> m_palProcedures;
};

}  // namespace platform::hw::sim
