/*
 * Collects a second account of the machine from sysfs, procfs and lspci, and holds it against what
 * an opened `Machine` and the firmware table calls return. The helpers at the top turn that
 * outside account into bytes or trimmed strings, with an empty result standing for a source that
 * isn't there. The fixture opens a machine before a test body runs and skips the test without the
 * needed capability. Tests that walk a list count their comparisons, so an empty list ends as a
 * skip or a failure and not as a silent pass.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sched.h>
#include <sstream>
#include <string>
#include <vector>

#include "platform/firmware/firmware_tables.h"
#include "platform/hw/host/capabilities.h"
#include "platform/hw/host/machine.h"
#include "platform/hw/host/physical_memory.h"
#include "platform/kernel/last_error.h"
#include "tests/platform/hw/processor_zero.h"

// This machine read through the host backend and compared with what the kernel and its
// tools say of it. Where the machine lacks a source, the test says so and checks the
// failure path. Nothing here writes to a hardware register, and no port is touched but the
// configuration ports, which never reach the hardware.
namespace {

namespace host = platform::hw::host;
using platform::AcpiTableId;
using platform::FIRMWARE_PROVIDER_ACPI;
using platform::FIRMWARE_PROVIDER_RSMB;

using ConfigHeaders = std::map<std::string, std::vector<uint8_t>>;

// A file that cannot be opened gives an empty vector, because the iterators meet the end at once.
// The MCFG test relies on this when the table is absent.
std::vector<uint8_t> FileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Asks twice: a null buffer of size 0 obtains the length, then the second call fills a vector of
// that length. A failed request gives 0 both times and passes the check here, so callers must
// check the size of what they get.
std::vector<uint8_t> Table(DWORD provider, DWORD id) {
    const UINT size = GetSystemFirmwareTable(provider, id, nullptr, 0);
    std::vector<uint8_t> table(size);
    EXPECT_EQ(GetSystemFirmwareTable(provider, id, table.data(), size), size);
    return table;
}

// The 64-byte headers lspci -x prints, by "dddd:bb:dd.f"; false when lspci cannot run.
bool LspciHeaders(ConfigHeaders* headers) {
    // -D prints the domain even when it is 0, which the colon test below and the "0000:" names
    // used by the tests depend on.
    FILE* output = popen("lspci -x -D 2>/dev/null", "r");
    if (output == nullptr) {
        return false;
    }
    std::string current;
    char line[512];
    while (std::fgets(line, sizeof(line), output) != nullptr) {
        unsigned offset = 0;
        int consumed = 0;
        // A device line such as "0000:00:1f.3 ISA bridge" has a colon at index 4, while a dump row
        // such as "00: 86 80" has it at index 2. The blank line between devices has no space and
        // fails the row pattern too.
        if (line[0] != ' ' && std::strchr(line, ' ') != nullptr && line[4] == ':') {
            current.assign(line, std::strchr(line, ' '));
            (*headers)[current].clear();
        } else if (!current.empty() && std::sscanf(line, "%x:%n", &offset, &consumed) == 1) {
            // %n stores how many characters were read up to and including the colon, 3 for "10: 00
            // 00", so the row's own offset is not taken for a byte. It does not add to sscanf's
            // result, hence the comparison with 1.
            std::istringstream bytes(line + consumed);
            unsigned byte;
            while (bytes >> std::hex >> byte) {
                (*headers)[current].push_back(static_cast<uint8_t>(byte));
            }
        }
    }
    // popen starts a shell, so it succeeds even when lspci is not installed; that failure only
    // shows in the exit status collected here.
    return pclose(output) == 0;
}

// For a lone newline `first` is 0 and `last` is npos, so the length wraps round to 0 and the
// result is still empty.
std::string Trimmed(std::string text) {
    const size_t first = text.find_first_not_of(" \t");
    const size_t last = text.find_last_not_of(" \t\n");
    return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

// The first value of a field of /proc/cpuinfo.
std::string CpuinfoField(const std::string& field) {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line)) {
        const size_t colon = line.find(':');
        // The whole trimmed key must be equal, so "model" does not pick up "model name". Cutting
        // at the first colon keeps later colons in the value.
        if (colon != std::string::npos && Trimmed(line.substr(0, colon)) == field) {
            return Trimmed(line.substr(colon + 1));
        }
    }
    return "";
}

class RealMachineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip or a fatal failure in SetUp keeps the test body from running, so the bodies can
        // take an open machine for granted.
        if (!host::HasCapability("/proc", host::CAP_SYS_RAWIO_BIT)) {
            GTEST_SKIP() << "needs CAP_SYS_RAWIO (root) to open the machine";
        }
        ASSERT_EQ(pc.Open(), ERROR_SUCCESS);
    }

    // googletest builds a new fixture for each test, so closing or reopening this machine in one
    // test does not disturb the others.
    host::Machine pc;
};

// The status register (0x06) is left out: its interrupt and error bits change by themselves.
TEST_F(RealMachineTest, PciHeadersMatchLspci) {
    ConfigHeaders headers;
    if (!LspciHeaders(&headers)) {
        GTEST_SKIP() << "lspci (pciutils) cannot run here";
    }
    unsigned compared = 0;
    for (const auto& [name, header] : headers) {
        unsigned domain;
        unsigned bus;
        unsigned device;
        unsigned function;
        // Neither the three-part address nor the port mechanism below can express a domain, so
        // only domain 0 is compared.
        if (std::sscanf(name.c_str(), "%x:%x:%x.%x", &domain, &bus, &device, &function) != 4 || domain != 0) {
            continue;
        }
        ASSERT_EQ(header.size(), 64u) << name;
        const platform::hw::stPciAddress address{static_cast<uint8_t>(bus), static_cast<uint8_t>(device),
                                                 static_cast<uint8_t>(function)};
        std::vector<uint8_t> read(64);
        ASSERT_TRUE(pc.ReadPciConfig(address, 0, read.data(), 64)) << name;
        for (size_t offset = 0; offset < 64; ++offset) {
            if (offset != 6 && offset != 7) {
                EXPECT_EQ(read[offset], header[offset]) << name << " offset 0x" << std::hex << offset;
            }
        }
        // Bit 31 enables the access, followed by bus, device and function, with register 0 in the
        // low bits: 00:1f.3 gives 0x8000FB00. This write must come before the read of 0xCFC, which
        // returns the register selected here.
        ASSERT_TRUE(pc.WritePort(0xCF8, 4, 0x80000000 | bus << 16 | device << 11 | function << 8));
        uint32_t id = 0;
        ASSERT_TRUE(pc.ReadPort(0xCFC, 4, &id));
        EXPECT_EQ(std::memcmp(&id, header.data(), 4), 0) << name << " through mechanism #1";
        ++compared;
    }
    RecordProperty("functions", static_cast<int>(compared));
    if (compared == 0) {
        GTEST_SKIP() << "this machine shows no PCI function of segment 0";
    }
    // Filled with zeros so that the 0xFF bytes expected below can only come from the read. The
    // loop takes the first device on bus 0 whose function 7 lspci did not list; reading it must
    // succeed and give all ones.
    std::vector<uint8_t> absent(8, 0);
    for (unsigned device = 0; device < 32; ++device) {
        char name[16];
        std::snprintf(name, sizeof(name), "0000:00:%02x.7", device);
        if (headers.count(name) == 0) {
            ASSERT_TRUE(pc.ReadPciConfig({0, static_cast<uint8_t>(device), 7}, 0, absent.data(), 8));
            EXPECT_EQ(absent, std::vector<uint8_t>(8, 0xFF)) << name << " is absent";
            break;
        }
    }
}

TEST_F(RealMachineTest, TheConfigurationWindowReadsConfigurationSpace) {
    const std::vector<host::stEcamWindow> windows =
        host::ParseEcamWindows(FileBytes("/sys/firmware/acpi/tables/MCFG"));
    if (windows.empty()) {
        GTEST_SKIP() << "this machine has no MCFG table for segment 0";
    }
    unsigned compared = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/sys/bus/pci/devices")) {
        unsigned domain;
        unsigned bus;
        unsigned device;
        unsigned function;
        const std::string name = entry.path().filename();
        // The address below is built from the first window's base, so buses outside that window's
        // range are passed over.
        if (std::sscanf(name.c_str(), "%x:%x:%x.%x", &domain, &bus, &device, &function) != 4 || domain != 0 ||
            bus < windows[0].firstBus || bus > windows[0].lastBus) {
            continue;
        }
        uint32_t id = 0;
        ASSERT_TRUE(pc.ReadPciConfig(
            {static_cast<uint8_t>(bus), static_cast<uint8_t>(device), static_cast<uint8_t>(function)}, 0, &id,
            4));
        uint64_t throughWindow = 0;
        // Each function owns 4 KB of the window: 02:03.1 lies at base + 0x219000. The bus number
        // is used whole, without subtracting `firstBus`, since the base belongs to bus 0.
        const uint64_t address = windows[0].base + (uint64_t{bus} << 20 | device << 15 | function << 12);
        ASSERT_TRUE(pc.ReadPhysicalRegister(address, 4, &throughWindow)) << name;
        EXPECT_EQ(throughWindow, id) << name;
        ++compared;
    }
    EXPECT_GT(compared, 0u);
}

TEST_F(RealMachineTest, AcpiTablesMatchSysfs) {
    const std::string folder = "/sys/firmware/acpi/tables";
    unsigned compared = 0;
    if (std::filesystem::is_directory(folder)) {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const std::string name = entry.path().filename();
            // Requests go by four-character signature, so numbered names such as SSDT1 are left
            // out, and so are subdirectories, even one with a four-letter name.
            if (!entry.is_regular_file() || name.size() != 4) {
                continue;
            }
            char signature[5] = {};
            std::memcpy(signature, name.data(), 4);
            const std::vector<uint8_t> table = Table(FIRMWARE_PROVIDER_ACPI, AcpiTableId(signature));
            ASSERT_GE(table.size(), 8u) << name;
            EXPECT_EQ(std::string(table.begin(), table.begin() + 4), name);
            // Bytes 4 to 7 of an ACPI table hold its total length, header included.
            uint32_t length;
            std::memcpy(&length, table.data() + 4, 4);
            EXPECT_EQ(length, table.size()) << name;
            EXPECT_EQ(table, FileBytes(entry.path())) << name;
            ++compared;
        }
    }
    if (compared == 0) {
        // Clearing the error first proves that ERROR_NOT_FOUND was set by this request and not
        // left by an earlier one.
        SetLastError(0);
        EXPECT_EQ(GetSystemFirmwareTable(FIRMWARE_PROVIDER_ACPI, AcpiTableId("FACP"), nullptr, 0), 0u);
        EXPECT_EQ(GetLastError(), ERROR_NOT_FOUND);
        GTEST_SKIP() << "this machine offers no ACPI tables in sysfs; the request fails as it should";
    }
}

TEST_F(RealMachineTest, TheDmiTableMatchesSysfs) {
    const std::string folder = "/sys/firmware/dmi/tables/";
    if (!std::filesystem::exists(folder + "DMI")) {
        SetLastError(0);
        EXPECT_EQ(GetSystemFirmwareTable(FIRMWARE_PROVIDER_RSMB, 0, nullptr, 0), 0u);
        EXPECT_EQ(GetLastError(), ERROR_NOT_FOUND);
        GTEST_SKIP() << "this machine offers no SMBIOS table in sysfs; the request fails as it should";
    }
    const std::vector<uint8_t> structures = FileBytes(folder + "DMI");
    const std::vector<uint8_t> entry = FileBytes(folder + "smbios_entry_point");
    const std::vector<uint8_t> table = Table(FIRMWARE_PROVIDER_RSMB, 0);
    // The result puts 8 bytes before the structures: the version at bytes 1 and 2, the length of
    // the structures at 4 to 7. Structures of 3000 bytes thus give a table of 3008.
    ASSERT_EQ(table.size(), structures.size() + 8);
    EXPECT_EQ(std::vector<uint8_t>(table.begin() + 8, table.end()), structures);
    uint32_t length;
    std::memcpy(&length, table.data() + 4, 4);
    EXPECT_EQ(length, structures.size());
    // The 64-bit entry point begins "_SM3_" and the 32-bit one "_SM_", so byte 3 tells them apart.
    // The version sits one byte later in the longer form, and the size check below covers the last
    // index read.
    const bool wide = entry.size() > 4 && entry[3] == '3';
    ASSERT_GE(entry.size(), wide ? 9u : 8u);
    EXPECT_EQ(table[1], entry[wide ? 7 : 6]) << "major version";
    EXPECT_EQ(table[2], entry[wide ? 8 : 7]) << "minor version";
}

TEST_F(RealMachineTest, CpuidVendorAndBrandMatchCpuinfo) {
    uint32_t registers[4];
    pc.Cpuid(0, 0, registers);
    // Leaf 0 spells the vendor in the order EBX, EDX, ECX, hence indexes 1, 3, 2: "Genu", "ineI",
    // "ntel". The thirteenth byte stays zero to end the string.
    char vendor[13] = {};
    std::memcpy(vendor, &registers[1], 4);
    std::memcpy(vendor + 4, &registers[3], 4);
    std::memcpy(vendor + 8, &registers[2], 4);
    EXPECT_EQ(vendor, CpuinfoField("vendor_id"));

    pc.Cpuid(0x80000000, 0, registers);
    const std::string modelName = CpuinfoField("model name");
    // Leaf 0x80000000 returns the highest extended leaf in EAX, and the brand string needs those
    // up to 0x80000004.
    if (registers[0] < 0x80000004 || modelName.empty()) {
        GTEST_SKIP() << "this processor gives no brand string";
    }
    // Three leaves of 16 bytes make 48 characters, plus a closing zero. Trimming removes the
    // padding some processors put around the name.
    char brand[49] = {};
    for (uint32_t leaf = 0; leaf < 3; ++leaf) {
        pc.Cpuid(0x80000002 + leaf, 0, registers);
        std::memcpy(brand + leaf * 16, registers, 16);
    }
    EXPECT_EQ(Trimmed(brand), modelName);
}

// IA32_APIC_BASE rather than the time-stamp counter: emulators may answer 0 for MSR 0x10, but
// every x86-64 processor has its local APIC enabled, and processor 0 is the bootstrap one.
TEST_F(RealMachineTest, MsrOfTheCallingThreadsProcessor) {
    OnProcessorZero([&] {
        // An arbitrary starting value, which shows that a failed read leaves the output untouched.
        uint64_t apicBase = 0x5A;
        if (!std::filesystem::exists("/dev/cpu/0/msr")) {
            EXPECT_FALSE(pc.ReadMsr(0x1B, &apicBase));
            EXPECT_EQ(apicBase, 0x5Au);
            GTEST_SKIP() << "no msr driver here (the program never loads it); the read fails as it should";
        }
        ASSERT_TRUE(pc.ReadMsr(0x1B, &apicBase));
        // A typical value of 0xFEE00900 has both bits of 0x900 set and leaves 0xFEE00000 as the
        // base once the low 12 bits are masked off.
        EXPECT_EQ(apicBase & 0x900, 0x900u) << "enabled (bit 11) on the bootstrap processor (bit 8)";
        EXPECT_NE(apicBase & ~uint64_t{0xFFF}, 0u) << "the local APIC has a base address";
    });
}

TEST_F(RealMachineTest, TheBiosAreaThroughDevMem) {
    // 64 KB from 0xF0000 ends exactly at 1 MB. Only the success of the read is checked, not the
    // contents.
    std::vector<uint8_t> area(0x10000, 0);
    if (!std::filesystem::exists("/dev/mem") || pc.Lockdown() != host::LOCKDOWN_NONE) {
        EXPECT_FALSE(pc.ReadPhysical(0xF0000, area.data(), area.size()));
        GTEST_SKIP() << "no /dev/mem here, or lockdown forbids it; the read fails as it should";
    }
    EXPECT_TRUE(pc.ReadPhysical(0xF0000, area.data(), area.size())) << "allowed below 1 MB, even strictly";
}

// The first block of cpuinfo is processor 0's.
TEST_F(RealMachineTest, MicrocodeRevisionMatchesCpuinfo) {
    const std::string field = CpuinfoField("microcode");
    uint32_t revision = 0;
    bool reported = false;
    // The result is carried out of the lambda so that the assertion below ends the test itself;
    // inside, it would only leave the lambda.
    OnProcessorZero([&] { reported = pc.ReadMicrocodeRevision(&revision); });
    if (field.empty()) {
        GTEST_SKIP() << "this kernel reports no microcode revision";
    }
    ASSERT_TRUE(reported);
    // Base 16 accepts the "0x" prefix that cpuinfo prints. An empty field would make stoul throw,
    // so it is ruled out above.
    EXPECT_EQ(revision, std::stoul(field, nullptr, 16));
}

// Root sees the resource listings with their addresses, and a missing device file is named.
TEST_F(RealMachineTest, TheRoutesReportMatchesWhatTheKernelOffers) {
    // The MSR check below looks at processor 0's device file, so the machine is opened again with
    // the thread on that processor.
    pc.Close();
    OnProcessorZero([&] { ASSERT_EQ(pc.Open(), ERROR_SUCCESS); });
    const std::vector<platform::hw::stRouteRefusal> refusals = pc.RefusedRoutes();
    const auto has = [&](platform::hw::HardwareRoute route, platform::hw::RouteRefusal reason) {
        return std::find_if(refusals.begin(), refusals.end(),
                            [&](const platform::hw::stRouteRefusal& refusal) {
                                return refusal.route == route && refusal.reason == reason;
                            }) != refusals.end();
    };
    constexpr unsigned CAP_SYS_ADMIN_BIT = 21;
    if (host::HasCapability("/proc", CAP_SYS_ADMIN_BIT)) {
        EXPECT_FALSE(has(platform::hw::ROUTE_PORTS, platform::hw::REFUSAL_ADDRESSES_HIDDEN));
        EXPECT_FALSE(has(platform::hw::ROUTE_PHYSICAL_MEMORY, platform::hw::REFUSAL_ADDRESSES_HIDDEN));
    }
    // Comparing the two truth values checks both directions: the refusal is listed when the file
    // is missing, and not listed when it exists.
    EXPECT_EQ(has(platform::hw::ROUTE_MSR, platform::hw::REFUSAL_NO_DEVICE),
              !std::filesystem::exists("/dev/cpu/0/msr"));
    // Under lockdown memory may be refused for another reason, so the device file decides the
    // answer only without it.
    if (pc.Lockdown() == host::LOCKDOWN_NONE) {
        EXPECT_EQ(has(platform::hw::ROUTE_PHYSICAL_MEMORY, platform::hw::REFUSAL_NO_DEVICE),
                  !std::filesystem::exists("/dev/mem"));
    }
}

TEST_F(RealMachineTest, TheTimeStampCounterAndTheClockRun) {
    const uint64_t counter = pc.ReadTimeStampCounter();
    const uint64_t now = pc.MachineClock().NowNanoseconds();
    // One millisecond. Both readings are taken before the sleep, so the counter must have advanced
    // and the clock must show at least the requested time.
    pc.MachineClock().SleepNanoseconds(1000000);
    EXPECT_GT(pc.ReadTimeStampCounter(), counter);
    EXPECT_GE(pc.MachineClock().NowNanoseconds() - now, 1000000u);
    OnProcessorZero([&] { EXPECT_EQ(pc.CurrentProcessor(), 0u); });
}

}  // namespace
