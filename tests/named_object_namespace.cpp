#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <unistd.h>

#include "platform/kernel/named_object_folder.h"

namespace {

// Every test program keeps its named objects (the single-instance, SDK, driver and hardware
// mutexes) in a folder of its own, so that it shares no name with a copy of the program that
// runs on this machine, nor with another test program running at the same time. The folder is
// made at its first use: a death test's child, which starts the test program again and never
// ends it, leaves none behind unless it used one.
class PrivateNamedObjects : public testing::Environment {
public:
    void SetUp() override {
        std::random_device random;
        const uint64_t nonce = (static_cast<uint64_t>(random()) << 32) | random();
        m_folder =
            testing::TempDir() + "calvanex-objects-" + std::to_string(getpid()) + "-" + std::to_string(nonce);
        platform::UseNamedObjectFolder(m_folder);
    }
    void TearDown() override {
        platform::UseNamedObjectFolder({});
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

private:
    std::string m_folder;
};

testing::Environment* const g_privateNamedObjects =
    testing::AddGlobalTestEnvironment(new PrivateNamedObjects);

}  // namespace
