/*
 * Runs one TCP connection, in the clear or through TLS: it resolves names, tries each address in
 * turn, sends whole buffers and reads through a receive buffer. Data comes in by receive_into,
 * which hands over to TLS when tls_ is set; refill stores it between begin_ and end_, and take_run
 * and receive_some consume it from there. close resets all of this and runs before each attempt,
 * so nothing unread passes from one connection to the next. A deadline, when set, caps the plain
 * receives and waits, while sending has its own limit.
 */
#include "net/tcp_connection.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "net/host_address.h"
#include "platform/clock.h"
#include "platform/sockets.h"

namespace net {

namespace {

// Version word asked for at start-up (1.1).
constexpr std::uint16_t kLibraryVersion = 0x0101;
// Linger time on close, in seconds.
constexpr int kLingerSeconds = 5;
// Size of the buffer that receives the local computer's name.
constexpr std::size_t kHostNameSize = 256;
// A receive of at least this many bytes, with nothing buffered, goes straight to the caller.
constexpr std::size_t kDirectReadThreshold = 4096;

int g_live_connections = 0;

bool starts_with_digit(std::string_view name) {
    return !name.empty() && name.front() >= '0' && name.front() <= '9';
}

// Writes the high byte first, whatever the machine's order: 587 is 0x024B and is stored as 02 4B.
std::uint16_t to_network_order(std::uint16_t value) {
    const unsigned char bytes[2] = {static_cast<unsigned char>(value >> 8),
                                    static_cast<unsigned char>(value & 0xFF)};
    std::uint16_t result = 0;
    std::memcpy(&result, bytes, sizeof result);
    return result;
}

// The last failure of the platform layer as a negated number, interrupted calls aside.
bool interrupted() { return platform::last_error() == platform::kErrInterrupted; }
// Must be read before another platform call can replace the last error.
int negated_error() { return -platform::last_error(); }

}  // namespace

TcpConnection::TcpConnection() {
    if (g_live_connections == 0) platform::startup(kLibraryVersion);
    ++g_live_connections;
}

// close comes before the count drops, since it still calls the library that the last connection
// cleans up.
TcpConnection::~TcpConnection() {
    close();
    --g_live_connections;
    if (g_live_connections == 0) platform::cleanup();
}

int TcpConnection::live_count() { return g_live_connections; }

int TcpConnection::connect(std::string_view host, std::string_view service) {
    close();
    std::vector<platform::SocketAddress> addresses;
    // Names that cannot be resolved fail here, before the service is looked at.
    if (!resolve_addresses(host, addresses)) return -platform::kErrHostNotFound;
    return connect_any(addresses, service);
}

// Tries the addresses in order and stops at the first that connects. When all fail, the result is
// the error of the last one tried; an empty list gives "host not found".
int TcpConnection::connect_any(const std::vector<platform::SocketAddress>& addresses,
                               std::string_view service) {
    close();
    const std::int32_t port = resolve_service(service);
    if (port == -1) return -platform::kErrNoData;
    int result = -platform::kErrHostNotFound;
    for (const platform::SocketAddress& address : addresses) {
        result = connect_one(address, static_cast<std::uint16_t>(port & 0xFFFF));
        if (result == 0) {
            connected_ = true;
            return 0;
        }
    }
    return result;
}

// Leaves a socket open only on success, and connected_ is then set by connect_any. A limit on the
// connect comes from connect_limit_ms_, which applies to each address anew.
int TcpConnection::connect_one(const platform::SocketAddress& address, std::uint16_t port) {
    close();
    handle_ = platform::open_stream_socket(address);
    if (handle_ == platform::kInvalidSocket) return -1;
    platform::set_linger(handle_, true, kLingerSeconds);
    platform::set_keepalive(handle_, true);
    platform::set_nodelay(handle_, true);
    if (platform::connect_to(handle_, address, port, connect_limit_ms_) == 0) return 0;
    // Saved before close, whose own platform calls could change the last error.
    const int error = negated_error();
    close();
    return error;
}

// May be called at any time and repeatedly. TLS goes first because its shutdown still needs the
// open socket; setting begin_ and end_ to 0 drops bytes nobody has read.
void TcpConnection::close() {
    if (tls_) {
        tls_->shut_down();
        tls_.reset();
    }
    tls_end_ = 1;
    if (handle_ != platform::kInvalidSocket) {
        platform::shutdown(handle_, 2);
        platform::close_socket(handle_);
    }
    handle_ = platform::kInvalidSocket;
    connected_ = false;
    begin_ = end_ = 0;
}

// Goes on until every byte is taken, retrying at once after an interruption and waiting for room
// after "would block". An empty view returns 0 without a call to the platform's send.
int TcpConnection::send_all(std::string_view bytes) {
    if (tls_) return tls_send_all(bytes);
    send_timed_out_ = false;
    std::size_t count = 0;
    while (count < bytes.size()) {
        const int sent = platform::send_now(handle_, bytes.data() + count, bytes.size() - count);
        if (sent < 0) {
            const int error = platform::last_error();
            if (error != platform::kErrWouldBlock && error != platform::kErrInterrupted)
                return -error;
            if (error == platform::kErrWouldBlock && !await_room()) {
                // Tells our own send limit apart from a "timed out" error that the send itself
                // reports, as both return the same number.
                send_timed_out_ = true;
                return -platform::kErrTimedOut;
            }
            continue;
        }
        count += static_cast<std::size_t>(sent);
    }
    return static_cast<int>(count);
}

// The limit covers one wait, not the whole send: each stall gets the full time again. A limit of
// 2500 ms becomes 2 s and 500000 microseconds. A failed select also counts as room, so that the
// next send brings out the actual error.
bool TcpConnection::await_room() const {
    if (send_limit_ms_ < 0) return platform::select_one(handle_, false, true, false, -1, 0) != 0;
    const int seconds = static_cast<int>(std::min<std::int64_t>(send_limit_ms_ / 1000, INT_MAX));
    const int microseconds = static_cast<int>(send_limit_ms_ % 1000) * 1000;
    return platform::select_one(handle_, false, true, false, seconds, microseconds) != 0;
}

bool TcpConnection::deadline_passed() const {
    return has_deadline() && platform::milliseconds_since_start() >= deadline_ms_;
}

// A negative time stays -1, which select_ms reads as no limit of its own.
int TcpConnection::select_readable(int seconds, bool except) const {
    return select_ms(seconds < 0 ? -1 : std::int64_t{seconds} * 1000, false, except);
}

// Waits for writing or for reading, never both, for the shorter of the given time and what is left
// of the deadline. Asked for 5000 ms with 1200 ms left, it waits 1 s and 200000 microseconds. Once
// the deadline has passed the time is 0, so the socket is only polled.
int TcpConnection::select_ms(std::int64_t milliseconds, bool write, bool except) const {
    if (has_deadline()) {
        const std::int64_t left =
            std::max<std::int64_t>(0, deadline_ms_ - platform::milliseconds_since_start());
        if (milliseconds < 0 || left < milliseconds) milliseconds = left;
    }
    if (milliseconds < 0) return platform::select_one(handle_, !write, write, except, -1, 0);
    const int seconds = static_cast<int>(std::min<std::int64_t>(milliseconds / 1000, INT_MAX));
    const int microseconds = static_cast<int>(milliseconds % 1000) * 1000;
    return platform::select_one(handle_, !write, write, except, seconds, microseconds);
}

// One receive past the buffer, so callers must have used up the buffered bytes first or data would
// come out of order. Without a deadline it simply blocks in recv.
int TcpConnection::receive_into(char* out, std::size_t maximum) {
    if (tls_) return tls_receive(out, maximum);
    for (;;) {
        if (!has_deadline()) {
            const int got = platform::recv(handle_, out, maximum);
            if (got >= 0 || !interrupted()) return got < 0 ? negated_error() : got;
            continue;
        }
        // With a deadline: what is there already is taken at once; only an empty socket is
        // waited for, and never past the deadline.
        if (deadline_passed()) return -platform::kErrTimedOut;
        const int got = platform::recv_now(handle_, out, maximum);
        if (got >= 0) return got;
        if (interrupted()) continue;
        if (platform::last_error() != platform::kErrWouldBlock) return negated_error();
        // Only 0 means that the time ran out. A failed wait goes round again and leaves it to
        // recv_now to report the error.
        if (select_readable(-1, false) == 0) return -platform::kErrTimedOut;
    }
}

// Overwrites the buffer from its start, so it may be called only when nothing is buffered. The
// buffer is allocated on first use and kept for later connections. When the peer has closed,
// begin_ and end_ are both 0; on an error they stay as they were.
int TcpConnection::refill() {
    if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(kReceiveBufferSize);
    const int got = receive_into(buffer_.get(), kReceiveBufferSize);
    if (got < 0) return got;
    begin_ = 0;
    end_ = static_cast<std::size_t>(got);
    return got;
}

// May give fewer bytes than asked for: with 100 buffered and 5000 wanted it returns 100 and does
// not wait for more. A 0 means the peer closed, or that maximum was 0.
int TcpConnection::receive_some(char* out, std::size_t maximum) {
    if (maximum == 0) return 0;
    // A large read skips the extra copy, but only with an empty buffer, since older bytes must go
    // out first.
    if (buffered() == 0 && maximum >= kDirectReadThreshold) return receive_into(out, maximum);
    if (buffered() == 0) {
        const int got = refill();
        if (got <= 0) return got;
    }
    const std::size_t count = std::min(buffered(), maximum);
    std::memcpy(out, buffer_.get() + begin_, count);
    begin_ += count;
    return static_cast<int>(count);
}

// Takes buffered bytes up to and including the first line feed. From "250 OK\r\n354" with enough
// room it takes 8 bytes and leaves "354" for the next call. Both receive_line versions look at the
// last byte taken, so at least one byte must be buffered and maximum must be 1 or more.
std::size_t TcpConnection::take_run(char* out, std::size_t maximum) {
    const char* start = buffer_.get() + begin_;
    std::size_t count = std::min(buffered(), maximum);
    if (const void* found = std::memchr(start, '\n', count))
        count = static_cast<std::size_t>(static_cast<const char*>(found) - start) + 1;
    std::memcpy(out, start, count);
    begin_ += count;
    return count;
}

int TcpConnection::receive_line(char* out, std::size_t maximum) {
    std::size_t stored = 0;
    // The lambda takes one run into the room left and reports whether it ended the line.
    const int result = collect_line(maximum, [&](std::size_t room) {
        stored += take_run(out + stored, room);
        return out[stored - 1] == '\n';
    });
    return result <= 0 ? result : static_cast<int>(stored);
}

// Appends to line without clearing it, and returns only the count of bytes added. On a failure or
// a close, line may already hold part of a line.
int TcpConnection::receive_line(std::string& line, std::size_t maximum) {
    std::size_t stored = 0;
    const int result = collect_line(maximum, [&](std::size_t room) {
        const std::size_t at = line.size();
        // Grows to the most that this run can be, then shrinks to what take_run found, so no
        // separate search for the line feed is needed.
        line.resize(at + std::min(buffered(), room));
        const std::size_t count = take_run(line.data() + at, line.size() - at);
        line.resize(at + count);
        stored += count;
        return line.back() == '\n';
    });
    return result <= 0 ? result : static_cast<int>(stored);
}

int TcpConnection::wait_readable(int seconds) {
    if (!connected_) return 0;
    // Bytes already in the buffer have left the socket, so a select would not see them and could
    // wait for data that is here.
    if (buffered() > 0) return 1;
    if (tls_) return tls_wait_readable(seconds);
    // An exceptional condition counts as ready too, so the caller goes on to receive and meets the
    // error there.
    const int ready = select_readable(seconds, true);
    return ready < 0 ? -1 : (ready > 0 ? 1 : 0);
}

bool TcpConnection::resolve_addresses(std::string_view name,
                                      std::vector<platform::SocketAddress>& addresses) {
    addresses.clear();
    if (name.empty()) return false;
    platform::SocketAddress address;
    // Tried before the digit test because an IPv6 address such as 2001:db8::1 may start with a
    // digit and would otherwise be read as a dotted IPv4 one.
    if (platform::ipv6_address(std::string(without_brackets(name)).c_str(), address)) {
        addresses.push_back(address);
        return true;
    }
    const std::string text(name);
    if (!starts_with_digit(name)) return platform::host_addresses(text.c_str(), addresses) == 1;
    const std::uint32_t ipv4 = platform::inet_addr(text.c_str());
    if (ipv4 == 0xFFFFFFFFu) return false;
    addresses.push_back(platform::ipv4_address(ipv4));
    return true;
}

std::int32_t TcpConnection::resolve_service(std::string_view name) {
    if (name.empty()) return -1;
    if (starts_with_digit(name)) {
        std::uint32_t value = 0;
        for (char digit : name) {
            if (digit < '0' || digit > '9') break;
            // Only the low 16 bits are kept at each step: "70000" reaches 70000 with its last
            // digit and becomes 4464.
            value = (value * 10 + static_cast<std::uint32_t>(digit - '0')) & 0xFFFFu;
        }
        return to_network_order(static_cast<std::uint16_t>(value));
    }
    std::uint16_t port = 0;
    if (!platform::service_by_name(std::string(name).c_str(), "tcp", port)) return -1;
    // Already in network order, so it is not converted as the parsed number above is.
    return port;
}

std::string TcpConnection::local_host_name() {
    char name[kHostNameSize];
    if (platform::host_name(name, sizeof name) != 0 || name[0] == '\0') return "localhost";
    return name;
}

}  // namespace net
