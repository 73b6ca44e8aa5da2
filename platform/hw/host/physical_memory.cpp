#include "platform/hw/host/physical_memory.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>

namespace platform::hw::host {
namespace {

constexpr uint64_t NO_ADDRESS = ~uint64_t{0};
constexpr uint64_t ECAM_BUS_SIZE = uint64_t{1} << 20;
constexpr uint64_t ECAM_FUNCTION_MASK = PCI_CONFIG_SIZE - 1;
// Below 1 MB: conventional memory with the BIOS data areas, then the option and system
// ROMs, where the firmware's anchors and tables lie. The VGA window between is a device.
constexpr stPhysicalRange LOW_MEMORY_AREAS[] = {{0x00000, 0x9FFFF}, {0xC0000, 0xFFFFF}};
constexpr const char* MEMORY_AREA_NAMES[] = {"System RAM", "ACPI Tables", "ACPI Non-volatile Storage"};

constexpr size_t MCFG_ENTRIES_OFFSET = 44;
constexpr size_t MCFG_ENTRY_SIZE = 16;
constexpr size_t MCFG_LENGTH_OFFSET = 4;
constexpr unsigned PCI_BAR_COUNT = 6;
constexpr uint64_t IORESOURCE_MEM = 0x200;
// A block of registers is mapped a megabyte at a time.
constexpr size_t MAPPING_CHUNK = 1 << 20;

// Registers are read and written at their width, wherever they sit.
using UnalignedWord = uint16_t __attribute__((aligned(1)));
using UnalignedDword = uint32_t __attribute__((aligned(1)));
using UnalignedQword = uint64_t __attribute__((aligned(1)));

// An address as the kernel writes it: hexadecimal digits only, and one that does not fit is
// no address, where a scan would take the largest value for it.
bool ParseAddress(std::string_view text, uint64_t* address) {
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, *address, 16);
    return error == std::errc() && stop == end;
}

template <class Value>
Value Field(const std::vector<uint8_t>& bytes, size_t offset) {
    Value value;
    std::memcpy(&value, bytes.data() + offset, sizeof(value));
    return value;
}

uint64_t WindowFirst(const stEcamWindow& window) {
    return window.base + uint64_t{window.firstBus} * ECAM_BUS_SIZE;
}

uint64_t WindowLast(const stEcamWindow& window) {
    return window.base + (uint64_t{window.lastBus} + 1) * ECAM_BUS_SIZE - 1;
}

bool ValidWidth(unsigned width) {
    return width == 1 || width == 2 || width == 4 || width == 8;
}

// An uncached view of a span of device registers in /dev/mem or a BAR's resource file, at
// the file's offset.
class RegisterMapping {
public:
    RegisterMapping(const FileDescriptor& file, uint64_t address, size_t size, bool writable) {
        const auto page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
        const uint64_t first = address & ~(page - 1);
        m_length = static_cast<size_t>(address - first) + size;
        void* mapped = file.IsOpen() ? mmap(nullptr, m_length, writable ? PROT_READ | PROT_WRITE : PROT_READ,
                                            MAP_SHARED, file.Get(), static_cast<off_t>(first))
                                     : MAP_FAILED;
        m_base = mapped == MAP_FAILED ? nullptr : static_cast<uint8_t*>(mapped);
        m_at = m_base != nullptr ? m_base + (address - first) : nullptr;
    }
    ~RegisterMapping() {
        if (m_base != nullptr) {
            munmap(m_base, m_length);
        }
    }
    RegisterMapping(const RegisterMapping&) = delete;
    RegisterMapping& operator=(const RegisterMapping&) = delete;

    // The first byte of the span; null when it could not be mapped.
    volatile uint8_t* At() const { return m_at; }

private:
    uint8_t* m_base = nullptr;
    volatile uint8_t* m_at = nullptr;
    size_t m_length = 0;
};

uint64_t Load(volatile uint8_t* at, unsigned width) {
    switch (width) {
        case 1:
            return *at;
        case 2:
            return *reinterpret_cast<volatile UnalignedWord*>(at);
        case 4:
            return *reinterpret_cast<volatile UnalignedDword*>(at);
        default:
            return *reinterpret_cast<volatile UnalignedQword*>(at);
    }
}

void Store(volatile uint8_t* at, unsigned width, uint64_t value) {
    switch (width) {
        case 1:
            *at = static_cast<uint8_t>(value);
            break;
        case 2:
            *reinterpret_cast<volatile UnalignedWord*>(at) = static_cast<uint16_t>(value);
            break;
        case 4:
            *reinterpret_cast<volatile UnalignedDword*>(at) = static_cast<uint32_t>(value);
            break;
        default:
            *reinterpret_cast<volatile UnalignedQword*>(at) = value;
            break;
    }
}

}  // namespace

