/*
 * Checks that the application mutex belongs to a thread, counts repeated waits by its holder and
 * reports a timeout to others. The holder can always wait again, so whether the mutex is taken is
 * asked from a second thread, through OtherHolder or WaitOnOtherThread.
 */
#include "app/shell/app_mutex.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

#include "platform/win32_types.h"
#include "tests/lock_holder.h"

namespace {

// Another thread holds the mutex until let go.
class OtherHolder : public LockHolder {
public:
    explicit OtherHolder(CAppMutex& mutex)
        : LockHolder([&mutex] { return mutex.Wait(INFINITE) == APP_MUTEX_ACQUIRED; },
                     [&mutex] { mutex.Release(); }) {}
};

int WaitOnOtherThread(CAppMutex& mutex, uint32_t milliseconds) {
    int result = -1;
    std::thread other([&] {
        result = mutex.Wait(milliseconds);
        // Only the thread that acquired it can release it, so this must happen before the thread
        // ends. The mutex is then left as it was found.
        if (result == APP_MUTEX_ACQUIRED) {
            mutex.Release();
        }
    });
    other.join();
    return result;
}

TEST(AppMutexTest, TheHolderMayWaitAgainAndReleasesAsOftenAsItAcquired) {
    CAppMutex mutex;
    ASSERT_EQ(mutex.Wait(5), APP_MUTEX_ACQUIRED);
    ASSERT_EQ(mutex.Wait(INFINITE), APP_MUTEX_ACQUIRED) << "the same thread again";
    EXPECT_EQ(mutex.IsHeldByCurrentThread(), 1);
    EXPECT_EQ(mutex.Release(), 1);
    // Two waits and one release leave a count of one, so another thread is still shut out; the
    // second release frees it.
    EXPECT_EQ(WaitOnOtherThread(mutex, 0), APP_MUTEX_TIMEOUT) << "still held once";
    EXPECT_EQ(mutex.Release(), 1);
    EXPECT_EQ(mutex.IsHeldByCurrentThread(), 0);
    EXPECT_EQ(WaitOnOtherThread(mutex, 0), APP_MUTEX_ACQUIRED);
}

TEST(AppMutexTest, AWaitTimesOutWhileAnotherThreadHoldsIt) {
    CAppMutex mutex;
    OtherHolder holder(mutex);
    EXPECT_EQ(mutex.Wait(5), APP_MUTEX_TIMEOUT);
    EXPECT_EQ(mutex.Wait(0), APP_MUTEX_TIMEOUT);
    EXPECT_EQ(mutex.IsHeldByCurrentThread(), 0);
    holder.LetGo();
    EXPECT_EQ(mutex.Wait(5), APP_MUTEX_ACQUIRED);
    EXPECT_EQ(mutex.Release(), 1);
}

TEST(AppMutexTest, ReleasingWithoutHoldingChangesNothing) {
    CAppMutex mutex;
    EXPECT_EQ(mutex.Release(), 0) << "nobody holds it";
    EXPECT_EQ(mutex.Wait(0), APP_MUTEX_ACQUIRED) << "and it is still free";
    EXPECT_EQ(mutex.Release(), 1);

    // Declared after the mutex, so it is destroyed first, while the mutex it refers to still
    // exists.
    OtherHolder holder(mutex);
    EXPECT_EQ(mutex.Release(), 0) << "another thread holds it";
    EXPECT_EQ(mutex.Wait(0), APP_MUTEX_TIMEOUT) << "and still does";
}

TEST(AppMutexTest, AnEndlessWaitEndsWhenTheHolderLetsGo) {
    CAppMutex mutex;
    ASSERT_EQ(mutex.Wait(INFINITE), APP_MUTEX_ACQUIRED);
    std::atomic<int> result{-1};
    std::thread waiter([&] {
        result = mutex.Wait(INFINITE);
        mutex.Release();
    });
    // This holds whether or not the waiter has reached its wait yet, since this thread has the
    // mutex until the next line.
    EXPECT_EQ(result.load(), -1);
    mutex.Release();
    waiter.join();
    EXPECT_EQ(result.load(), APP_MUTEX_ACQUIRED);
}

}  // namespace
