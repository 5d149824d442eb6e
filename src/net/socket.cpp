/*
 * Moves bytes and lines over one platform socket and turns the platform layer's last error into
 * negated results. The constructor opens nothing: handle and connected are set elsewhere, and the
 * waits give 0 until connected is set. Calls that were interrupted are repeated; on "would block",
 * receive and peek return 0, while send_all and receive_line wait and go on. The objects share one
 * count, which ties the library's start-up and clean-up to the first and last of them.
 */
#include "net/socket.h"

#include "platform/sockets.h"

namespace {

// Socket objects alive; the socket library is started with the first and cleaned up after the last.
std::int32_t g_live_sockets = 0;

// Version word asked for at start-up (1.1).
constexpr std::uint16_t kLibraryVersion = 0x0101;

// Flags of wait().
constexpr int kWaitRead = 1;
constexpr int kWaitWrite = 2;
constexpr int kWaitExcept = 4;

}  // namespace

Socket::Socket(std::int32_t mode_bits, char line_terminator)
    : mode(mode_bits), connected(0), handle(-1), port(-1), terminator(line_terminator) {
    if (g_live_sockets == 0) platform::startup(kLibraryVersion);
    ++g_live_sockets;
}

// The socket must be closed before the count drops, because the last object's clean-up ends the
// library that close still needs.
Socket::~Socket() {
    Socket::close();
    --g_live_sockets;
    if (g_live_sockets == 0) platform::cleanup();
}

std::int32_t Socket::live_count() { return g_live_sockets; }

int Socket::close() {
    // The check on handle makes a repeated close harmless, as when the destructor runs after an
    // explicit close.
    if (handle != -1) {
        platform::shutdown(handle, 2);
        platform::close_socket(handle);
        handle = -1;
        connected = 0;
    }
    return 1;
}

int Socket::receive(char* buffer, int length) {
    for (;;) {
        int got = platform::recv(handle, buffer, length, false);
        if (got >= 0) return got;
        int error = platform::last_error();
        if (error == platform::kErrInterrupted) continue;
        // 0 thus stands both for a closed peer and for nothing waiting on a non-blocking socket.
        if (error == platform::kErrWouldBlock) return 0;
        return -error;
    }
}

int Socket::peek(char* buffer, int length) {
    for (;;) {
        int got = platform::recv(handle, buffer, length, true);
        if (got >= 0) return got;
        int error = platform::last_error();
        if (error == platform::kErrInterrupted) continue;
        if (error == platform::kErrWouldBlock) return 0;
        return -error;
    }
}

// Keeps its place in count: with 10 bytes to send and 4 taken by the first call, the next call
// offers the 6 bytes from data + 4. An error discards that count, so the caller cannot tell how
// much went out.
int Socket::send_all(const char* data, int length) {
    int count = 0;
    for (;;) {
        int sent = platform::send(handle, data + count, length - count);
        if (sent < 0) {
            int error = platform::last_error();
            if (error != platform::kErrWouldBlock && error != platform::kErrInterrupted) {
                return -error;
            }
            wait_writable(-1, 0);
            continue;
        }
        count += sent;
        if (count >= length) return count;
        wait_writable(-1, 0);
    }
}

int Socket::receive_line(char* buffer, int maximum) {
    int stored = 0;
    for (;;) {
        // A full buffer ends the call without a terminator; the rest of the line comes with the
        // next call. A maximum of 0 returns 0 without receiving.
        if (stored >= maximum) return stored;
        // The run of buffered bytes up to the terminator in one step; bytes behind the line end
        // stay in the platform layer's buffer.
        int got = platform::recv_until(handle, buffer + stored, maximum - stored, terminator);
        if (got < 0) {
            int error = platform::last_error();
            if (error == platform::kErrInterrupted) continue;
            if (error == platform::kErrWouldBlock) {
                if (wait_readable(-1, 0) < 0) return -platform::last_error();
                continue;
            }
            return -error;
        }
        if (got == 0) return 0;
        stored += got;
        if (buffer[stored - 1] == terminator) return stored;
    }
}

int Socket::wait(int seconds, int microseconds, int flags) {
    if (connected == 0) return 0;
    // Bytes already received and waiting in the platform layer: readable, no system call.
    if ((flags & kWaitRead) != 0 && platform::buffered(handle) > 0) return 1;
    int result = platform::select_one(handle, (flags & kWaitRead) != 0, (flags & kWaitWrite) != 0,
                                      (flags & kWaitExcept) != 0, seconds, microseconds);
    return result < 0 ? -1 : result;
}

int Socket::wait_readable_or_error(int seconds, int microseconds) {
    return wait(seconds, microseconds, kWaitRead | kWaitExcept);
}

int Socket::wait_readable(int seconds, int microseconds) {
    return wait(seconds, microseconds, kWaitRead);
}

int Socket::wait_writable(int seconds, int microseconds) {
    return wait(seconds, microseconds, kWaitWrite);
}

int Socket::wait_exception(int seconds, int microseconds) {
    return wait(seconds, microseconds, kWaitExcept);
}
