/*
 * Starts small shell scripts through CreateProcessW and follows them by process handle to their
 * exit code. Script writes an executable file into a temporary folder, and RunToEnd starts it,
 * waits and reads the code. The tests add a program that is still running and texts that name no
 * program file.
 */
#include "platform/kernel/process.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

#include "platform/kernel/kernel_object.h"
#include "platform/kernel/last_error.h"
#include "platform/text/utf8.h"
#include "tests/temp_folder.h"

namespace {

std::string Script(const TempFolder& folder, const std::string& name, const std::string& body) {
    folder.WriteBytes(name, "#!/bin/sh\n" + body + "\n");
    // The program is started as a file of its own, so it needs the execute bit besides the
    // interpreter line.
    chmod(folder.File(name).c_str(), 0700);
    return folder.File(name);
}

DWORD RunToEnd(const std::string& program) {
    PROCESS_INFORMATION process{};
    EXPECT_EQ(CreateProcessW(platform::Utf16FromUtf8(program).c_str(), &process), TRUE) << program;
    EXPECT_EQ(WaitForSingleObject(process.hProcess, INFINITE), WAIT_OBJECT_0);
    DWORD exitCode = 0;
    EXPECT_EQ(GetExitCodeProcess(process.hProcess, &exitCode), TRUE);
    CloseHandle(process.hProcess);
    return exitCode;
}

TEST(ProcessTest, TheProgramRunsToItsExitCode) {
    TempFolder folder;
    EXPECT_EQ(RunToEnd(Script(folder, "seven", "exit 7")), 7u);
    // The shell sends itself signal 9. Death by a signal is reported as 128 plus its number, here
    // 137.
    EXPECT_EQ(RunToEnd(Script(folder, "killed", "kill -9 $$")), 128u + 9u);

    PROCESS_INFORMATION process{};
    ASSERT_EQ(CreateProcessW(platform::Utf16FromUtf8(Script(folder, "slow", "sleep 0.3")).c_str(), &process),
              TRUE);
    DWORD exitCode = 0;
    EXPECT_EQ(GetExitCodeProcess(process.hProcess, &exitCode), TRUE);
    EXPECT_EQ(exitCode, STILL_ACTIVE);
    // The script sleeps 300 ms, so a wait of 10 ms runs out, and the same handle can be waited on
    // again.
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 10), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(WaitForSingleObject(process.hProcess, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(GetExitCodeProcess(process.hProcess, &exitCode), TRUE);
    EXPECT_EQ(exitCode, 0u);
    CloseHandle(process.hProcess);
}

// The text names one program file: blanks and a shell's syntax are part of the name.
TEST(ProcessTest, TheTextIsAPathNeverACommand) {
    TempFolder folder;
    const std::string marker = folder.File("ran");
    const std::string program = Script(folder, "with blank", "touch '" + marker + "'");
    // If a shell saw these texts, the first three would run something; the last two are an empty
    // name and a folder. All must fail alike.
    for (const std::string& text : {program + " --flag", program + "; touch " + marker,
                                    std::string("touch ") + marker, std::string(""), folder.Path()}) {
        PROCESS_INFORMATION process{};
        EXPECT_EQ(CreateProcessW(platform::Utf16FromUtf8(text).c_str(), &process), FALSE) << text;
        EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    }
    EXPECT_FALSE(std::filesystem::exists(marker));
    // The bare path with its blank does run and leaves the marker, which shows that the marker's
    // absence above meant something.
    EXPECT_EQ(RunToEnd(program), 0u);
    EXPECT_TRUE(std::filesystem::exists(marker));
    DWORD exitCode = 0;
    EXPECT_EQ(GetExitCodeProcess(nullptr, &exitCode), FALSE);
}

}  // namespace
