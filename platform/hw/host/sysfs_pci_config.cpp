#include "platform/hw/host/sysfs_pci_config.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>

namespace platform::hw::host {
namespace {

bool Absent(int error) {
    return error == ENOENT || error == ENOTDIR;
}

bool InSpace(uint32_t offset, uint32_t size) {
    return offset <= PCI_CONFIG_SIZE && size <= PCI_CONFIG_SIZE - offset;
}

// The bytes of the access inside the function's space, as the file's size gives it.
uint32_t InFunction(uint64_t space, uint32_t offset, uint32_t size) {
    return offset >= space ? 0 : static_cast<uint32_t>(std::min<uint64_t>(size, space - offset));
}

uint16_t Key(stPciAddress function) {
    return static_cast<uint16_t>(function.bus << 8 | function.device << 3 | function.function);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// The key of a folder named as the kernel names a function of segment 0, "0000:bb:dd.f";
// false for any other name.
bool ParseFunctionName(const char* name, uint16_t* key) {
    if (std::strlen(name) != 12 || std::strncmp(name, "0000:", 5) != 0 || name[7] != ':' || name[10] != '.') {
        return false;
    }
    const int digits[] = {HexDigit(name[5]), HexDigit(name[6]), HexDigit(name[8]), HexDigit(name[9]),
                          HexDigit(name[11])};
    for (int digit : digits) {
        if (digit < 0) {
            return false;
        }
    }
    const int device = digits[2] << 4 | digits[3];
    if (device > 0x1F || digits[4] > 7) {
        return false;
    }
    *key = static_cast<uint16_t>((digits[0] << 4 | digits[1]) << 8 | device << 3 | digits[4]);
    return true;
}

// A read of a function's open file: the bytes inside its space, all ones past it.
bool ReadFunction(const FileDescriptor& file, uint64_t space, uint32_t offset, uint8_t* buffer,
                  uint32_t size) {
    const uint32_t inside = InFunction(space, offset, size);
    if (file.ReadAt(buffer, inside, offset) != inside) {
        return false;
    }
    std::memset(buffer + inside, 0xFF, size - inside);
    return true;
}

}  // namespace

void SysfsPciConfig::ForgetFunctions() {
    std::lock_guard guard(m_functionsLock);
    m_listed = false;
    m_functions.clear();
}

bool SysfsPciConfig::ListFunctions() {
    m_functions.clear();
    DIR* folder = opendir((m_sysfsRoot + "/bus/pci/devices").c_str());
    if (folder == nullptr) {
        m_listed = Absent(errno);
        return m_listed;
    }
    while (const dirent* entry = readdir(folder)) {
        uint16_t key = 0;
        if (ParseFunctionName(entry->d_name, &key)) {
            m_functions.push_back({key, FileDescriptor(), 0});
        }
    }
    closedir(folder);
    std::sort(m_functions.begin(), m_functions.end(),
              [](const stPresentFunction& a, const stPresentFunction& b) { return a.key < b.key; });
    m_listed = true;
    return true;
}

bool SysfsPciConfig::ReadListed(stPciAddress function, uint32_t offset, uint8_t* buffer, uint32_t size) {
    const uint16_t key = Key(function);
    const auto found = std::lower_bound(m_functions.begin(), m_functions.end(), key,
                                        [](const stPresentFunction& a, uint16_t k) { return a.key < k; });
    if (found == m_functions.end() || found->key != key) {
        std::memset(buffer, 0xFF, size);
        return true;
    }
    if (!found->file.IsOpen()) {
        FileDescriptor file(open(ConfigPath(function).c_str(), O_RDONLY | O_CLOEXEC));
        if (!file.IsOpen()) {
            if (!Absent(errno)) {
                return false;
            }
            std::memset(buffer, 0xFF, size);
            return true;
        }
        found->size = file.Size();
        found->file = std::move(file);
    }
    return ReadFunction(found->file, found->size, offset, buffer, size);
}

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
    {
        std::lock_guard guard(m_functionsLock);
        if (m_listed || ListFunctions()) {
            return ReadListed(function, offset, buffer, size);
        }
    }
    const FileDescriptor file(open(ConfigPath(function).c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.IsOpen()) {
        if (!Absent(errno)) {
            return false;
        }
        std::memset(buffer, 0xFF, size);
        return true;
    }
    return ReadFunction(file, file.Size(), offset, buffer, size);
}

bool SysfsPciConfig::SidebandCommand(stPciAddress function, uint32_t offset, uint32_t size) {
    constexpr uint32_t COMMAND = 0xD0;
    constexpr uint32_t COMMAND_SIZE = 4;
    constexpr uint16_t INTEL = 0x8086;
    if (function.bus != 0 || function.device != 0 || function.function != 0 ||
        offset >= COMMAND + COMMAND_SIZE || offset + size <= COMMAND) {
        return false;
    }
    uint8_t vendor[2] = {};
    return ReadConfig(function, 0, vendor, sizeof vendor) && (vendor[0] | vendor[1] << 8) == INTEL;
}

bool SysfsPciConfig::WriteConfig(stPciAddress function, uint32_t offset, const uint8_t* buffer,
                                 uint32_t size) {
    if (!InSpace(offset, size) || !m_writesAllowed.load(std::memory_order_acquire) ||
        SidebandCommand(function, offset, size)) {
        return false;
    }
    const FileDescriptor file(open(ConfigPath(function).c_str(), O_WRONLY | O_CLOEXEC));
    if (!file.IsOpen()) {
        return Absent(errno);
    }
    const uint32_t inside = InFunction(file.Size(), offset, size);
    if (file.WriteAt(buffer, inside, offset) == inside) {
        return true;
    }
    if (errno == EPERM) {
        m_writeRefused.store(true, std::memory_order_release);
    }
    return false;
}

}  // namespace platform::hw::host
