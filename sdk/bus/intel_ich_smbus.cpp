#include "sdk/bus/intel_ich_smbus.h"

#include "sdk/bus/ich_smbus_engine.h"

namespace {

constexpr int ICH1_POLL_COUNT = 1000;
constexpr int ICH4_POLL_COUNT = 200;

}  // namespace

Intel_ICH1_SMBusRegisterSpace::Intel_ICH1_SMBusRegisterSpace(CIOSpace* ioSpace)
    : CSMBusRegisterSpace(ioSpace) {
    pollCount = ICH1_POLL_COUNT;
}

// The engine runs with the first ICH's poll count whatever the family sets.
int Intel_ICH1_SMBusRegisterSpace::ReadByteData(uint8_t address, uint32_t command, uint8_t* value) {
    return ioSpace != nullptr
               ? CIchSMBusEngine(ioSpace, ICH1_POLL_COUNT).ReadByteData(address, command, value)
               : 0;
}

int Intel_ICH1_SMBusRegisterSpace::ReadWordData(uint8_t address, uint32_t command, uint8_t* low,
                                                uint8_t* high) {
    return ioSpace != nullptr
               ? CIchSMBusEngine(ioSpace, ICH1_POLL_COUNT).ReadWordData(address, command, low, high)
               : 0;
}

int Intel_ICH1_SMBusRegisterSpace::BlockRead(uint8_t address, uint32_t command, uint8_t* buffer) {
    return ioSpace != nullptr ? CIchSMBusEngine(ioSpace, ICH1_POLL_COUNT).BlockRead(address, command, buffer)
                              : -1;
}

int Intel_ICH1_SMBusRegisterSpace::WriteByteData(uint8_t address, uint32_t command, uint8_t value) {
    return ioSpace != nullptr
               ? CIchSMBusEngine(ioSpace, ICH1_POLL_COUNT).WriteByteData(address, command, value)
               : 0;
}

int Intel_ICH1_SMBusRegisterSpace::WriteWordData(uint8_t address, uint32_t command, uint8_t low,
                                                 uint8_t high) {
    return ioSpace != nullptr
               ? CIchSMBusEngine(ioSpace, ICH1_POLL_COUNT).WriteWordData(address, command, low, high)
               : 0;
}

int Intel_ICH1_SMBusRegisterSpace::BlockWrite(uint8_t address, uint32_t command, uint8_t* buffer, int count) {
    return ioSpace != nullptr
               ? CIchSMBusEngine(ioSpace, ICH1_POLL_COUNT).BlockWrite(address, command, buffer, count)
               : -1;
}

Intel_ICH4_SMBusRegisterSpace::Intel_ICH4_SMBusRegisterSpace(CIOSpace* ioSpace)
    : CSMBusRegisterSpace(ioSpace) {
    pollCount = ICH4_POLL_COUNT;
}

// The byte and word transactions run as on the first ICH, with its poll count.
int Intel_ICH4_SMBusRegisterSpace::ReadByteData(uint8_t address, uint32_t command, uint8_t* value) {
    return ioSpace != nullptr
               ? CIchSMBusEngine(ioSpace, ICH1_POLL_COUNT).ReadByteData(address, command, value)
               : 0;
}

int Intel_ICH4_SMBusRegisterSpace::ReadWordData(uint8_t address, uint32_t command, uint8_t* low,
                                                uint8_t* high) {
    return ioSpace != nullptr
               ? CIchSMBusEngine(ioSpace, ICH1_POLL_COUNT).ReadWordData(address, command, low, high)
               : 0;
}

int Intel_ICH4_SMBusRegisterSpace::WriteByteData(uint8_t address, uint32_t command, uint8_t value) {
    return ioSpace != nullptr
               ? CIchSMBusEngine(ioSpace, ICH1_POLL_COUNT).WriteByteData(address, command, value)
               : 0;
}

int Intel_ICH4_SMBusRegisterSpace::WriteWordData(uint8_t address, uint32_t command, uint8_t low,
                                                 uint8_t high) {
    return ioSpace != nullptr
               ? CIchSMBusEngine(ioSpace, ICH1_POLL_COUNT).WriteWordData(address, command, low, high)
               : 0;
}

int Intel_ICH4_SMBusRegisterSpace::BlockRead(uint8_t address, uint32_t command, uint8_t* buffer) {
    return ioSpace != nullptr ? CIchSMBusEngine(ioSpace, pollCount).BlockReadByBytes(address, command, buffer)
                              : -1;
}

int Intel_ICH4_SMBusRegisterSpace::BlockWrite(uint8_t address, uint32_t command, uint8_t* buffer, int count) {
    return ioSpace != nullptr
               ? CIchSMBusEngine(ioSpace, pollCount).BlockWriteByBytes(address, command, buffer, count)
               : -1;
}

int Intel_Z170_SMBusRegisterSpace::BlockRead(uint8_t address, uint32_t command, uint8_t* buffer) {
    return ioSpace != nullptr
               ? CIchSMBusEngine(ioSpace, ICH4_POLL_COUNT).BlockReadBuffered(address, command, buffer)
               : -1;
}
