#include "platform/kernel/last_error.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

TEST(LastErrorTest, EachThreadHasItsOwn) {
    SetLastError(ERROR_ACCESS_DENIED);
    DWORD seenByThread = 0xFFFFFFFF;
    DWORD keptByThread = 0;
    std::thread([&] {
        seenByThread = GetLastError();
        SetLastError(ERROR_NOT_OWNER);
        keptByThread = GetLastError();
    }).join();
    EXPECT_EQ(seenByThread, ERROR_SUCCESS) << "a new thread starts without an error";
    EXPECT_EQ(keptByThread, ERROR_NOT_OWNER);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

}  // namespace
