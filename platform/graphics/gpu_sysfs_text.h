#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace platform::graphics {

// A number as a GPU driver's sysfs file prints it: decimal with an optional minus sign, or
// hexadecimal after "0x", then nothing but blanks and a line end. False for any other text
// and for a number outside the bounds, so that neither a garbled file nor one that overflows
// the reader's field becomes a value.
bool ParseSysfsInteger(std::string_view text, int64_t lowest, int64_t highest, int64_t* value);

// A DPM clock table ("0: 300Mhz", "1: 1340Mhz *"): each level's clock in MHz in line order,
// and the level marked current (-1 when none is). A line of another form, or whose clock is
// 0 or above the highest given, is no level.
struct stDpmTable {
    std::vector<int> megahertz;
    int current = -1;
};
stDpmTable ParseDpmTable(std::string_view text, int highestMegahertz);

}  // namespace platform::graphics
