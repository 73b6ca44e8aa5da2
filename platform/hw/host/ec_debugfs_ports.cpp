#include "platform/hw/host/ec_debugfs_ports.h"

#include <fcntl.h>

#include "platform/hw/host/system_files.h"

namespace platform::hw::host {

namespace {

constexpr uint8_t OUTPUT_FULL = 0x01;
constexpr uint8_t READ_COMMAND = 0x80;
constexpr uint8_t WRITE_COMMAND = 0x81;

constexpr char THINKPAD_HWMON_NAME[] = "thinkpad";
// thinkpad_acpi's temp1-8 come from 0x78-0x7F, temp9-16 from 0xC0-0xC7.
constexpr struct {
    uint8_t firstRegister;
    int firstSensor;
} THINKPAD_TEMPERATURE_RUNS[] = {{0x78, 1}, {0xC0, 9}};
constexpr int THINKPAD_RUN_LENGTH = 8;
constexpr uint8_t THINKPAD_FAN_LOW = 0x84;
constexpr uint8_t THINKPAD_FAN_HIGH = 0x85;
constexpr uint8_t NO_SENSOR = 0x80;

}  // namespace

void EcDebugfsPorts::Open() {
    int fd = open(m_ioPath.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        fd = open(m_ioPath.c_str(), O_RDONLY | O_CLOEXEC);
    }
    m_io = FileDescriptor(fd);
    m_thinkpadFolder = m_io.IsOpen() ? "" : FindHwmonFolder(m_hwmonClassPath, THINKPAD_HWMON_NAME);
    m_state = IDLE;
    m_outputFull = false;
}

void EcDebugfsPorts::Close() {
    m_io.Reset();
    m_thinkpadFolder.clear();
}

bool EcDebugfsPorts::Decodes(uint16_t port) const {
    return (m_io.IsOpen() || !m_thinkpadFolder.empty()) && (port == DATA_PORT || port == COMMAND_PORT);
}

bool EcDebugfsPorts::ReadRegister(uint8_t address, uint8_t* value) const {
    return m_io.IsOpen() ? m_io.ReadAt(value, 1, address) == 1 : ReadThinkpadRegister(address, value);
}

// A temperature file the driver fails to read is a sensor it reports none for.
bool EcDebugfsPorts::ReadThinkpadRegister(uint8_t address, uint8_t* value) const {
    long reading = 0;
    if (address == THINKPAD_FAN_LOW || address == THINKPAD_FAN_HIGH) {
        if (!ReadDecimalFile(m_thinkpadFolder + "/fan1_input", &reading) || reading < 0 || reading > 0xFFFF) {
            return false;
        }
        *value = static_cast<uint8_t>(address == THINKPAD_FAN_LOW ? reading : reading >> 8);
        return true;
    }
    for (const auto& run : THINKPAD_TEMPERATURE_RUNS) {
        if (address < run.firstRegister || address >= run.firstRegister + THINKPAD_RUN_LENGTH) {
            continue;
        }
        const int sensor = run.firstSensor + address - run.firstRegister;
        const std::string path = m_thinkpadFolder + "/temp" + std::to_string(sensor) + "_input";
        *value = ReadDecimalFile(path, &reading) && reading > -128000 && reading < 128000
                     ? static_cast<uint8_t>(static_cast<int8_t>(reading / 1000))
                     : NO_SENSOR;
        return true;
    }
    return false;
}

bool EcDebugfsPorts::Read(uint16_t port, unsigned width, uint32_t* value) {
    if (width != 1) {
        return false;
    }
    if (port == COMMAND_PORT) {
        *value = m_outputFull ? OUTPUT_FULL : 0;
        return true;
    }
    *value = m_output;
    m_outputFull = false;
    return true;
}

bool EcDebugfsPorts::Write(uint16_t port, unsigned width, uint32_t value) {
    if (width != 1) {
        return false;
    }
    const auto byte = static_cast<uint8_t>(value);
    if (port == COMMAND_PORT) {
        m_state = byte == READ_COMMAND ? READ_ADDRESS : byte == WRITE_COMMAND ? WRITE_ADDRESS : IDLE;
        return m_state != IDLE;
    }
    switch (m_state) {
        case READ_ADDRESS:
            m_state = IDLE;
            if (!ReadRegister(byte, &m_output)) {
                return false;
            }
            m_outputFull = true;
            return true;
        case WRITE_ADDRESS:
            m_address = byte;
            m_state = WRITE_VALUE;
            return true;
        case WRITE_VALUE:
            m_state = IDLE;
            return m_io.IsOpen() && m_io.WriteAt(&byte, 1, m_address) == 1;
        case IDLE:
            return false;
    }
    return false;
}

}  // namespace platform::hw::host
