#include "platform/hw/sim/processor.h"

#include "platform/hw/sim/fault.h"

namespace platform::hw::sim {
namespace {

constexpr uint32_t TIME_STAMP_COUNTER_MSR = 0x10;

}  // namespace

Processor& Processor::SetCpuid(uint32_t leaf, const CpuidRegisters& registers) {
    return SetCpuid(leaf, ANY_SUBLEAF, registers);
}

Processor& Processor::SetCpuid(uint32_t leaf, uint32_t subleaf, const CpuidRegisters& registers) {
    m_cpuid[{leaf, subleaf}] = registers;
    return *this;
}

Processor& Processor::SetMsr(uint32_t index, uint64_t value) {
    m_msrs[index] = {value, {}, {}, false, 0};
    return *this;
}

Processor& Processor::SetMsrModel(uint32_t index, std::function<uint64_t()> read,
                                  std::function<void(uint64_t)> write) {
    m_msrs[index] = {0, std::move(read), std::move(write), true, 0};
    return *this;
}

Processor& Processor::SetMsrRate(uint32_t index, uint64_t hz) {
    m_msrs[index] = {0, {}, {}, false, hz};
    return *this;
}

Processor& Processor::SetTscFrequency(uint64_t hz) {
    m_tscHz = hz;
    return *this;
}

Processor& Processor::SetNode(int node) {
    m_node = node;
    return *this;
}

Processor& Processor::SetOnline(bool online) {
    m_online = online;
    return *this;
}

Processor& Processor::SetCpuidPresent(bool present) {
    m_cpuidPresent = present;
    return *this;
}

Processor& Processor::SetTimes(const stProcessorTimes& times) {
    m_times = times;
    return *this;
}

Processor& Processor::SetReportedMicrocode(uint32_t revision) {
    m_microcodeReported = true;
    m_microcode = revision;
    return *this;
}

bool Processor::ReportedMicrocode(uint32_t* revision) const {
    if (m_microcodeReported) {
        *revision = m_microcode;
    }
    return m_microcodeReported;
}

Processor& Processor::SetIa64Cpuid(const Ia64CpuidRegisters& registers) {
    m_ia64 = true;
    m_ia64Cpuid = registers;
    return *this;
}

Processor& Processor::SetPalProcedure(const PalValues& arguments, const PalValues& results) {
    m_palProcedures[arguments] = results;
    return *this;
}

bool Processor::Ia64Cpuid(Ia64CpuidRegisters* registers) const {
    if (m_ia64) {
        *registers = m_ia64Cpuid;
    }
    return m_ia64;
}

bool Processor::CallPal(PalValues* values) const {
    if (!m_ia64) {
        return false;
    }
    constexpr uint64_t UNIMPLEMENTED = ~uint64_t{0};
    const auto listed = m_palProcedures.find(*values);
    *values = listed != m_palProcedures.end() ? listed->second : PalValues{UNIMPLEMENTED, 0, 0, 0};
    return true;
}

CpuidRegisters Processor::Cpuid(uint32_t leaf, uint32_t subleaf) const {
    auto registers = m_cpuid.find({leaf, subleaf});
    if (registers == m_cpuid.end()) {
        registers = m_cpuid.find({leaf, ANY_SUBLEAF});
    }
    return registers == m_cpuid.end() ? CpuidRegisters{} : registers->second;
}

bool Processor::ReadMsr(uint32_t index, uint64_t now, uint64_t* value) {
    const auto msr = m_msrs.find(index);
    // A model of the time-stamp counter's register stands in for the counter itself.
    if (index == TIME_STAMP_COUNTER_MSR && msr == m_msrs.end()) {
        *value = TimeStampCounter(now);
        return true;
    }
    if (msr == m_msrs.end() || (msr->second.modelled && !msr->second.read)) {
        return false;
    }
    *value = msr->second.modelled ? msr->second.read() : msr->second.value + TicksAt(now, msr->second.hz);
    return true;
}

bool Processor::WriteMsr(uint32_t index, uint64_t now, uint64_t value) {
    if (index == TIME_STAMP_COUNTER_MSR) {
        m_tscOffset = value - TicksAt(now, m_tscHz);
        return true;
    }
    const auto msr = m_msrs.find(index);
    if (msr == m_msrs.end() || (msr->second.modelled && !msr->second.write)) {
        return false;
    }
    if (msr->second.modelled) {
        msr->second.write(value);
    } else {
        msr->second.value = value - TicksAt(now, msr->second.hz);
    }
    return true;
}

uint64_t Processor::TimeStampCounter(uint64_t now) const {
    return TicksAt(now, m_tscHz) + m_tscOffset;
}

}  // namespace platform::hw::sim
