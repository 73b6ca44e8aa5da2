/*
 * Reads the RSDT or XSDT out of physical memory through the mem device. The root pointer is
 * located first, by the address the EFI systab file gives or else by scanning the BIOS area, and
 * it supplies the table's address. Signatures, lengths and checksums are tested before a pointer
 * or table is accepted.
 */
#include "platform/firmware/acpi_root_tables.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/firmware/firmware_tables.h"
#include "platform/hw/host/file_descriptor.h"
#include "platform/hw/host/system_files.h"

namespace platform {
namespace {

constexpr char ROOT_POINTER_SIGNATURE[] = "RSD PTR ";
constexpr uint32_t ROOT_POINTER_V1_SIZE = 20;
constexpr uint32_t ROOT_POINTER_REVISION = 15;
constexpr uint32_t ROOT_POINTER_RSDT = 16;
constexpr uint32_t ROOT_POINTER_LENGTH = 20;
constexpr uint32_t ROOT_POINTER_XSDT = 24;
constexpr uint32_t ROOT_POINTER_V2_SIZE = 36;
constexpr uint32_t ROOT_POINTER_MAX_SIZE = 4096;
constexpr uint64_t BIOS_AREA = 0xE0000;
constexpr uint32_t BIOS_AREA_SIZE = 0x20000;
constexpr uint32_t ROOT_POINTER_STEP = 16;

constexpr uint32_t HEADER_SIZE = 36;
constexpr uint32_t HEADER_LENGTH = 4;
constexpr uint32_t ROOT_TABLE_MAX_SIZE = 0x100000;

// Copies the bytes because a field may lie unaligned in the buffer. The offset is not checked, so
// callers must have read enough bytes first.
template <typename T>
T Field(const std::vector<uint8_t>& bytes, size_t offset) {
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// Through a mapping, as acpidump reads them: read() of /dev/mem stops at the end of the
// kernel's direct map, and firmware keeps its tables above the last RAM it reports.
bool ReadPhysical(const hw::host::FileDescriptor& memory, uint64_t address, size_t size,
                  std::vector<uint8_t>* bytes) {
    // A mapping has to start on a page boundary, so it begins lower and grows by the difference.
    // With 4096-byte pages, 36 bytes at 0x7FFE1014 map 56 bytes from 0x7FFE1000, and the copy
    // starts 0x14 bytes in.
    const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    const uint64_t start = address & ~(page - 1);
    const size_t length = static_cast<size_t>(address - start) + size;
    void* mapped = mmap(nullptr, length, PROT_READ, MAP_SHARED, memory.Get(), static_cast<off_t>(start));
    if (mapped == MAP_FAILED) {
        return false;
    }
    const auto* first = static_cast<const uint8_t*>(mapped) + (address - start);
    bytes->assign(first, first + size);
    munmap(mapped, length);
    return true;
}

// The checksum of ACPI 1.0 over the first 20 bytes, and from revision 2 on the extended
// one over the length the pointer states.
bool ValidRootPointer(const hw::host::FileDescriptor& memory, uint64_t address,
                      std::vector<uint8_t>* pointer) {
    if (!ReadPhysical(memory, address, ROOT_POINTER_V2_SIZE, pointer) ||
        std::memcmp(pointer->data(), ROOT_POINTER_SIGNATURE, 8) != 0 ||
        ByteSum(pointer->data(), ROOT_POINTER_V1_SIZE) != 0) {
        return false;
    }
    // The shorter size also tells ReadAcpiRootTable that this pointer has no XSDT field.
    if ((*pointer)[ROOT_POINTER_REVISION] < 2) {
        pointer->resize(ROOT_POINTER_V1_SIZE);
        return true;
    }
    // The length comes from memory, so it is bounded before it decides how much to read. The
    // second read replaces the first 36 bytes with the whole pointer.
    const uint32_t length = Field<uint32_t>(*pointer, ROOT_POINTER_LENGTH);
    return length >= ROOT_POINTER_V2_SIZE && length <= ROOT_POINTER_MAX_SIZE &&
           ReadPhysical(memory, address, length, pointer) && ByteSum(pointer->data(), length) == 0;
}

// "ACPI20=0x..." before "ACPI=0x...", as the kernel prefers the newer pointer.
bool EfiRootPointerAddress(const std::string& sysfsRoot, uint64_t* address) {
    std::string text;
    if (hw::host::ReadFileText(sysfsRoot + "/firmware/efi/systab", &text) != 0) {
        return false;
    }
    // Each key searches the text from the start, so an ACPI20 line wins even when it comes after
    // an ACPI line. The first matching line decides: if its value is not a nonzero hexadecimal
    // number to the end of the line, the other key is not tried.
    for (const char* key : {"ACPI20=", "ACPI="}) {
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind(key, 0) == 0) {
                char* end = nullptr;
                *address = std::strtoull(line.c_str() + std::strlen(key), &end, 16);
                return end != nullptr && *end == '\0' && *address != 0;
            }
        }
    }
    return false;
}

bool FindRootPointer(const std::string& sysfsRoot, const hw::host::FileDescriptor& memory,
                     std::vector<uint8_t>* pointer) {
    uint64_t address = 0;
    // An address from EFI is final; if no valid pointer lies there, the BIOS area is not scanned.
    if (EfiRootPointerAddress(sysfsRoot, &address)) {
        return ValidRootPointer(memory, address, pointer);
    }
    std::vector<uint8_t> area;
    if (!ReadPhysical(memory, BIOS_AREA, BIOS_AREA_SIZE, &area)) {
        return false;
    }
    // The pointer lies on a 16-byte boundary. The last offset tried is 0x1FFE0, as 20 bytes from
    // 0x1FFF0 would pass the end of the area. A signature with a bad checksum doesn't end the
    // scan.
    for (uint32_t offset = 0; offset + ROOT_POINTER_V1_SIZE <= BIOS_AREA_SIZE; offset += ROOT_POINTER_STEP) {
        if (std::memcmp(&area[offset], ROOT_POINTER_SIGNATURE, 8) == 0 &&
            ValidRootPointer(memory, BIOS_AREA + offset, pointer)) {
            return true;
        }
    }
    return false;
}

}  // namespace

