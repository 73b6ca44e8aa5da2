#include "sdk/bus/amd_am755_smbus.h"

#include "platform/kernel/clock.h"
#include "sdk/access/io_space.h"

namespace {

constexpr int POLL_COUNT = 200;

enum : uint32_t {
    GLOBAL_STATUS = 0x0,
    GLOBAL_ENABLE = 0x2,
    HOST_ADDRESS = 0x4,
    HOST_DATA = 0x6,
    HOST_COMMAND = 0x8,
};

enum : uint16_t {
    STATUS_BUSY = 0x0808,
    STATUS_HOST_BUSY = 0x0008,
    // Protocol error, collision, time-out.
    STATUS_ERRORS = 0x0026,
    STATUS_CLEAR = 0x0037,
    CONTROL_BYTE_DATA_START = 0x000A,
    CONTROL_ABORT = 0x0020,
};

constexpr uint32_t LAST_BYTE_REGISTER = 255;

}  // namespace

AMD_AM755_SMBusRegisterSpace::AMD_AM755_SMBusRegisterSpace(CIOSpace* ioSpace) : CSMBusRegisterSpace(ioSpace) {
    pollCount = POLL_COUNT;
}

bool AMD_AM755_SMBusRegisterSpace::WaitWhile(uint16_t bits, uint16_t* status) {
    for (int i = 0; i <= pollCount; ++i) {
        if (!ioSpace->ReadWord(GLOBAL_STATUS, status)) {
            return false;
        }
        if ((*status & bits) == 0) {
            return true;
        }
        Sleep(0);
    }
    return true;
}

int AMD_AM755_SMBusRegisterSpace::Abort(uint16_t control) {
    ioSpace->WriteWord(GLOBAL_ENABLE, control | CONTROL_ABORT);
    ioSpace->WriteWord(GLOBAL_STATUS, STATUS_CLEAR);
    return 0;
}

int AMD_AM755_SMBusRegisterSpace::ReadByteData(uint8_t address, uint32_t command, uint8_t* value) {
    if (ioSpace == nullptr || command > LAST_BYTE_REGISTER) {
        return 0;
    }
    ioSpace->WriteWord(HOST_ADDRESS, static_cast<uint16_t>(address << 1 | 1));
    ioSpace->WriteByte(HOST_COMMAND, static_cast<uint8_t>(command));
    uint16_t control = 0;
    uint16_t status = 0;
    if (!WaitWhile(STATUS_BUSY, &status) || !ioSpace->ReadWord(GLOBAL_ENABLE, &control)) {
        return 0;
    }
    if ((status & STATUS_BUSY) != 0) {
        return Abort(control);
    }
    ioSpace->WriteWord(GLOBAL_ENABLE, control | CONTROL_BYTE_DATA_START);
    if (!WaitWhile(STATUS_HOST_BUSY, &status)) {
        return 0;
    }
    if ((status & STATUS_HOST_BUSY) != 0) {
        return Abort(control);
    }
    ioSpace->WriteWord(GLOBAL_STATUS, STATUS_CLEAR);
    uint16_t data = 0;
    if ((status & STATUS_ERRORS) != 0 || !ioSpace->ReadWord(HOST_DATA, &data)) {
        return 0;
    }
    *value = static_cast<uint8_t>(data);
    return 1;
}