std::vector<stPhysicalRange> ParseMemoryAreas(const std::string& listing) {
    std::vector<stPhysicalRange> areas(std::begin(LOW_MEMORY_AREAS), std::end(LOW_MEMORY_AREAS));
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t separator = line.find(" : ");
        if (line.empty() || line[0] == ' ' || separator == std::string::npos) {
            continue;
        }
        const std::string name = line.substr(separator + 3);
        if (std::find(std::begin(MEMORY_AREA_NAMES), std::end(MEMORY_AREA_NAMES), name) ==
            std::end(MEMORY_AREA_NAMES)) {
            continue;
        }
        const size_t dash = line.find('-');
        uint64_t first = 0;
        uint64_t last = 0;
        if (dash < separator && ParseAddress(std::string_view(line).substr(0, dash), &first) &&
            ParseAddress(std::string_view(line).substr(dash + 1, separator - dash - 1), &last) &&
            first <= last) {
            areas.push_back({first, last});
        }
    }
    std::sort(areas.begin(), areas.end(),
              [](const stPhysicalRange& a, const stPhysicalRange& b) { return a.first < b.first; });
    std::vector<stPhysicalRange> merged;
    for (const stPhysicalRange& area : areas) {
        if (!merged.empty() && (merged.back().last == NO_ADDRESS || area.first <= merged.back().last + 1)) {
            merged.back().last = std::max(merged.back().last, area.last);
        } else {
            merged.push_back(area);
        }
    }
    return merged;
}

std::vector<std::pair<unsigned, stPhysicalRange>> ParseMemoryBars(const std::string& listing) {
    std::vector<std::pair<unsigned, stPhysicalRange>> bars;
    std::istringstream lines(listing);
    std::string line;
    for (unsigned bar = 0; bar < PCI_BAR_COUNT && std::getline(lines, line); ++bar) {
        std::istringstream fields(line);
        std::string start, end, flags;
        uint64_t first = 0, last = 0, kind = 0;
        if (fields >> start >> end >> flags && start.rfind("0x", 0) == 0 && end.rfind("0x", 0) == 0 &&
            flags.rfind("0x", 0) == 0 && ParseAddress(std::string_view(start).substr(2), &first) &&
            ParseAddress(std::string_view(end).substr(2), &last) &&
            ParseAddress(std::string_view(flags).substr(2), &kind) && (kind & IORESOURCE_MEM) != 0 &&
            first != 0 && last > first) {
            bars.push_back({bar, {first, last}});
        }
    }
    return bars;
}

std::vector<stEcamWindow> ParseEcamWindows(const std::vector<uint8_t>& mcfg) {
    std::vector<stEcamWindow> windows;
    if (mcfg.size() < MCFG_ENTRIES_OFFSET) {
        return windows;
    }
    const size_t length = std::min<size_t>(Field<uint32_t>(mcfg, MCFG_LENGTH_OFFSET), mcfg.size());
    for (size_t entry = MCFG_ENTRIES_OFFSET; entry + MCFG_ENTRY_SIZE <= length; entry += MCFG_ENTRY_SIZE) {
        const auto base = Field<uint64_t>(mcfg, entry);
        const auto segment = Field<uint16_t>(mcfg, entry + 8);
        const uint8_t firstBus = mcfg[entry + 10];
        const uint8_t lastBus = mcfg[entry + 11];
        if (segment == 0 && firstBus <= lastBus &&
            base <= NO_ADDRESS - (uint64_t{lastBus} + 1) * ECAM_BUS_SIZE) {
            windows.push_back({base, firstBus, lastBus});
        }
    }
    return windows;
}

