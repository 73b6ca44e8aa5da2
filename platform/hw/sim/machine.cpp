#include "platform/hw/sim/machine.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/hw/sim/acpi_pm_timer.h"
#include "platform/hw/sim/pci_config_ports.h"

namespace platform::hw::sim {
namespace {

constexpr uint64_t ECAM_BUS_SIZE = 1 << 20;

thread_local unsigned t_currentProcessor = 0;

bool ValidWidth(unsigned width, unsigned widest) {
    return width == 1 || width == 2 || width == 4 || (width == 8 && widest == 8);
}

uint32_t FirstDword(const uint8_t* bytes, uint32_t size) {
    uint32_t first = 0;
    std::memcpy(&first, bytes, std::min<uint32_t>(size, sizeof(first)));
    return first;
}

stPciAddress EcamFunction(uint64_t offset) {
    return {static_cast<uint8_t>(offset >> 20), static_cast<uint8_t>((offset >> 15) & 0x1F),
            static_cast<uint8_t>((offset >> 12) & 7)};
}

}  // namespace

uint64_t ConfigTraceAddress(stPciAddress function, uint32_t offset) {
    return uint64_t{function.bus} << 20 | uint64_t{function.device} << 15 |
           uint64_t{function.function} << 12 | offset;
}

Machine::Machine(unsigned processorCount) : m_processors(processorCount == 0 ? 1 : processorCount) {
    PciConfigPorts& configPorts = m_ports.Add<PciConfigPorts>(PciConfigMechanisms::ADDRESS_PORT,
                                                              PciConfigMechanisms::PORT_COUNT, m_pci);
    m_ports.Map(PciConfigMechanisms::WINDOW_FIRST, PciConfigMechanisms::WINDOW_SIZE, configPorts);
}

PciFunction& Machine::AddPciFunction(uint8_t bus, uint8_t device, uint8_t function) {
    return m_pci.Add({bus, device, function});
}

void Machine::RemovePciFunction(uint8_t bus, uint8_t device, uint8_t function) {
    std::lock_guard guard(m_lock);
    m_pci.Remove({bus, device, function});
}

void Machine::SetEcam(uint64_t base, unsigned busCount) {
    m_ecamBase = base;
    m_ecamSize = uint64_t{busCount} * ECAM_BUS_SIZE;
}

void Machine::SetSmiHandler(SmiHandler handler) {
    m_smiHandler = std::move(handler);
}

void Machine::AddPmTimer(uint16_t port) {
    m_ports.Add<AcpiPmTimer>(port, 4, m_clock);
}

void Machine::SetCurrentProcessor(unsigned index) {
    t_currentProcessor = index;
}

void Machine::FailPinning(unsigned index) {
    std::lock_guard guard(m_lock);
    m_unpinnable.push_back(index);
}

void Machine::SetProcessorTimes(unsigned index, const stProcessorTimes& times) {
    std::lock_guard guard(m_lock);
    m_processors.at(index).SetTimes(times);
}

void Machine::InjectPortFault(uint16_t first, uint16_t last, const stFault& fault) {
    std::lock_guard guard(m_lock);
    m_portFaults.Add(first, last, fault);
}

void Machine::InjectMemoryFault(uint64_t first, uint64_t last, const stFault& fault) {
    std::lock_guard guard(m_lock);
    m_memoryFaults.Add(first, last, fault);
}

void Machine::InjectPciFault(stPciAddress function, const stFault& fault) {
    std::lock_guard guard(m_lock);
    const uint64_t first = ConfigTraceAddress(function, 0);
    m_pciFaults.Add(first, first + PCI_CONFIG_SIZE - 1, fault);
}

void Machine::InjectMsrFault(uint32_t index, const stFault& fault) {
    std::lock_guard guard(m_lock);
    m_msrFaults.Add(index, index, fault);
}

void Machine::RecordAccesses(bool on) {
    std::lock_guard guard(m_lock);
    m_recording = on;
    m_accesses.clear();
}

std::vector<stAccess> Machine::Accesses() {
    std::lock_guard guard(m_lock);
    return m_accesses;
}

void Machine::Record(AccessKind kind, uint64_t address, uint32_t size, uint64_t value) {
    if (!m_recording) {
        return;
    }
    const bool onProcessor = kind == ACCESS_MSR_READ || kind == ACCESS_MSR_WRITE || kind == ACCESS_CPUID;
    m_accesses.push_back({kind, address, size, value, onProcessor ? t_currentProcessor : 0});
}

template <class Body>
bool Machine::Access(FaultMap& faults, uint64_t address, Body body) {
    std::lock_guard guard(m_lock);
    const std::optional<stFault> fault = faults.Take(address);
    return (!fault || CompletesWithAllOnes(*fault, m_clock)) && body(fault.has_value());
}

bool Machine::InEcam(uint64_t address, uint64_t size) const {
    return m_ecamSize != 0 && address >= m_ecamBase && address - m_ecamBase < m_ecamSize &&
           size <= m_ecamSize - (address - m_ecamBase);
}

Processor* Machine::Current() {
    return t_currentProcessor < m_processors.size() ? &m_processors[t_currentProcessor] : nullptr;
}

bool Machine::ReadPort(uint16_t port, unsigned width, uint32_t* value) {
    return ValidWidth(width, 4) && Access(m_portFaults, port, [&](bool allOnes) {
               *value = allOnes ? static_cast<uint32_t>(AllOnes(width)) : m_ports.Read(port, width);
               Record(ACCESS_PORT_READ, port, width, *value);
               return true;
           });
}

bool Machine::WritePort(uint16_t port, unsigned width, uint32_t value) {
    return ValidWidth(width, 4) && Access(m_portFaults, port, [&](bool allOnes) {
               if (!allOnes) {
                   m_ports.Write(port, width, value);
               }
               Record(ACCESS_PORT_WRITE, port, width, value);
               return true;
           });
}

bool Machine::ReadPhysical(uint64_t address, void* buffer, size_t size) {
    auto* bytes = static_cast<uint8_t*>(buffer);
    return Access(m_memoryFaults, address, [&](bool allOnes) {
        if (allOnes) {
            std::memset(bytes, 0xFF, size);
        } else if (InEcam(address, size)) {
            for (size_t done = 0; done < size;) {
                const uint64_t offset = address + done - m_ecamBase;
                const auto chunk = static_cast<uint32_t>(
                    std::min<uint64_t>(size - done, PCI_CONFIG_SIZE - (offset & 0xFFF)));
                m_pci.Read(EcamFunction(offset), offset & 0xFFF, bytes + done, chunk);
                done += chunk;
            }
        } else {
            m_memory.Read(address, bytes, size);
        }
        Record(ACCESS_MEMORY_READ, address, static_cast<uint32_t>(size), 0);
        return true;
    });
}

bool Machine::InEcamFunction(uint64_t address, unsigned width) const {
    return InEcam(address, width) && (address & 0xFFF) + width <= PCI_CONFIG_SIZE;
}

bool Machine::ReadPhysicalRegister(uint64_t address, unsigned width, uint64_t* value) {
    return ValidWidth(width, 8) && Access(m_memoryFaults, address, [&](bool allOnes) {
               if (allOnes) {
                   *value = AllOnes(width);
               } else if (InEcamFunction(address, width)) {
                   const uint64_t offset = address - m_ecamBase;
                   *value = 0;
                   m_pci.Read(EcamFunction(offset), offset & 0xFFF, reinterpret_cast<uint8_t*>(value), width);
               } else {
                   *value = m_memory.ReadRegister(address, width);
               }
               Record(ACCESS_MEMORY_READ, address, width, *value);
               return true;
           });
}

bool Machine::WritePhysicalRegister(uint64_t address, unsigned width, uint64_t value) {
    return ValidWidth(width, 8) && Access(m_memoryFaults, address, [&](bool allOnes) {
               if (!allOnes && InEcamFunction(address, width)) {
                   const uint64_t offset = address - m_ecamBase;
                   m_pci.Write(EcamFunction(offset), offset & 0xFFF, reinterpret_cast<const uint8_t*>(&value),
                               width);
               } else if (!allOnes) {
                   m_memory.WriteRegister(address, width, value);
               }
               Record(ACCESS_MEMORY_WRITE, address, width, value);
               return true;
           });
}

bool Machine::ReadPciConfig(stPciAddress function, uint32_t offset, void* buffer, uint32_t size) {
    if (offset > PCI_CONFIG_SIZE || size > PCI_CONFIG_SIZE - offset) {
        return false;
    }
    auto* bytes = static_cast<uint8_t*>(buffer);
    return Access(m_pciFaults, ConfigTraceAddress(function, 0), [&](bool allOnes) {
        if (allOnes) {
            std::memset(bytes, 0xFF, size);
        } else {
            m_pci.Read(function, offset, bytes, size);
        }
        Record(ACCESS_CONFIG_READ, ConfigTraceAddress(function, offset), size, FirstDword(bytes, size));
        return true;
    });
}

bool Machine::WritePciConfig(stPciAddress function, uint32_t offset, const void* buffer, uint32_t size) {
    if (offset > PCI_CONFIG_SIZE || size > PCI_CONFIG_SIZE - offset) {
        return false;
    }
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    return Access(m_pciFaults, ConfigTraceAddress(function, 0), [&](bool allOnes) {
        if (!allOnes) {
            m_pci.Write(function, offset, bytes, size);
        }
        Record(ACCESS_CONFIG_WRITE, ConfigTraceAddress(function, offset), size, FirstDword(bytes, size));
        return true;
    });
}

bool Machine::ReadMsr(uint32_t index, uint64_t* value) {
    return Access(m_msrFaults, index, [&](bool allOnes) {
        Processor* processor = Current();
        if (processor == nullptr) {
            return false;
        }
        if (allOnes) {
            *value = ~uint64_t{0};
        } else if (!processor->ReadMsr(index, m_clock.NowNanoseconds(), value)) {
            return false;
        }
        Record(ACCESS_MSR_READ, index, 8, *value);
        return true;
    });
}

bool Machine::WriteMsr(uint32_t index, uint64_t value) {
    return Access(m_msrFaults, index, [&](bool allOnes) {
        Processor* processor = Current();
        if (processor == nullptr ||
            (!allOnes && !processor->WriteMsr(index, m_clock.NowNanoseconds(), value))) {
            return false;
        }
        Record(ACCESS_MSR_WRITE, index, 8, value);
        return true;
    });
}

void Machine::Cpuid(uint32_t leaf, uint32_t subleaf, uint32_t registers[4]) {
    std::lock_guard guard(m_lock);
    Processor* processor = Current();
    const CpuidRegisters answer = processor != nullptr ? processor->Cpuid(leaf, subleaf) : CpuidRegisters{};
    std::memcpy(registers, answer.data(), sizeof(answer));
    Record(ACCESS_CPUID, leaf, sizeof(answer), subleaf);
}

bool Machine::ReadIa64Cpuid(uint64_t* registers) {
    std::lock_guard guard(m_lock);
    Processor* processor = Current();
    Ia64CpuidRegisters answer;
    if (processor == nullptr || !processor->Ia64Cpuid(&answer)) {
        return false;
    }
    std::copy(answer.begin(), answer.end(), registers);
    return true;
}

bool Machine::CallPal(uint64_t* values) {
    std::lock_guard guard(m_lock);
    Processor* processor = Current();
    PalValues call;
    std::copy(values, values + PAL_VALUES, call.begin());
    if (processor == nullptr || !processor->CallPal(&call)) {
        return false;
    }
    std::copy(call.begin(), call.end(), values);
    return true;
}

uint64_t Machine::ReadTimeStampCounter() {
    std::lock_guard guard(m_lock);
    Processor* processor = Current();
    return processor != nullptr ? processor->TimeStampCounter(m_clock.NowNanoseconds()) : 0;
}

bool Machine::ReadMicrocodeRevision(uint32_t* revision) {
    std::lock_guard guard(m_lock);
    Processor* processor = Current();
    return processor != nullptr && processor->ReportedMicrocode(revision);
}

void Machine::SetRefusedRoutes(std::vector<stRouteRefusal> refusals) {
    std::lock_guard guard(m_lock);
    m_refusedRoutes = std::move(refusals);
}

std::vector<stRouteRefusal> Machine::RefusedRoutes() {
    std::lock_guard guard(m_lock);
    return m_refusedRoutes;
}

unsigned Machine::CurrentProcessor() {
    return t_currentProcessor;
}

bool Machine::CpuidPresent() {
    std::lock_guard guard(m_lock);
    Processor* processor = Current();
    return processor != nullptr && processor->CpuidPresent();
}

std::vector<stLogicalProcessor> Machine::LogicalProcessors() {
    std::lock_guard guard(m_lock);
    std::vector<stLogicalProcessor> online;
    for (unsigned index = 0; index < m_processors.size(); ++index) {
        if (m_processors[index].Online()) {
            online.push_back({index, m_processors[index].Node()});
        }
    }
    return online;
}

bool Machine::Pinnable(unsigned index) const {
    return index < m_processors.size() && m_processors[index].Online() &&
           std::find(m_unpinnable.begin(), m_unpinnable.end(), index) == m_unpinnable.end();
}

bool Machine::SetThreadAffinity(const std::vector<unsigned>& processors) {
    std::lock_guard guard(m_lock);
    if (processors.empty() ||
        !std::all_of(processors.begin(), processors.end(), [&](unsigned index) { return Pinnable(index); })) {
        return false;
    }
    t_currentProcessor = *std::min_element(processors.begin(), processors.end());
    return true;
}

bool Machine::ReadProcessorTimes(unsigned processor, stProcessorTimes* times) {
    std::lock_guard guard(m_lock);
    if (processor >= m_processors.size() || !m_processors[processor].Online()) {
        return false;
    }
    *times = m_processors[processor].Times();
    return true;
}

bool Machine::TriggerSmi(uint32_t registers[4]) {
    std::lock_guard guard(m_lock);
    if (!m_smiHandler) {
        return false;
    }
    std::array<uint32_t, 4> state;
    std::memcpy(state.data(), registers, sizeof(state));
    Record(ACCESS_SMI, state[0], 16, 0);
    m_smiHandler(state);
    std::memcpy(registers, state.data(), sizeof(state));
    return true;
}

}  // namespace platform::hw::sim
