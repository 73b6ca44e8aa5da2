#pragma once

#include <cstdint>

// DDR4 SPD EEPROMs answer at 0x50-0x57 with 512 bytes in two pages of 256; a write to 0x36
// selects page 0 and one to 0x37 page 1 for every EEPROM of the segment.
constexpr uint8_t SPD_SET_PAGE_0 = 0x36;
constexpr uint8_t SPD_SET_PAGE_1 = 0x37;
constexpr int32_t SPD_PAGE_UNKNOWN = -1;
constexpr int32_t SPD_PAGE_0 = 0;
constexpr int32_t SPD_PAGE_1 = 1;

inline bool IsSpdAddress(uint8_t address) {
    return address >= 0x50 && address <= 0x57;
}

// The register within its page, once that page is selected: a select is written only to reach
// page 1 or to leave it, so that a module without pages never sees one. An unknown page counts
// as page 0, where every access that went to page 1 leaves the segment. Registers above 255
// exist only at the SPD addresses. False when the register cannot be reached.
template <class WriteSelect>
bool SelectSpdPage(uint8_t address, uint32_t command, int32_t* kept, uint32_t* local,
                   WriteSelect writeSelect) {
    constexpr uint32_t PAGE_SIZE = 256;
    if (!IsSpdAddress(address)) {
        *local = command;
        return command < PAGE_SIZE;
    }
    if (command >= 2 * PAGE_SIZE) {
        return false;
    }
    const int32_t wanted = command >= PAGE_SIZE ? SPD_PAGE_1 : SPD_PAGE_0;
    *local = command % PAGE_SIZE;
    if ((wanted == SPD_PAGE_1) != (*kept == SPD_PAGE_1)) {
        if (!writeSelect(wanted == SPD_PAGE_1 ? SPD_SET_PAGE_1 : SPD_SET_PAGE_0)) {
            // A refused select changed nothing: page 0 still, or page 1 still owed its return.
            *kept = wanted == SPD_PAGE_1 ? SPD_PAGE_UNKNOWN : SPD_PAGE_1;
            return false;
        }
    }
    *kept = wanted;
    return true;
}