DWORD ReadAcpiRootTable(const std::string& sysfsRoot, const std::string& devRoot, DWORD id,
                        std::vector<uint8_t>* table) {
    const bool extended = id == AcpiTableId("XSDT");
    if (!extended && id != AcpiTableId("RSDT")) {
        return ERROR_NOT_FOUND;
    }
    hw::host::FileDescriptor memory(open((devRoot + "/mem").c_str(), O_RDONLY | O_CLOEXEC));
    if (!memory.IsOpen()) {
        return errno == EACCES || errno == EPERM ? ERROR_ACCESS_DENIED : ERROR_NOT_FOUND;
    }
    std::vector<uint8_t> pointer;
    if (!FindRootPointer(sysfsRoot, memory, &pointer)) {
        return ERROR_NOT_FOUND;
    }
    uint64_t address = 0;
    if (extended) {
        // A pointer cut to 20 bytes gives address 0, which is reported below as ERROR_NOT_FOUND.
        address = pointer.size() >= ROOT_POINTER_V2_SIZE ? Field<uint64_t>(pointer, ROOT_POINTER_XSDT) : 0;
    } else {
        address = Field<uint32_t>(pointer, ROOT_POINTER_RSDT);
    }
    std::vector<uint8_t> header;
    // The header is read alone first because only it tells the table's full length.
    if (address == 0 || !ReadPhysical(memory, address, HEADER_SIZE, &header)) {
        return ERROR_NOT_FOUND;
    }
    const uint32_t length = Field<uint32_t>(header, HEADER_LENGTH);
    if (std::memcmp(header.data(), extended ? "XSDT" : "RSDT", 4) != 0 || length < HEADER_SIZE ||
        length > ROOT_TABLE_MAX_SIZE || !ReadPhysical(memory, address, length, table) ||
        ByteSum(table->data(), length) != 0) {
        // The table may already be filled when its checksum fails, so it is emptied; the earlier
        // failures leave the caller's vector untouched.
        table->clear();
        return ERROR_INVALID_DATA;
    }
    return ERROR_SUCCESS;
}

}  // namespace platform
