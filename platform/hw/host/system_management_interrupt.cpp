#include "platform/hw/host/system_management_interrupt.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iterator>
#include <sched.h>
#include <sys/io.h>
#include <thread>
#include <unistd.h>

#include "platform/hw/host/system_files.h"

namespace platform::hw::host {
namespace {

constexpr uint32_t SIGNATURE = 0xFEA3;
constexpr uint32_t SECOND_SIGNATURE = 0xFFA3;
constexpr uint32_t FAN_STATE = 0x00A3;
constexpr uint32_t SET_FAN_LEVEL = 0x01A3;
constexpr uint32_t FAN_SPEED = 0x02A3;
constexpr uint32_t TEMPERATURE = 0x10A3;
// The firmware has more functions, some of which take the fans out of its own control: only
// these are ever passed on.
constexpr uint32_t SERVED_FUNCTIONS[] = {SIGNATURE,     SECOND_SIGNATURE, FAN_STATE,
                                         SET_FAN_LEVEL, FAN_SPEED,        TEMPERATURE};
constexpr uint32_t DELL = 0x44454C4C;
constexpr uint32_t DIAG = 0x44494147;

constexpr char KERNEL_DRIVER_NAME[] = "dell_smm";
constexpr char KERNEL_MODULE[] = "/module/dell_smm_hwmon";
constexpr char DELL_VENDOR[] = "Dell";
constexpr int CHANNELS = 4;
// dell-smm-hwmon spreads its fan states evenly over pwm 0-255.
constexpr int HIGHEST_LEVEL = 2;
constexpr int PWM_FULL = 255;
constexpr long MILLIDEGREES = 1000;

constexpr unsigned FIRMWARE_PROCESSOR = 0;

bool WriteNumber(const std::string& path, long value) {
    FILE* file = std::fopen(path.c_str(), "we");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fprintf(file, "%ld\n", value) > 0;
    return std::fclose(file) == 0 && written;
}

// The maker's name is the first word: "Dell Inc.", not a maker whose name holds it.
bool IsDellVendor(const std::string& text) {
    const std::string vendor = text.substr(0, text.find('\n'));
    return vendor.rfind(DELL_VENDOR, 0) == 0 &&
           (vendor.size() == sizeof DELL_VENDOR - 1 || vendor[sizeof DELL_VENDOR - 1] == ' ');
}

}  // namespace

void SystemManagementInterrupt::Refresh() {
    std::string vendor;
    const bool dell =
        ReadFileText(m_sysfsRoot + "/class/dmi/id/sys_vendor", &vendor) == 0 && IsDellVendor(vendor);
    LookForKernelDriver();
    std::lock_guard guard(m_lock);
    m_dellMachine = dell;
}

std::string SystemManagementInterrupt::LookForKernelDriver() {
    const std::string folder = FindHwmonFolder(m_sysfsRoot + "/class/hwmon", KERNEL_DRIVER_NAME);
    std::lock_guard guard(m_lock);
    m_hwmonFolder = folder;
    return folder;
}

// A module that cannot be looked for counts as loaded.
bool SystemManagementInterrupt::KernelModuleLoaded() const {
    return access((m_sysfsRoot + KERNEL_MODULE).c_str(), F_OK) == 0 || errno != ENOENT;
}

bool SystemManagementInterrupt::Serves(uint32_t function) {
    return std::find(std::begin(SERVED_FUNCTIONS), std::end(SERVED_FUNCTIONS), function) !=
           std::end(SERVED_FUNCTIONS);
}

std::string SystemManagementInterrupt::KernelDriverFolder() {
    std::lock_guard guard(m_lock);
    return m_hwmonFolder;
}

bool SystemManagementInterrupt::Trigger(uint32_t registers[4], bool allowPorts) {
    if (!Serves(registers[0])) {
        return false;
    }
    std::unique_lock guard(m_lock);
    const std::string folder = m_hwmonFolder;
    const bool dell = m_dellMachine;
    guard.unlock();
    if (!folder.empty()) {
        return CallKernelDriver(folder, registers);
    }
    // The driver may have loaded since the last look; once it has, the port is its own.
    if (KernelModuleLoaded()) {
        const std::string loaded = LookForKernelDriver();
        return !loaded.empty() && CallKernelDriver(loaded, registers);
    }
    return allowPorts && dell && RaiseThroughPort(registers);
}

// A file that does not read leaves the registers as they were: the call failed.
bool SystemManagementInterrupt::CallKernelDriver(const std::string& folder, uint32_t registers[4]) {
    const uint32_t function = registers[0];
    const uint32_t argument = registers[1];
    const int channel = static_cast<int>(argument & 0xFF);
    const std::string number = std::to_string(channel + 1);
    long value = 0;
    switch (function) {
        case SIGNATURE:
        case SECOND_SIGNATURE:
            registers[0] = DELL;
            registers[3] = DIAG;
            return true;
        case TEMPERATURE:
            if (channel >= CHANNELS || !ReadDecimalFile(folder + "/temp" + number + "_input", &value) ||
                value < 0 || value / MILLIDEGREES > 0xFFFF) {
                return false;
            }
            registers[0] = static_cast<uint32_t>(value / MILLIDEGREES);
            return true;
        case FAN_STATE:
            if (channel >= CHANNELS || !ReadDecimalFile(folder + "/pwm" + number, &value) || value < 0 ||
                value > PWM_FULL) {
                return false;
            }
            registers[0] = static_cast<uint32_t>((value * HIGHEST_LEVEL + PWM_FULL / 2) / PWM_FULL);
            return true;
        case FAN_SPEED:
            if (channel >= CHANNELS || !ReadDecimalFile(folder + "/fan" + number + "_input", &value) ||
                value < 0 || value > 0xFFFF) {
                return false;
            }
            registers[0] = static_cast<uint32_t>(value);
            return true;
        case SET_FAN_LEVEL: {
            const long level = (argument >> 8) & 0xFF;
            if (channel >= CHANNELS || level > HIGHEST_LEVEL ||
                !WriteNumber(folder + "/pwm" + number, level * PWM_FULL / HIGHEST_LEVEL)) {
                return false;
            }
            registers[0] = 0;
            return true;
        }
        default:
            return false;
    }
}

// The firmware's handler reads its request from the registers of the processor that raised
// it, which must be processor 0; the port privilege belongs to that thread alone.
bool SystemManagementInterrupt::RaiseThroughPort(uint32_t registers[4]) {
    bool raised = false;
    std::thread caller([&] {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(FIRMWARE_PROCESSOR, &set);
        if (sched_setaffinity(0, sizeof set, &set) != 0 || iopl(3) != 0) {
            return;
        }
        uint32_t eax = registers[0];
        uint32_t ebx = registers[1];
        uint32_t ecx = registers[2];
        uint32_t edx = registers[3];
        uint32_t esi = 0;
        uint32_t edi = 0;
        asm volatile(
            "outb %%al, $0xb2\n\t"
            "outb %%al, $0x84\n\t"
            : "+a"(eax), "+b"(ebx), "+c"(ecx), "+d"(edx), "+S"(esi), "+D"(edi)
            :
            : "memory");
        registers[0] = eax;
        registers[1] = ebx;
        registers[2] = ecx;
        registers[3] = edx;
        raised = true;
    });
    caller.join();
    return raised;
}

}  // namespace platform::hw::host
