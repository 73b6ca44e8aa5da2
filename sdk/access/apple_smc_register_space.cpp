#include "sdk/access/apple_smc_register_space.h"

#include <algorithm>
#include <cstring>

#include "platform/devices/device_io.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/kernel_object.h"
#include "platform/kernel/processor.h"
#include "sdk/access/io_space.h"

namespace {

constexpr uint32_t DATA_PORT = 0;
constexpr uint32_t COMMAND_PORT = 4;

constexpr uint8_t READ_KEY = 0x10;
constexpr uint8_t WRITE_KEY = 0x11;
constexpr uint8_t KEY_BY_INDEX = 0x12;
constexpr uint8_t KEY_INFO = 0x13;

constexpr uint8_t STATUS_MASK = 0x0F;
constexpr uint8_t COMMAND_TAKEN = 0x0C;
constexpr uint8_t BYTE_TAKEN = 0x04;
constexpr uint8_t ANSWER_WAITING = 0x05;

constexpr int STATUS_POLLS = 400;
// A pause of microseconds between polls: a sleep would cost a whole scheduler tick.
constexpr int PAUSE_CPUIDS = 100;
constexpr uint32_t PAUSE_CPUID_LEAF = 1;
constexpr DWORD AFTER_READ_MS = 5;

constexpr int KEY_CHARACTERS = 4;
constexpr uint8_t KEY_NAME_LENGTH = 4;
constexpr uint8_t KEY_INFO_LENGTH = 5;

constexpr DWORD HAL_READ_KEY = 0x9C402454;
constexpr DWORD HAL_WRITE_KEY = 0x9C402458;
constexpr int HAL_WRITE_DATA_BYTES = 2;

void PauseBetweenPolls() {
    uint32_t registers[4];
    for (int pause = 0; pause < PAUSE_CPUIDS; ++pause) {
        platform::ExecuteCpuid(PAUSE_CPUID_LEAF, 0, registers);
    }
}

bool ValidLength(int length) {
    return length >= 0 && length <= Apple_SMC_RegisterSpace::MAX_KEY_LENGTH;
}

}  // namespace

Apple_SMC_RegisterSpace::Apple_SMC_RegisterSpace(CPortIOSpace* ioSpace)
    : CRegisterSpace(ioSpace, REGSPACE_APPLE_SMC, 0, 0) {}

int Apple_SMC_RegisterSpace::ReadStatus(uint8_t* status) {
    return ioSpace != nullptr && ioSpace->ReadByte(COMMAND_PORT, status) != 0;
}

int Apple_SMC_RegisterSpace::ReadData(uint8_t* value) {
    return ioSpace != nullptr && ioSpace->ReadByte(DATA_PORT, value) != 0;
}

int Apple_SMC_RegisterSpace::WriteCommand(uint8_t command) {
    return ioSpace != nullptr && ioSpace->WriteByte(COMMAND_PORT, command) != 0;
}

int Apple_SMC_RegisterSpace::WriteData(uint8_t value) {
    return ioSpace != nullptr && ioSpace->WriteByte(DATA_PORT, value) != 0;
}

bool Apple_SMC_RegisterSpace::WaitStatus(uint8_t expected) {
    for (int poll = 0; poll < STATUS_POLLS; ++poll) {
        uint8_t status = 0;
        if (ReadStatus(&status) && (status & STATUS_MASK) == (expected & STATUS_MASK)) {
            return true;
        }
        PauseBetweenPolls();
    }
    return false;
}

bool Apple_SMC_RegisterSpace::SendKeyedCommand(uint8_t command, const char* key) {
    if (!WriteCommand(command) || !WaitStatus(COMMAND_TAKEN)) {
        return false;
    }
    for (int character = 0; character < KEY_CHARACTERS; ++character) {
        if (!WriteData(static_cast<uint8_t>(key[character])) || !WaitStatus(BYTE_TAKEN)) {
            return false;
        }
    }
    return true;
}

bool Apple_SMC_RegisterSpace::ReadAnswer(uint8_t* buffer, int length) {
    for (int byte = 0; byte < length; ++byte) {
        if (!WaitStatus(ANSWER_WAITING) || !ReadData(&buffer[byte])) {
            return false;
        }
    }
    return true;
}

