#include "app/shell/app_mutex.h"

#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

#include "platform/win32_types.h"

namespace {

// Another thread that takes the mutex and holds it until told to let go.
class OtherHolder {
public:
    explicit OtherHolder(CAppMutex& mutex) : m_mutex(mutex) {
        m_thread = std::thread([this] {
            const int result = m_mutex.Wait(INFINITE);
            std::unique_lock<std::mutex> lock(m_lock);
            m_state = 1;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return m_state == 2; });
            if (result == APP_MUTEX_ACQUIRED) {
                m_mutex.Release();
            }
        });
        std::unique_lock<std::mutex> lock(m_lock);
        m_changed.wait(lock, [this] { return m_state == 1; });
    }
    ~OtherHolder() { LetGo(); }
    void LetGo() {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_state = 2;
        }
        m_changed.notify_all();
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }

private:
    CAppMutex& m_mutex;
    std::thread m_thread;
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_state = 0;
};

int WaitOnOtherThread(CAppMutex& mutex, uint32_t milliseconds) {
    int result = -1;
    std::thread other([&] {
        result = mutex.Wait(milliseconds);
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
    EXPECT_EQ(result.load(), -1);
    mutex.Release();
    waiter.join();
    EXPECT_EQ(result.load(), APP_MUTEX_ACQUIRED);
}

}  // namespace