int PhysicalMemory::Open(bool devMemAllowed) {
    std::string listing;
    std::vector<uint8_t> mcfg;
    m_areasKnown = ReadFileText(m_paths.procfs + "/iomem", &listing) == 0 && ShowsAddresses(listing);
    m_memoryAreas = ParseMemoryAreas(m_areasKnown ? listing : std::string());
    m_ecamWindows = ReadFileBytes(m_paths.sysfs + "/firmware/acpi/tables/MCFG", &mcfg) == 0
                        ? ParseEcamWindows(mcfg)
                        : std::vector<stEcamWindow>{};
    m_bars.clear();
    const std::string devices = m_paths.sysfs + "/bus/pci/devices";
    std::error_code error;
    for (std::filesystem::directory_iterator it(devices, error), end; !error && it != end;
         it.increment(error)) {
        std::string resources;
        if (ReadFileText(it->path().string() + "/resource", &resources) != 0) {
            continue;
        }
        for (const auto& [bar, range] : ParseMemoryBars(resources)) {
            m_bars.push_back(
                {range.first, range.last, it->path().string() + "/resource" + std::to_string(bar)});
        }
    }
    FileDescriptor devMem(devMemAllowed ? open((m_paths.dev + "/mem").c_str(), O_RDWR | O_SYNC | O_CLOEXEC)
                                        : -1);
    const int openError = devMemAllowed && !devMem.IsOpen() ? errno : 0;
    m_devMem = std::move(devMem);
    return openError;
}

void PhysicalMemory::Close() {
    m_devMem.Reset();
    m_areasKnown = false;
    m_memoryAreas.clear();
    m_ecamWindows.clear();
    m_bars.clear();
}

PhysicalMemory::AreaKind PhysicalMemory::AreaAt(uint64_t address, uint64_t* last) const {
    uint64_t nextArea = NO_ADDRESS;
    for (const stEcamWindow& window : m_ecamWindows) {
        if (address >= WindowFirst(window) && address <= WindowLast(window)) {
            *last = window.base + ((address - window.base) | ECAM_FUNCTION_MASK);
            return AREA_CONFIG;
        }
        if (WindowFirst(window) > address) {
            nextArea = std::min(nextArea, WindowFirst(window) - 1);
        }
    }
    for (const stPhysicalRange& area : m_memoryAreas) {
        if (address >= area.first && address <= area.last) {
            *last = std::min(area.last, nextArea);
            return AREA_MEMORY;
        }
        if (area.first > address) {
            nextArea = std::min(nextArea, area.first - 1);
        }
    }
    *last = nextArea;
    return m_areasKnown ? AREA_REGISTERS : AREA_UNKNOWN;
}

bool PhysicalMemory::EcamFunction(uint64_t address, stPciAddress* function, uint32_t* offset) const {
    for (const stEcamWindow& window : m_ecamWindows) {
        if (address >= WindowFirst(window) && address <= WindowLast(window)) {
            const uint64_t inWindow = address - window.base;
            *function = {static_cast<uint8_t>(inWindow >> 20), static_cast<uint8_t>((inWindow >> 15) & 0x1F),
                         static_cast<uint8_t>((inWindow >> 12) & 7)};
            *offset = static_cast<uint32_t>(inWindow & ECAM_FUNCTION_MASK);
            return true;
        }
    }
    return false;
}

const PhysicalMemory::stBar* PhysicalMemory::BarAt(uint64_t address) const {
    for (const stBar& bar : m_bars) {
        if (address >= bar.first && address <= bar.last) {
            return &bar;
        }
    }
    return nullptr;
}

template <class Access>
bool PhysicalMemory::WithBarMapping(const stBar& bar, uint64_t address, size_t size, bool writable,
                                    Access access) const {
    if (size == 0 || bar.last - address < size - 1) {
        return false;
    }
    const FileDescriptor file(open(bar.file.c_str(), (writable ? O_RDWR : O_RDONLY) | O_SYNC | O_CLOEXEC));
    if (!file.IsOpen()) {
        return false;
    }
    // The file maps from the page that holds the BAR's start, so a BAR smaller than a page
    // and not aligned to one lies at its offset inside that page.
    const auto page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    return access(file, address - (bar.first & ~(page - 1)));
}

bool PhysicalMemory::CopyRegisters(const FileDescriptor& file, uint64_t offset, uint8_t* buffer,
                                   size_t size) {
    for (size_t done = 0; done < size;) {
        const size_t chunk = std::min(size - done, MAPPING_CHUNK);
        const RegisterMapping mapping(file, offset + done, chunk, false);
        if (mapping.At() == nullptr) {
            return false;
        }
        for (size_t i = 0; i < chunk;) {
            const unsigned width = (offset + done + i) % 4 == 0 && chunk - i >= 4 ? 4 : 1;
            const uint64_t value = Load(mapping.At() + i, width);
            std::memcpy(buffer + done + i, &value, width);
            i += width;
        }
        done += chunk;
    }
    return true;
}

