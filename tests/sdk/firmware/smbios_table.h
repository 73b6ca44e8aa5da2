#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/firmware/firmware_tables.h"

// The formatted area of one structure, zeroed, with fields set at their SMBIOS offsets (the
// four header bytes are the table's to fill).
class Formatted {
public:
    explicit Formatted(uint8_t length) : bytes(length, 0) {}
    Formatted& Byte(size_t offset, uint8_t value) {
        bytes.at(offset) = value;
        return *this;
    }
    Formatted& Word(size_t offset, uint16_t value) {
        return Byte(offset, value & 0xFF).Byte(offset + 1, value >> 8);
    }
    Formatted& Dword(size_t offset, uint32_t value) {
        return Word(offset, value & 0xFFFF).Word(offset + 2, static_cast<uint16_t>(value >> 16));
    }

    std::vector<uint8_t> bytes;
};

// A structure table as firmware lays it out: each structure, its strings, the two zero bytes.
class SmbiosTable {
public:
    SmbiosTable& Add(uint8_t type, Formatted formatted, const std::vector<std::string>& strings = {}) {
        formatted.bytes.at(0) = type;
        formatted.bytes.at(1) = static_cast<uint8_t>(formatted.bytes.size());
        formatted.bytes.at(2) = static_cast<uint8_t>(m_handle);
        formatted.bytes.at(3) = static_cast<uint8_t>(m_handle++ >> 8);
        Append(formatted.bytes);
        for (const std::string& text : strings) {
            Append(std::vector<uint8_t>(text.begin(), text.end()));
            bytes.push_back(0);
        }
        if (strings.empty()) {
            bytes.push_back(0);
        }
        bytes.push_back(0);
        return *this;
    }
    // Bytes as they stand, for structures no firmware should make.
    SmbiosTable& Append(const std::vector<uint8_t>& raw) {
        bytes.insert(bytes.end(), raw.begin(), raw.end());
        return *this;
    }
    SmbiosTable& End() { return Add(127, Formatted(4)); }

    // The firmware-table interface's form: calling method, version 2.8, DMI revision, the
    // table length, then the table.
    std::vector<uint8_t> RawSmbios(uint32_t headerLength) const {
        std::vector<uint8_t> raw = {0, 2, 8, 0x28, 0, 0, 0, 0};
        std::memcpy(raw.data() + 4, &headerLength, 4);
        raw.insert(raw.end(), bytes.begin(), bytes.end());
        return raw;
    }
    std::vector<uint8_t> RawSmbios() const { return RawSmbios(static_cast<uint32_t>(bytes.size())); }

    // A dmidecode --dump-bin file: a version 2.8 entry point that places the table at
    // offset 0x20, then the table.
    std::vector<uint8_t> DumpFile() const {
        std::vector<uint8_t> file(0x20, 0);
        const uint8_t head[] = {'_', 'S', 'M', '_', 0, 0x1F, 2,   8,   0xFF, 0xFF, 0,
                                0,   0,   0,   0,   0, '_',  'D', 'M', 'I',  '_',  0};
        std::memcpy(file.data(), head, sizeof head);
        uint16_t length = static_cast<uint16_t>(bytes.size());
        uint32_t address = 0x20;
        uint16_t count = 0;
        std::memcpy(&file[0x16], &length, 2);
        std::memcpy(&file[0x18], &address, 4);
        std::memcpy(&file[0x1C], &count, 2);
        file[0x1E] = 0x28;
        file[0x15] = Checksum(file.data() + 0x10, 15);
        file[0x04] = Checksum(file.data(), 0x1F);
        file.insert(file.end(), bytes.begin(), bytes.end());
        return file;
    }

    static uint8_t Checksum(const uint8_t* data, size_t size) {
        uint8_t sum = 0;
        for (size_t i = 0; i < size; ++i) {
            sum = static_cast<uint8_t>(sum + data[i]);
        }
        return static_cast<uint8_t>(-sum);
    }

    std::vector<uint8_t> bytes;

private:
    uint16_t m_handle = 0;
};

// A --dump-bin file as dmidecode wrote it: its entry point and the table it points at.
struct stDumpFile {
    std::vector<uint8_t> entryPoint;
    std::vector<uint8_t> table;
};

inline std::vector<uint8_t> ReadBinaryFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The 64-bit entry point gives a 32-bit length and a 64-bit address, the others 16 and 32 bits.
inline stDumpFile ParseDumpFile(const std::vector<uint8_t>& file) {
    uint64_t address = 0;
    uint32_t length = 0;
    size_t entryLength = 0;
    if (file.size() >= 0x20 && std::memcmp(file.data(), "_SM3_", 5) == 0) {
        std::memcpy(&length, &file[0x0C], 4);
        std::memcpy(&address, &file[0x10], 8);
        entryLength = file[6];
    } else if (file.size() >= 0x20 && std::memcmp(file.data(), "_SM_", 4) == 0) {
        std::memcpy(&length, &file[0x16], 2);
        std::memcpy(&address, &file[0x18], 4);
        entryLength = file[5];
    }
    if (entryLength == 0 || address + length > file.size()) {
        return {};
    }
    return {std::vector<uint8_t>(file.begin(), file.begin() + static_cast<long>(entryLength)),
            std::vector<uint8_t>(file.begin() + static_cast<long>(address),
                                 file.begin() + static_cast<long>(address + length))};
}

// What GetSystemFirmwareTable('RSMB') delivers while it lives; an empty blob gives no table.
class RawSmbiosSource {
public:
    explicit RawSmbiosSource(std::vector<uint8_t> raw) {
        if (!raw.empty()) {
            m_tables.Set(platform::FIRMWARE_PROVIDER_RSMB, 0, std::move(raw));
        }
        platform::UseFirmwareTables(&m_tables);
    }
    ~RawSmbiosSource() { platform::UseFirmwareTables(nullptr); }
    RawSmbiosSource(const RawSmbiosSource&) = delete;
    RawSmbiosSource& operator=(const RawSmbiosSource&) = delete;

private:
    platform::SimulatedFirmwareTables m_tables;
};
