#pragma once

#include <cstdint>
#include <string>

#include "platform/hw/host/file_descriptor.h"

namespace platform::hw::host {

// The ACPI embedded controller's ports 0x62/0x66 where the kernel's EC driver owns them:
// the read (0x80) and write (0x81) commands are decoded here and served from the kernel's
// ec_sys debugfs file, one byte per controller register, so that the driver's own
// transactions and the firmware's never meet ours on the ports. Status reads show
// output-buffer-full while an answer waits; other commands are refused. Without the file
// (no ec_sys, or debugfs closed under lockdown) nothing is decoded, and the ports are left
// to the guard, which refuses what the driver claimed. Writes need ec_sys's write_support.
// Without ec_sys, on a ThinkPad whose thinkpad_acpi shows its hwmon files, reads of the
// registers those files come from are served from them: the temperatures of 0x78-0x7F and
// 0xC0-0xC7 (a sensor the driver reports none for reads 0x80, the controller's own mark)
// and the fan's speed at 0x84 (low byte) and 0x85; any other register, and every write, is
// refused. Not thread-safe.
class EcDebugfsPorts {
public:
    static constexpr uint16_t DATA_PORT = 0x62;
    static constexpr uint16_t COMMAND_PORT = 0x66;

    EcDebugfsPorts(std::string ioPath, std::string hwmonClassPath)
        : m_ioPath(std::move(ioPath)), m_hwmonClassPath(std::move(hwmonClassPath)) {}

    void Open();
    void Close();
    bool Decodes(uint16_t port) const;
    bool Read(uint16_t port, unsigned width, uint32_t* value);
    bool Write(uint16_t port, unsigned width, uint32_t value);

private:
    enum State { IDLE, READ_ADDRESS, WRITE_ADDRESS, WRITE_VALUE };

    bool ReadRegister(uint8_t address, uint8_t* value) const;
    bool ReadThinkpadRegister(uint8_t address, uint8_t* value) const;

    const std::string m_ioPath;
    const std::string m_hwmonClassPath;
    FileDescriptor m_io;
    // thinkpad_acpi's hwmon folder, when it stands in for ec_sys.
    std::string m_thinkpadFolder;
    State m_state = IDLE;
    uint8_t m_address = 0;
    uint8_t m_output = 0;
    bool m_outputFull = false;
};

}  // namespace platform::hw::host
