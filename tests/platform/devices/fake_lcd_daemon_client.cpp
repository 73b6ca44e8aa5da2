// A stand-in for the keyboard LCD daemon's client library: each screen is one end of a socket
// pair whose other end the test reads. Sends use plain send(), as the real library does, so a
// closed peer raises SIGPIPE.
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_peer = -1;
int g_screenType = -1;
int g_closed = 0;

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int new_g15_screen(int screenType) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) {
        return -1;
    }
    g_screenType = screenType;
    g_peer = ends[1];
    return ends[0];
}

__attribute__((visibility("default"))) int g15_close_screen(int screen) {
    ++g_closed;
    return close(screen);
}

__attribute__((visibility("default"))) int g15_send(int screen, char* buffer, unsigned int length) {
    return static_cast<int>(send(screen, buffer, length, 0));
}

__attribute__((visibility("default"))) int fake_daemon_peer() {
    return g_peer;
}

__attribute__((visibility("default"))) int fake_daemon_screen_type() {
    return g_screenType;
}

__attribute__((visibility("default"))) int fake_daemon_closed_screens() {
    return g_closed;
}
}
