#pragma once

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "sdk/bus/pci_interface.h"
#include "sdk/cpu/cpu_thread.h"
#include "tests/sdk/access/sim_sdk_fixture.h"

// What identification gives one processor, as a row of a test table states it: names, class
// and package codes, and where the row states them, process size and clocks.
constexpr int NOT_STATED = -2;

struct stIdentity {
    const char* name;
    const char* codename;
    const char* stepping;
    int classCode;
    int packageCode;
    float processSize = NOT_STATED;
    int ratedBusClock = NOT_STATED;
    int stockClock = NOT_STATED;
};

inline void ExpectIdentity(const CCPUThread& thread, const stIdentity& expected) {
    EXPECT_STREQ(thread.name, expected.name);
    EXPECT_STREQ(thread.codename, expected.codename);
    EXPECT_STREQ(thread.steppingText, expected.stepping);
    EXPECT_EQ(thread.classCode, expected.classCode);
    EXPECT_EQ(thread.packageCode, expected.packageCode);
    if (expected.processSize != NOT_STATED) {
        EXPECT_FLOAT_EQ(thread.processSize, expected.processSize);
    }
    if (expected.ratedBusClock != NOT_STATED) {
        EXPECT_EQ(thread.ratedBusClock, expected.ratedBusClock);
    }
    if (expected.stockClock != NOT_STATED) {
        EXPECT_EQ(thread.stockClock, expected.stockClock);
    }
}

// A simulated processor built leaf by leaf, identified on the test's thread, with the
// driver loaded as the scan leaves it.
class CPUTest : public SimSdkTest {
protected:
    platform::hw::sim::Processor& Cpu() { return pc.ProcessorAt(0); }

    void Vendor(const char* vendor, uint32_t maxLeaf) {
        uint32_t words[3];
        std::memcpy(words, vendor, sizeof(words));
        Cpu().SetCpuid(0, {maxLeaf, words[0], words[2], words[1]});
    }
    void Leaf(uint32_t leaf, uint32_t eax, uint32_t ebx = 0, uint32_t ecx = 0, uint32_t edx = 0) {
        Cpu().SetCpuid(leaf, {eax, ebx, ecx, edx});
    }
    void Subleaf(uint32_t leaf, uint32_t subleaf, uint32_t eax, uint32_t ebx = 0, uint32_t ecx = 0,
                 uint32_t edx = 0) {
        Cpu().SetCpuid(leaf, subleaf, {eax, ebx, ecx, edx});
    }
    // Leaves 0x80000002-0x80000004, padded with zeros.
    void Brand(const std::string& text) {
        uint32_t words[12] = {};
        std::memcpy(words, text.data(), std::min<size_t>(text.size(), sizeof(words)));
        for (uint32_t part = 0; part < 3; ++part) {
            Leaf(0x80000002 + part, words[4 * part], words[4 * part + 1], words[4 * part + 2],
                 words[4 * part + 3]);
        }
    }
    // The SDK's PCI interface over the functions placed so far.
    CPCIInterface* ScanPci() {
        if (sdk->pciInterface == nullptr) {
            EXPECT_EQ(sdk->CreatePCIInterface(), 1);
        }
        sdk->pciInterface->ScanDevices();
        return sdk->pciInterface;
    }
    std::unique_ptr<CCPUThread> Identified() {
        auto thread = std::make_unique<CCPUThread>();
        thread->Identify();
        return thread;
    }
};
