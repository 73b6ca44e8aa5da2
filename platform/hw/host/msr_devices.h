#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "platform/hw/host/file_descriptor.h"

namespace platform::hw::host {

// Model-specific registers through the msr driver's /dev/cpu/N/msr, the register index as
// the file offset. Without the driver (the program never loads it) every access fails; a
// register the processor lacks fails as the driver's EIO. Each processor's file is opened
// at its first access. A write reaches the processor only when the register is on the list
// of those the processor code changes and only its listed bits change; every other write is
// refused without a try. Thread-safe.
class MsrDevices {
public:
    explicit MsrDevices(std::string devRoot) : m_devRoot(std::move(devRoot)) {}

    // Lockdown forbids writes; they are then refused without a try and the files opened
    // for reading only.
    void Open(bool writesAllowed);
    void Close();

    bool Read(unsigned processor, uint32_t index, uint64_t* value);
    bool Write(unsigned processor, uint32_t index, uint64_t value);

    // 0 when the processor's file opens, else the errno of the attempt.
    int OpenError(unsigned processor);
    // True once the kernel refused a write with EPERM.
    bool WriteRefusedByKernel() const { return m_writeRefused.load(std::memory_order_acquire); }

private:
    struct stMsrFile {
        FileDescriptor file;
        int error;
    };

    // The processor's file, tried at the first call; null with the entry's error set when
    // there is none or it may not be written.
    const FileDescriptor* File(unsigned processor, bool forWriting, int* error);

    const std::string m_devRoot;
    std::mutex m_lock;
    bool m_open = false;
    bool m_writesAllowed = false;
    std::atomic<bool> m_writeRefused{false};
    // Every file tried so far, open or not; entries stay where they are until Close.
    std::map<unsigned, stMsrFile> m_files;
};

}  // namespace platform::hw::host