bool PhysicalMemory::Read(uint64_t address, void* buffer, size_t size) {
    auto* bytes = static_cast<uint8_t*>(buffer);
    if (size == 0 || address > NO_ADDRESS - (size - 1)) {
        return size == 0;
    }
    for (size_t done = 0; done < size;) {
        const uint64_t at = address + done;
        if (const stBar* bar = BarAt(at)) {
            const size_t chunk =
                bar->last - at >= size - done - 1 ? size - done : static_cast<size_t>(bar->last - at + 1);
            if (!WithBarMapping(*bar, at, chunk, false, [&](const FileDescriptor& file, uint64_t offset) {
                    return CopyRegisters(file, offset, bytes + done, chunk);
                })) {
                return false;
            }
            done += chunk;
            continue;
        }
        uint64_t last;
        const AreaKind kind = AreaAt(at, &last);
        const size_t chunk = last - at >= size - done - 1 ? size - done : static_cast<size_t>(last - at + 1);
        stPciAddress function;
        uint32_t offset;
        bool read;
        switch (kind) {
            case AREA_MEMORY:
                read = m_devMem.IsOpen() && m_devMem.ReadAt(bytes + done, chunk, at) == chunk;
                break;
            case AREA_CONFIG:
                read = EcamFunction(at, &function, &offset) &&
                       m_config.ReadConfig(function, offset, bytes + done, static_cast<uint32_t>(chunk));
                break;
            case AREA_UNKNOWN:
                read = false;
                break;
            default:
                read = CopyRegisters(m_devMem, at, bytes + done, chunk);
                break;
        }
        if (!read) {
            return false;
        }
        done += chunk;
    }
    return true;
}

bool PhysicalMemory::ReadRegister(uint64_t address, unsigned width, uint64_t* value) {
    if (const stBar* bar = BarAt(address)) {
        return ValidWidth(width) &&
               WithBarMapping(*bar, address, width, false, [&](const FileDescriptor& file, uint64_t offset) {
                   const RegisterMapping mapping(file, offset, width, false);
                   if (mapping.At() == nullptr) {
                       return false;
                   }
                   *value = Load(mapping.At(), width);
                   return true;
               });
    }
    uint64_t last;
    const AreaKind kind = AreaAt(address, &last);
    if (!ValidWidth(width) || last - address < width - 1 || kind == AREA_UNKNOWN) {
        return false;
    }
    uint64_t read = 0;
    stPciAddress function;
    uint32_t offset;
    switch (kind) {
        case AREA_MEMORY:
            if (!m_devMem.IsOpen() || m_devMem.ReadAt(&read, width, address) != width) {
                return false;
            }
            break;
        case AREA_CONFIG:
            if (!EcamFunction(address, &function, &offset) ||
                !m_config.ReadConfig(function, offset, reinterpret_cast<uint8_t*>(&read), width)) {
                return false;
            }
            break;
        default: {
            const RegisterMapping mapping(m_devMem, address, width, false);
            if (mapping.At() == nullptr) {
                return false;
            }
            read = Load(mapping.At(), width);
            break;
        }
    }
    *value = read;
    return true;
}

bool PhysicalMemory::WriteRegister(uint64_t address, unsigned width, uint64_t value) {
    if (const stBar* bar = BarAt(address)) {
        return ValidWidth(width) &&
               WithBarMapping(*bar, address, width, true, [&](const FileDescriptor& file, uint64_t offset) {
                   const RegisterMapping mapping(file, offset, width, true);
                   if (mapping.At() == nullptr) {
                       return false;
                   }
                   Store(mapping.At(), width, value);
                   return true;
               });
    }
    uint64_t last;
    const AreaKind kind = AreaAt(address, &last);
    if (!ValidWidth(width) || last - address < width - 1 || kind == AREA_MEMORY || kind == AREA_UNKNOWN) {
        return false;
    }
    if (kind == AREA_CONFIG) {
        stPciAddress function;
        uint32_t offset;
        return EcamFunction(address, &function, &offset) &&
               m_config.WriteConfig(function, offset, reinterpret_cast<const uint8_t*>(&value), width);
    }
    const RegisterMapping mapping(m_devMem, address, width, true);
    if (mapping.At() == nullptr) {
        return false;
    }
    Store(mapping.At(), width, value);
    return true;
}

}  // namespace platform::hw::host
