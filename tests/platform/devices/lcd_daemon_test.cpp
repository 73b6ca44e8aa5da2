#include "platform/devices/lcd_daemon.h"

#include <csignal>
#include <cstring>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// The fake client library, opened a second time to read what the manager did with it.
class FakeClient {
public:
    FakeClient() : m_module(dlopen(CALVANEX_FAKE_LCD_CLIENT, RTLD_NOW | RTLD_LOCAL)) {}
    ~FakeClient() {
        if (m_module != nullptr) {
            dlclose(m_module);
        }
    }
    bool Loaded() const { return m_module != nullptr; }
    int Call(const char* name) const { return reinterpret_cast<int (*)()>(dlsym(m_module, name))(); }

private:
    void* m_module;
};

stLcdConnectContext ConnectContext() {
    return {u"Orvik Calvanex", 1, 0, nullptr, nullptr, LCD_INVALID_CONNECTION};
}

TEST(LcdDaemonManagerTest, WithoutItsClientLibraryThereIsNoLcdManager) {
    CLcdDaemonManager missing("libcalvanex-no-such-lcd-client.so.1");
    EXPECT_EQ(missing.Init(), ERROR_MOD_NOT_FOUND);
    stLcdConnectContext context = ConnectContext();
    EXPECT_EQ(missing.Connect(context), ERROR_SERVICE_NOT_ACTIVE);
    EXPECT_EQ(context.connection, LCD_INVALID_CONNECTION);
    EXPECT_EQ(missing.DeInit(), ERROR_SUCCESS);

    CLcdDaemonManager other("libm.so.6");
    EXPECT_EQ(other.Init(), ERROR_PROC_NOT_FOUND) << "a library without the client's functions";
}

// The manager over the fake client library, connected.
class LcdDaemonClientTest : public testing::Test {
protected:
    void SetUp() override {
        if (access(CALVANEX_FAKE_LCD_CLIENT, F_OK) != 0) {
            // An emulated PC's image carries the test programs, not the build tree's modules.
            GTEST_SKIP() << "the fake client library is not on this machine";
        }
        ASSERT_TRUE(client.Loaded());
        ASSERT_EQ(manager.Init(), ERROR_SUCCESS);
        ASSERT_EQ(manager.Connect(connect), ERROR_SUCCESS);
    }

    FakeClient client;
    CLcdDaemonManager manager{CALVANEX_FAKE_LCD_CLIENT};
    stLcdConnectContext connect = ConnectContext();
};

TEST_F(LcdDaemonClientTest, SendsEachPageAsOneBytePerPixelAndClosesItsScreen) {
    EXPECT_EQ(client.Call("fake_daemon_screen_type"), 0) << "the one-byte-per-pixel screen";
    stLcdDeviceDescription description{};
    ASSERT_EQ(manager.Enumerate(connect.connection, 0, description), ERROR_SUCCESS);
    EXPECT_EQ(description.width, 160u);
    EXPECT_EQ(description.height, 43u);
    EXPECT_EQ(manager.Enumerate(connect.connection, 1, description), ERROR_NO_MORE_ITEMS);
    stLcdOpenContext open{connect.connection, 0, nullptr, nullptr, LCD_INVALID_DEVICE};
    ASSERT_EQ(manager.Open(open), ERROR_SUCCESS);

    stLcdBitmap160x43x1 page{LCD_BMP_FORMAT_160x43x1, {}};
    page.pixels[0] = LCD_PIXEL_LIT;
    page.pixels[LCD_BMP_PIXELS - 1] = LCD_PIXEL_LIT;
    EXPECT_EQ(manager.UpdateBitmap(open.device, page, LCD_ASYNC_UPDATE_NORMAL), ERROR_SUCCESS);
    std::vector<uint8_t> received(LCD_BMP_PIXELS + 1);
    size_t got = 0;
    while (got < LCD_BMP_PIXELS) {
        const ssize_t read =
            recv(client.Call("fake_daemon_peer"), received.data() + got, received.size() - got, 0);
        ASSERT_GT(read, 0);
        got += static_cast<size_t>(read);
    }
    EXPECT_EQ(got, static_cast<size_t>(LCD_BMP_PIXELS)) << "the pixels alone, without the format code";
    EXPECT_EQ(std::memcmp(received.data(), page.pixels, LCD_BMP_PIXELS), 0);

    page.format = 0;
    EXPECT_EQ(manager.UpdateBitmap(open.device, page, LCD_ASYNC_UPDATE_NORMAL), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(manager.Close(open.device), ERROR_SUCCESS);
    page.format = LCD_BMP_FORMAT_160x43x1;
    EXPECT_EQ(manager.UpdateBitmap(open.device, page, LCD_ASYNC_UPDATE_NORMAL), ERROR_INVALID_PARAMETER);
    const int closedBefore = client.Call("fake_daemon_closed_screens");
    EXPECT_EQ(manager.Disconnect(connect.connection), ERROR_SUCCESS);
    EXPECT_EQ(client.Call("fake_daemon_closed_screens"), closedBefore + 1);
    EXPECT_EQ(manager.Disconnect(connect.connection), ERROR_INVALID_PARAMETER);
    close(client.Call("fake_daemon_peer"));
}

// The daemon closing its end while the program runs must not end the program.
TEST_F(LcdDaemonClientTest, ADaemonThatWentAwayFailsTheUpdateWithoutABrokenPipeSignal) {
    stLcdOpenContext open{connect.connection, 0, nullptr, nullptr, LCD_INVALID_DEVICE};
    ASSERT_EQ(manager.Open(open), ERROR_SUCCESS);
    close(client.Call("fake_daemon_peer"));
    const stLcdBitmap160x43x1 page{LCD_BMP_FORMAT_160x43x1, {}};
    EXPECT_EQ(manager.UpdateBitmap(open.device, page, LCD_ASYNC_UPDATE_NORMAL), ERROR_DEVICE_NOT_CONNECTED);
    sigset_t pending;
    sigpending(&pending);
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0) << "no signal left waiting either";
}

}  // namespace
