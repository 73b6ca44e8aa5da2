#include <cstddef>
#include <cstdint>
#include <fuzzer/FuzzedDataProvider.h>
#include <string>

#include "platform/hw/host/system_files.h"
#include "platform/hw/host/system_management_interrupt.h"
#include "tests/fuzz/fuzz_files.h"

// Any contents of dell-smm-hwmon's files, as the SMI answers the Dell functions from them:
// a temperature, fan state and speed answered fit their words (a state is a level of 0-2), a
// level is written only as a pwm value of 0-255, and nothing is raised through the port.
namespace {

constexpr const char* FILES[] = {"temp1_input", "temp2_input", "fan1_input", "fan2_input", "pwm1", "pwm2"};
constexpr uint32_t TEMPERATURE = 0x10A3;
constexpr uint32_t FAN_STATE = 0x00A3;
constexpr uint32_t FAN_SPEED = 0x02A3;
constexpr uint32_t SET_FAN_LEVEL = 0x01A3;
constexpr uint32_t CHANNELS = 3;

bool Call(platform::hw::host::SystemManagementInterrupt& smi, uint32_t function, uint32_t argument,
          uint32_t* eax) {
    uint32_t registers[4] = {function, argument, 0, 0};
    const bool answered = smi.Trigger(registers, false);
    *eax = registers[0];
    return answered;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    RemoveFuzzFiles("sys");
    const std::string hwmon = "sys/class/hwmon/hwmon0/";
    WriteFuzzFile(hwmon + "name", "dell_smm\n");
    WriteFuzzFile("sys/class/dmi/id/sys_vendor", input.ConsumeRandomLengthString());
    for (const char* file : FILES) {
        if (input.ConsumeBool()) {
            WriteFuzzFile(hwmon + file, input.ConsumeRandomLengthString());
        }
    }
    platform::hw::host::SystemManagementInterrupt smi(FuzzFolder() + "/sys");
    smi.Refresh();
    Check(!smi.KernelDriverFolder().empty());
    for (uint32_t channel = 0; channel < CHANNELS; ++channel) {
        uint32_t eax = 0;
        if (Call(smi, TEMPERATURE, channel, &eax)) {
            Check(eax <= 0xFFFF);
        }
        if (Call(smi, FAN_STATE, channel, &eax)) {
            Check(eax <= 2);
        }
        if (Call(smi, FAN_SPEED, channel, &eax)) {
            Check(eax <= 0xFFFF);
        }
    }
    uint32_t eax = 0;
    const uint32_t level = input.ConsumeIntegral<uint8_t>();
    if (Call(smi, SET_FAN_LEVEL, level << 8, &eax)) {
        Check(level <= 2);
        std::string written;
        Check(platform::hw::host::ReadFileText(FuzzFolder() + "/" + hwmon + "pwm1", &written) == 0);
        Check(written == "0\n" || written == "127\n" || written == "255\n");
    }
    return 0;
}
