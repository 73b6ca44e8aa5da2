#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

// The bytes drives answer with, built as the ATA and NVMe standards lay them out.

// ATA strings: padded with blanks, two characters per word, the first in the high byte.
inline void PutAtaString(std::vector<uint8_t>& identify, int word, int length, const std::string& text) {
    for (int i = 0; i < length; ++i) {
        const char character = i < static_cast<int>(text.size()) ? text[i] : ' ';
        identify[2 * word + (i ^ 1)] = static_cast<uint8_t>(character);
    }
}

inline void PutWord(std::vector<uint8_t>& data, int word, uint16_t value) {
    data[2 * word] = static_cast<uint8_t>(value);
    data[2 * word + 1] = static_cast<uint8_t>(value >> 8);
}

struct stAtaIdentity {
    std::string model = "WDC WD10EZEX-00BN5A0";
    std::string serial = "WD-WCC3F1234567";
    std::string firmware = "01.01A01";
    uint16_t majorVersion = 0x01F0;
    uint16_t commandSets = 0x0001;
    uint16_t dataSetManagement = 0;
    uint16_t rotationRate = 7200;
};

inline std::vector<uint8_t> AtaIdentify(const stAtaIdentity& identity = {}) {
    std::vector<uint8_t> identify(512);
    PutAtaString(identify, 27, 40, identity.model);
    PutAtaString(identify, 10, 20, identity.serial);
    PutAtaString(identify, 23, 8, identity.firmware);
    PutWord(identify, 80, identity.majorVersion);
    PutWord(identify, 82, identity.commandSets);
    PutWord(identify, 169, identity.dataSetManagement);
    PutWord(identify, 217, identity.rotationRate);
    return identify;
}

// One SMART attribute: its id and its six raw bytes, lowest first.
struct stSmartAttribute {
    uint8_t id;
    std::vector<uint8_t> raw;
};

// The attributes in table order from entry 0; entry gives a first entry further down.
inline std::vector<uint8_t> SmartData(const std::vector<stSmartAttribute>& attributes, int entry = 0) {
    std::vector<uint8_t> data(512);
    data[0] = 0x10;
    for (const stSmartAttribute& attribute : attributes) {
        uint8_t* at = data.data() + 2 + 12 * entry++;
        at[0] = attribute.id;
        at[1] = 0x32;
        at[3] = 100;
        at[4] = 100;
        std::copy_n(attribute.raw.begin(), std::min<size_t>(attribute.raw.size(), 6), at + 5);
    }
    return data;
}

inline std::vector<uint8_t> NvmeIdentify(const std::string& model, const std::string& serial,
                                         const std::string& firmware) {
    std::vector<uint8_t> identify(4096);
    const auto put = [&](size_t at, size_t length, const std::string& text) {
        for (size_t i = 0; i < length; ++i) {
            identify[at + i] = static_cast<uint8_t>(i < text.size() ? text[i] : ' ');
        }
    };
    identify[0] = 0x86;
    identify[1] = 0x80;
    put(4, 20, serial);
    put(24, 40, model);
    put(64, 8, firmware);
    return identify;
}

// Temperature in kelvin, power cycles and power-on hours as the low 8 bytes of their counters.
inline std::vector<uint8_t> NvmeHealth(uint16_t kelvin, std::vector<uint8_t> cycles,
                                       std::vector<uint8_t> hours) {
    std::vector<uint8_t> log(512);
    log[1] = static_cast<uint8_t>(kelvin);
    log[2] = static_cast<uint8_t>(kelvin >> 8);
    log[3] = 100;
    std::copy_n(cycles.begin(), std::min<size_t>(cycles.size(), 8), log.begin() + 112);
    std::copy_n(hours.begin(), std::min<size_t>(hours.size(), 8), log.begin() + 128);
    return log;
}
