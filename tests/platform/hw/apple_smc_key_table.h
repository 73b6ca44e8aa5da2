#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/hw/host/applesmc_ports.h"

// The keys as applesmc lists them, by index in name order.
class AppleSmcKeyTable final : public platform::hw::host::AppleSmcKeys {
public:
    explicit AppleSmcKeyTable(std::vector<platform::hw::host::stAppleSmcKey> keys)
        : m_keys(std::move(keys)) {}

    bool Count(long* count) override {
        *count = static_cast<long>(m_keys.size());
        return true;
    }
    bool Name(long index, std::string* name) override {
        ++lookups;
        if (index < 0 || index >= static_cast<long>(m_keys.size())) {
            return false;
        }
        *name = m_keys[index].name;
        return true;
    }
    bool Entry(long index, platform::hw::host::stAppleSmcKey* key) override {
        index += entryShift;
        if (index < 0 || index >= static_cast<long>(m_keys.size())) {
            return false;
        }
        *key = m_keys[index];
        return true;
    }

    int lookups = 0;
    // Entries come from this many indexes further on, as after another program's selection.
    long entryShift = 0;

private:
    std::vector<platform::hw::host::stAppleSmcKey> m_keys;
};
