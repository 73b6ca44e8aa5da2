#include <filesystem>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string>

#include "platform/kernel/named_object_folder.h"

namespace {

// Every test program keeps its named objects (the single-instance, SDK, driver and hardware
// mutexes) in a folder of its own, so that it shares no name with a copy of the program that
// runs on this machine, nor with another test program running at the same time.
class PrivateNamedObjects : public testing::Environment {
public:
    void SetUp() override {
        std::string pattern = testing::TempDir() + "calvanex-objects-XXXXXX";
        const char* made = mkdtemp(pattern.data());
        ASSERT_NE(made, nullptr) << "no folder for the named objects of the tests";
        m_folder = made;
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