// Bytes land in a scratch buffer first, so that a read that fails half-way leaves the
// caller's buffer as it was.
int Apple_SMC_RegisterSpace::ReadKey(const char* key, uint8_t* buffer, int length) {
    if (!ValidLength(length)) {
        return 0;
    }
    uint8_t answer[MAX_KEY_LENGTH] = {};
    if (!SendKeyedCommand(READ_KEY, key) || !WriteData(static_cast<uint8_t>(length)) ||
        !ReadAnswer(answer, length)) {
        return 0;
    }
    std::copy_n(answer, length, buffer);
    Sleep(AFTER_READ_MS);
    return 1;
}

int Apple_SMC_RegisterSpace::WriteKey(const char* key, const uint8_t* data, int length) {
    if (!ValidLength(length) || !SendKeyedCommand(WRITE_KEY, key) ||
        !WriteData(static_cast<uint8_t>(length))) {
        return 0;
    }
    for (int byte = 0; byte < length; ++byte) {
        if (!WaitStatus(BYTE_TAKEN) || !WriteData(data[byte])) {
            return 0;
        }
    }
    return 1;
}

int Apple_SMC_RegisterSpace::GetKeyByIndex(uint32_t index, char key[5]) {
    if (!WriteCommand(KEY_BY_INDEX) || !WaitStatus(COMMAND_TAKEN)) {
        return 0;
    }
    for (int shift = 24; shift >= 0; shift -= 8) {
        if (!WriteData(static_cast<uint8_t>(index >> shift)) || !WaitStatus(BYTE_TAKEN)) {
            return 0;
        }
    }
    uint8_t name[KEY_NAME_LENGTH] = {};
    if (!WriteData(KEY_NAME_LENGTH) || !ReadAnswer(name, KEY_NAME_LENGTH)) {
        return 0;
    }
    std::memcpy(key, name, KEY_NAME_LENGTH);
    key[KEY_NAME_LENGTH] = '\0';
    return 1;
}

int Apple_SMC_RegisterSpace::GetKeyInfo(const char* key, char info[6]) {
    uint8_t answer[KEY_INFO_LENGTH] = {};
    if (!SendKeyedCommand(KEY_INFO, key) || !WriteData(KEY_INFO_LENGTH) ||
        !ReadAnswer(answer, KEY_INFO_LENGTH)) {
        return 0;
    }
    std::memcpy(info, answer, KEY_INFO_LENGTH);
    info[KEY_INFO_LENGTH] = '\0';
    return 1;
}

Apple_SMC_RegisterSpace_HAL::Apple_SMC_RegisterSpace_HAL()
    : Apple_SMC_RegisterSpace(nullptr),
      device(CreateFileA(DEVICE_PATH, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)) {}

Apple_SMC_RegisterSpace_HAL::~Apple_SMC_RegisterSpace_HAL() {
    if (device != INVALID_HANDLE_VALUE) {
        CloseHandle(device);
    }
}

// A short answer is no reading: the bytes it lacks would show as zeros.
int Apple_SMC_RegisterSpace_HAL::ReadKey(const char* key, uint8_t* buffer, int length) {
    if (device == INVALID_HANDLE_VALUE || !ValidLength(length)) {
        return 0;
    }
    char request[KEY_CHARACTERS + 1] = {};
    std::memcpy(request, key, KEY_CHARACTERS);
    uint8_t answer[MAX_KEY_LENGTH] = {};
    DWORD returned = 0;
    if (!DeviceIoControl(device, HAL_READ_KEY, request, sizeof request, answer, static_cast<DWORD>(length),
                         &returned, nullptr) ||
        returned < static_cast<DWORD>(length)) {
        return 0;
    }
    std::copy_n(answer, length, buffer);
    return 1;
}

int Apple_SMC_RegisterSpace_HAL::WriteKey(const char* key, const uint8_t* data, int length) {
    if (device == INVALID_HANDLE_VALUE || !ValidLength(length)) {
        return 0;
    }
    uint8_t request[KEY_CHARACTERS + 1 + HAL_WRITE_DATA_BYTES] = {};
    std::memcpy(request, key, KEY_CHARACTERS);
    std::copy_n(data, std::min(length, HAL_WRITE_DATA_BYTES), request + KEY_CHARACTERS + 1);
    DWORD returned = 0;
    return DeviceIoControl(device, HAL_WRITE_KEY, request, sizeof request, nullptr, 0, &returned, nullptr)
               ? 1
               : 0;
}
