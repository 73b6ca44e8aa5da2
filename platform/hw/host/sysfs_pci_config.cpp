#include "platform/hw/host/sysfs_pci_config.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

#include "platform/hw/host/file_descriptor.h"

namespace platform::hw::host {
namespace {

bool Absent(int error) {
    return error == ENOENT || error == ENOTDIR;
}

bool InSpace(uint32_t offset, uint32_t size) {
    return offset <= PCI_CONFIG_SIZE && size <= PCI_CONFIG_SIZE - offset;
}

// The bytes of the access inside the function's space, as the file's size gives it.
uint32_t InFunction(const FileDescriptor& file, uint32_t offset, uint32_t size) {
    const uint64_t space = file.Size();
    return offset >= space ? 0 : static_cast<uint32_t>(std::min<uint64_t>(size, space - offset));
}

}  // namespace

std::string SysfsPciConfig::ConfigPath(stPciAddress function) const {
    char name[32];
    std::snprintf(name, sizeof(name), "/0000:%02x:%02x.%x/config", function.bus, function.device,
                  function.function);
    return m_sysfsRoot + "/bus/pci/devices" + name;
}

bool SysfsPciConfig::ReadConfig(stPciAddress function, uint32_t offset, uint8_t* buffer, uint32_t size) {
    if (!InSpace(offset, size)) {
        return false;
    }
    // An empty read may come without a buffer, which no library call may be given.
    if (size == 0) {
        return true;
    }
    const FileDescriptor file(open(ConfigPath(function).c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.IsOpen()) {
        if (!Absent(errno)) {
            return false;
        }
        std::memset(buffer, 0xFF, size);
        return true;
    }
    const uint32_t inside = InFunction(file, offset, size);
    if (file.ReadAt(buffer, inside, offset) != inside) {
        return false;
    }
    std::memset(buffer + inside, 0xFF, size - inside);
    return true;
}

bool SysfsPciConfig::WriteConfig(stPciAddress function, uint32_t offset, const uint8_t* buffer,
                                 uint32_t size) {
    if (!InSpace(offset, size) || !m_writesAllowed.load(std::memory_order_acquire)) {
        return false;
    }
    const FileDescriptor file(open(ConfigPath(function).c_str(), O_WRONLY | O_CLOEXEC));
    if (!file.IsOpen()) {
        return Absent(errno);
    }
    const uint32_t inside = InFunction(file, offset, size);
    if (file.WriteAt(buffer, inside, offset) == inside) {
        return true;
    }
    if (errno == EPERM) {
        m_writeRefused.store(true, std::memory_order_release);
    }
    return false;
}

}  // namespace platform::hw::host
