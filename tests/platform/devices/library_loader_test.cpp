#include "platform/devices/library_loader.h"

#include <filesystem>
#include <gtest/gtest.h>

#include "platform/kernel/last_error.h"
#include "platform/kernel/processor_topology.h"
#include "platform/text/utf8.h"

namespace {

class LibraryLoaderTest : public testing::Test {
protected:
    void TearDown() override { platform::ShowAllLibraryFunctions(); }
};

TEST_F(LibraryLoaderTest, FindsTheSystemFunctionsByNameWhatEverTheCaseOfTheLibrary) {
    HMODULE ntdll = LoadLibraryA("NtDll.dll");
    HMODULE kernel32 = LoadLibraryA("kernel32.dll");
    ASSERT_NE(ntdll, nullptr);
    ASSERT_NE(kernel32, nullptr);
    EXPECT_NE(GetProcAddress(ntdll, "NtQuerySystemInformation"), nullptr);
    EXPECT_EQ(GetProcAddress(kernel32, "NtQuerySystemInformation"), nullptr) << "not a kernel32 function";
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    auto count = reinterpret_cast<WORD (*)()>(GetProcAddress(kernel32, "GetActiveProcessorGroupCount"));
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count(), GetActiveProcessorGroupCount());
    EXPECT_EQ(LoadLibraryA("user32.dll"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    EXPECT_TRUE(FreeLibrary(kernel32));
    EXPECT_FALSE(FreeLibrary(nullptr));
}

TEST_F(LibraryLoaderTest, HiddenFunctionIsMissingUntilShownAgain) {
    HMODULE kernel32 = LoadLibraryA("kernel32.dll");
    platform::HideLibraryFunction("SetThreadGroupAffinity", true);
    EXPECT_EQ(GetProcAddress(kernel32, "SetThreadGroupAffinity"), nullptr);
    EXPECT_NE(GetProcAddress(kernel32, "GetThreadGroupAffinity"), nullptr);
    platform::HideLibraryFunction("SetThreadGroupAffinity", false);
    EXPECT_NE(GetProcAddress(kernel32, "SetThreadGroupAffinity"), nullptr);
}

TEST(ModuleFileNameTest, IsTheProgramsOwnFileAndIsCutToTheBuffer) {
    char16_t path[4096] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, 4096);
    ASSERT_GT(length, 0u);
    const std::string file = platform::Utf8FromUtf16(std::u16string(path, length));
    EXPECT_TRUE(std::filesystem::path(file).is_absolute()) << file;
    EXPECT_EQ(std::filesystem::path(file).filename(), "test_platform");
    EXPECT_TRUE(std::filesystem::is_regular_file(file));

    char16_t shortPath[8] = {};
    EXPECT_EQ(GetModuleFileNameW(nullptr, shortPath, 8), 8u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::u16string(shortPath), std::u16string(path, 7));
    EXPECT_EQ(GetModuleFileNameW(LoadLibraryA("kernel32.dll"), path, 4096), 0u) << "only the program's own";
}

}  // namespace
