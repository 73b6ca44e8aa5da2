#include "platform/graphics/library_loads.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

// A load that comes while the last free is closing waits for the close and opens the library
// again, rather than opening first and being closed after.
TEST(LibraryLoadsTest, ALoadDuringTheLastFreeOpensAfterTheClose) {
    platform::graphics::LibraryLoads loads;
    std::atomic<bool> open{false};
    const auto opening = [&] {
        open = true;
        return true;
    };
    ASSERT_TRUE(loads.Load(opening));
    std::thread loading;
    loads.Free([&] {
        loading = std::thread([&] { EXPECT_TRUE(loads.Load(opening)); });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        open = false;
    });
    loading.join();
    EXPECT_TRUE(open);
    EXPECT_TRUE(loads.Loaded());
}

}  // namespace
