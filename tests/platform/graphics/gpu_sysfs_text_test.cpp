#include "platform/graphics/gpu_sysfs_text.h"

#include <climits>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

namespace graphics = platform::graphics;

struct stIntegerCase {
    const char* text;
    bool parsed;
    int64_t value;
};

// Bounds of an int field: what the kernel prints, and what a garbled or overflowing file holds.
const stIntegerCase INTEGER_CASES[] = {
    {"45000\n", true, 45000},
    {"0x10de\n", true, 0x10DE},
    {"0X1B80", true, 0x1B80},
    {"-5000\n", true, -5000},
    {"0\n", true, 0},
    {"2147483647\n", true, INT_MAX},
    {"2147483648\n", false, 0},
    {"-2147483649\n", false, 0},
    {"99999999999999999999999\n", false, 0},
    {"0xffffffffffffffff\n", false, 0},
    {"45000 \t\r\n", true, 45000},
    {"45000abc\n", false, 0},
    {"4 5\n", false, 0},
    {" 45000\n", false, 0},
    {"+45000\n", false, 0},
    {"0x-5\n", false, 0},
    {"0x\n", false, 0},
    {"-\n", false, 0},
    {"", false, 0},
    {"\n", false, 0},
    {"N/A\n", false, 0},
};

TEST(GpuSysfsTextTest, ANumberIsTakenOnlyWholeAndInsideTheFieldsBounds) {
    for (const stIntegerCase& c : INTEGER_CASES) {
        int64_t value = 7;
        EXPECT_EQ(graphics::ParseSysfsInteger(c.text, INT_MIN, INT_MAX, &value), c.parsed) << c.text;
        EXPECT_EQ(value, c.parsed ? c.value : 7) << c.text;
    }
}

struct stDpmCase {
    const char* why;
    const char* text;
    std::vector<int> megahertz;
    int current;
};

// The kernel prints "%d: %uMhz %s\n" with "*" at the current level; a few GPUs list a deep
// sleep level "S:" first.
const stDpmCase DPM_CASES[] = {
    {"a Polaris engine table", "0: 300Mhz \n1: 608Mhz \n2: 1340Mhz *\n", {300, 608, 1340}, 2},
    {"a Navi memory table", "0: 96Mhz *\n1: 456Mhz \n2: 875Mhz \n", {96, 456, 875}, 0},
    {"no level marked", "0: 300Mhz\n1: 2000Mhz\n", {300, 2000}, -1},
    {"a deep-sleep line is no level", "S: 19Mhz *\n0: 500Mhz \n1: 2400Mhz \n", {500, 2400}, -1},
    {"the unit in any case", "0: 300MHz *\n", {300}, 0},
    {"a clock over the field's bound", "0: 300Mhz \n1: 21474837Mhz *\n", {300}, -1},
    {"a clock beyond any int", "0: 99999999999999999999Mhz *\n1: 800Mhz\n", {800}, -1},
    {"a clock of 0", "0: 0Mhz *\n1: 800Mhz\n", {800}, -1},
    {"a negative clock", "0: -300Mhz *\n", {}, -1},
    {"a line without its unit", "0: 300\n1: 800Mhz *\n", {800}, 0},
    {"text after the mark", "0: 300Mhz *x\n1: 800Mhz\n", {800}, -1},
    {"no line end", "0: 300Mhz *", {300}, 0},
    {"nothing", "", {}, -1},
};

TEST(GpuSysfsTextTest, ADpmTableGivesItsWellFormedLevelsAndTheMarkedOne) {
    for (const stDpmCase& c : DPM_CASES) {
        const graphics::stDpmTable table = graphics::ParseDpmTable(c.text, INT_MAX / 100);
        EXPECT_EQ(table.megahertz, c.megahertz) << c.why;
        EXPECT_EQ(table.current, c.current) << c.why;
    }
}

}  // namespace
