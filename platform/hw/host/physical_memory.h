#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/hw/host/file_descriptor.h"
#include "platform/hw/host/system_files.h"
#include "platform/hw/pci_config_mechanisms.h"

namespace platform::hw::host {

// An inclusive range of physical addresses.
struct stPhysicalRange {
    uint64_t first;
    uint64_t last;

    friend bool operator==(const stPhysicalRange&, const stPhysicalRange&) = default;
};

// The enhanced configuration window of PCI segment 0 as MCFG gives it: 1 MB per bus, bus 0
// at the base.
struct stEcamWindow {
    uint64_t base;
    uint8_t firstBus;
    uint8_t lastBus;

    friend bool operator==(const stEcamWindow&, const stEcamWindow&) = default;
};

// Physical memory through /dev/mem, in three kinds of area:
// - RAM and firmware areas (the firmware's memory map: System RAM, ACPI tables and
//   non-volatile storage; below 1 MB all but the VGA window): read() byte for byte, which
//   maps them cached as the kernel does. Writes are refused: this memory belongs to the
//   kernel and the firmware (the ACPI global lock among it).
// - The configuration window: configuration space of the function, through sysfs.
// - Everything else is device registers: an uncached mapping, one load or store of the
//   exact width per register, dword loads (bytes at the unaligned ends) for a block. Inside
//   a PCI function's memory BAR the mapping is of the function's resource file, which the
//   kernel allows while a driver holds the BAR; an access that runs past the BAR's end fails.
// What the kernel refuses (CONFIG_STRICT_DEVMEM, ranges a driver holds under
// CONFIG_IO_STRICT_DEVMEM, lockdown) fails the request. While the memory map is unknown
// (iomem unreadable or without addresses) RAM cannot be told from registers: only the areas
// below 1 MB, the configuration window and the BARs are reached. Thread-safe once open.
class PhysicalMemory {
public:
    PhysicalMemory(const stSystemPaths& paths, PciConfigSpace& config) : m_paths(paths), m_config(config) {}

    // Reads the memory map and the configuration window; opens /dev/mem when allowed. 0, or
    // the errno with which /dev/mem did not open.
    int Open(bool devMemAllowed);
    void Close();
    bool AreasKnown() const { return m_areasKnown; }

    bool Read(uint64_t address, void* buffer, size_t size);
    bool ReadRegister(uint64_t address, unsigned width, uint64_t* value);
    bool WriteRegister(uint64_t address, unsigned width, uint64_t value);

private:
    // A memory BAR of a PCI function and the sysfs file that maps it.
    struct stBar {
        uint64_t first;
        uint64_t last;
        std::string file;
    };
    // AREA_UNKNOWN: outside the fixed areas while the memory map is unknown.
    enum AreaKind { AREA_MEMORY, AREA_CONFIG, AREA_REGISTERS, AREA_UNKNOWN };
    // The kind of area at the address and the last address of it that one access may reach
    // (for the configuration window, the end of the function's space).
    AreaKind AreaAt(uint64_t address, uint64_t* last) const;
    // The function and offset a configuration-window address reaches.
    bool EcamFunction(uint64_t address, stPciAddress* function, uint32_t* offset) const;
    // Dword loads from the file's offset on, bytes at the unaligned ends.
    static bool CopyRegisters(const FileDescriptor& file, uint64_t offset, uint8_t* buffer, size_t size);
    const stBar* BarAt(uint64_t address) const;
    // The access on the BAR's resource file at the address's offset; false when the span runs
    // past the BAR, or the file does not open, or the access fails.
    template <class Access>
    bool WithBarMapping(const stBar& bar, uint64_t address, size_t size, bool writable, Access access) const;

    const stSystemPaths m_paths;
    PciConfigSpace& m_config;
    FileDescriptor m_devMem;
    std::vector<stPhysicalRange> m_memoryAreas;
    std::vector<stEcamWindow> m_ecamWindows;
    std::vector<stBar> m_bars;
    bool m_areasKnown = false;
};

// The RAM and firmware areas of an iomem listing, with the fixed areas below 1 MB.
std::vector<stPhysicalRange> ParseMemoryAreas(const std::string& listing);
// The memory BARs of a function's sysfs resource listing ("start end flags" per line, BARs 0
// to 5), as BAR number and range; unassigned and I/O BARs are left out.
std::vector<std::pair<unsigned, stPhysicalRange>> ParseMemoryBars(const std::string& listing);
// The segment-0 windows of an MCFG table; none when it is cut short.
std::vector<stEcamWindow> ParseEcamWindows(const std::vector<uint8_t>& mcfg);

}  // namespace platform::hw::host
