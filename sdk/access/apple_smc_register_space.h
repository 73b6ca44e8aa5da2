#pragma once

#include <cstdint>

#include "platform/win32_types.h"
#include "sdk/access/register_space.h"

// The Apple System Management Controller, whose readings sit under four-character keys.
// This route drives its port pair directly: data at the I/O space's base, command and
// status four above. Each byte the host sends is acknowledged in the low four bits of the
// status (0x0C after a command, 0x04 after each further byte, 0x05 while an answer byte
// waits); every wait polls a bounded number of times. The space takes no lock: its one
// user holds the SMC's access mutex around each sequence of key operations.
class Apple_SMC_RegisterSpace : public CRegisterSpace {
public:
    static constexpr int MAX_KEY_LENGTH = 32;

    explicit Apple_SMC_RegisterSpace(CPortIOSpace* ioSpace);

    // Keys are read and written by name only.
    int ProcessRequest(CIORequest*) override { return 0; }

    // 1 when all length bytes (at most 32) were read or written.
    virtual int ReadKey(const char* key, uint8_t* buffer, int length);
    virtual int WriteKey(const char* key, const uint8_t* data, int length);
    // The index-th key's four characters, NUL-terminated.
    virtual int GetKeyByIndex(uint32_t index, char key[5]);
    // Five bytes of the key's description, NUL-terminated.
    virtual int GetKeyInfo(const char* key, char info[6]);

    // Each 0 without an I/O space.
    int ReadStatus(uint8_t* status);
    int ReadData(uint8_t* value);
    int WriteCommand(uint8_t command);
    int WriteData(uint8_t value);
    bool WaitStatus(uint8_t expected);

private:
    // The command byte, then the key's characters, each acknowledged.
    bool SendKeyedCommand(uint8_t command, const char* key);
    bool ReadAnswer(uint8_t* buffer, int length);
};

// The same key operations through the hardware-abstraction driver that Apple's Windows
// support installs, where its device opens. Only reads and writes pass: the driver offers no
// key enumeration.
class Apple_SMC_RegisterSpace_HAL : public Apple_SMC_RegisterSpace {
public:
    static constexpr const char* DEVICE_PATH = "\\\\.\\MacHALDriver";

    Apple_SMC_RegisterSpace_HAL();
    ~Apple_SMC_RegisterSpace_HAL() override;

    int ReadKey(const char* key, uint8_t* buffer, int length) override;
    // The driver's request carries two data bytes: longer data is cut, shorter padded.
    int WriteKey(const char* key, const uint8_t* data, int length) override;
    int GetKeyByIndex(uint32_t, char[5]) override { return 0; }
    int GetKeyInfo(const char*, char[6]) override { return 0; }

    HANDLE device;
};
