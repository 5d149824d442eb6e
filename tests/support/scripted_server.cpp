#include "scripted_server.h"


#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/time.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <stdexcept>

namespace testing_support {

Step send(std::string text) { return Step{Step::Kind::Send, std::move(text), 0}; }
Step send_repeated(std::string text, std::size_t count) {
    return Step{Step::Kind::SendRepeated, std::move(text), count};
}
Step read_line() { return Step{Step::Kind::ReadLine, {}, 0}; }
Step answer(std::string text) { return Step{Step::Kind::Answer, std::move(text), 0}; }
Step read_until(std::string line) { return Step{Step::Kind::ReadUntil, std::move(line), 0}; }
Step read_bytes(std::size_t count) { return Step{Step::Kind::ReadBytes, {}, count}; }
Step read_data() { return Step{Step::Kind::ReadData, ".\r\n", 0}; }
Step read_to_close() { return Step{Step::Kind::ReadToClose, {}, 0}; }
Step pause(std::chrono::milliseconds duration) {
    return Step{Step::Kind::Pause, {}, static_cast<std::size_t>(duration.count())};
}
Step close_connection() { return Step{Step::Kind::Close, {}, 0}; }
Step reset_connection() { return Step{Step::Kind::Reset, {}, 0}; }
Step start_tls(std::string certificate) {
    return Step{Step::Kind::StartTls, std::move(certificate), 0};
}
Step tls_refused(std::string certificate) {
    return Step{Step::Kind::TlsRefused, std::move(certificate), 0};
}

namespace {

// A listening socket at `host` (an IPv4 or IPv6 address) and `port` (0: the system chooses;
// the port chosen is stored).
int open_loopback_listener(int& port, const std::string& host) {
    const bool ipv6 = host.find(':') != std::string::npos;
    int fd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("scripted server: socket");
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_storage address {};
    socklen_t size = 0;
    void* raw = nullptr;
    if (ipv6) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&address);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(static_cast<std::uint16_t>(port));
        raw = &in6->sin6_addr;
        size = sizeof *in6;
    } else {
        auto* in4 = reinterpret_cast<sockaddr_in*>(&address);
        in4->sin_family = AF_INET;
        in4->sin_port = htons(static_cast<std::uint16_t>(port));
        raw = &in4->sin_addr;
        size = sizeof *in4;
    }
    if (::inet_pton(ipv6 ? AF_INET6 : AF_INET, host.c_str(), raw) != 1) {
        ::close(fd);
        throw std::runtime_error("scripted server: address " + host);
    }
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(fd, 8) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        ::close(fd);
        throw std::runtime_error("scripted server: bind/listen " + host);
    }
    port = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                      : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    return fd;
}

}  // namespace

ScriptedServer::ScriptedServer(Script script, std::chrono::milliseconds time_limit)
    : ScriptedServer(std::vector<Script>{std::move(script)}, time_limit) {}

ScriptedServer::ScriptedServer(std::vector<Script> scripts, std::chrono::milliseconds time_limit)
    : ScriptedServer(std::move(scripts), "127.0.0.1", 0, time_limit) {}

ScriptedServer::ScriptedServer(std::vector<Script> scripts, const std::string& address, int port,
                               std::chrono::milliseconds time_limit)
    : scripts_(std::move(scripts)), deadline_(std::chrono::steady_clock::now() + time_limit) {
    port_ = port;
    listener_ = open_loopback_listener(port_, address);
    if (::pipe2(stop_pipe_, O_CLOEXEC) != 0) {
        ::close(listener_);
        throw std::runtime_error("scripted server: pipe");
    }
    thread_ = std::thread([this] { run(); });
}

void ScriptedServer::stop() {
    char stop = 's';
    ssize_t ignored = ::write(stop_pipe_[1], &stop, 1);
    (void)ignored;
}

ScriptedServer::~ScriptedServer() {
    if (thread_.joinable()) {
        stop();
        thread_.join();
    }
    ::close(listener_);
    ::close(stop_pipe_[0]);
    ::close(stop_pipe_[1]);
}

bool ScriptedServer::wait() {
    if (thread_.joinable()) {
        if (scripts_.empty()) stop();
        thread_.join();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    return failure_.empty();
}

std::string ScriptedServer::failure() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return failure_;
}

std::string ScriptedServer::received() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string all;
    for (const std::string& bytes : received_) all += bytes;
    return all;
}

std::string ScriptedServer::received(std::size_t index) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return index < received_.size() ? received_[index] : std::string();
}

std::size_t ScriptedServer::connections() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_.size();
}

std::string ScriptedServer::tls_server_name() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return tls_server_name_;
}

void ScriptedServer::fail(const std::string& what) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (failure_.empty()) failure_ = what;
}

long long ScriptedServer::remaining_ms() const {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline_ - std::chrono::steady_clock::now());
    return left.count() > 0 ? left.count() : 0;
}

// Results: 1 when `fd` is ready, 0 when the time limit ran out, -1 when stopped or failed.
int ScriptedServer::await(int fd, short events) {
    for (;;) {
        pollfd entries[2] = {{fd, events, 0}, {stop_pipe_[0], POLLIN, 0}};
        int result = ::poll(entries, 2, static_cast<int>(remaining_ms()));
        if (result < 0 && errno == EINTR) continue;
        if (result < 0) return -1;
        if (entries[1].revents != 0) return -1;
        if (result == 0) return 0;
        return 1;
    }
}

// Results: 1 data added, 0 the client closed, -1 time limit reached, -2 stopped.
int ScriptedServer::read_more(int connection, std::size_t index, std::string& pending) {
    if (tls_ == nullptr || SSL_pending(tls_) == 0) {
        int ready = await(connection, POLLIN);
        if (ready == 0) return -1;
        if (ready < 0) return -2;
    }
    char chunk[4096];
    long got = receive_some(connection, chunk, sizeof chunk);
    if (got < 0 && tls_ == nullptr && errno == EINTR) return read_more(connection, index, pending);
    if (got < 0) return 0;  // a reset counts as the client's close
    if (got == 0) return 0;
    pending.append(chunk, static_cast<std::size_t>(got));
    std::lock_guard<std::mutex> lock(mutex_);
    received_[index].append(chunk, static_cast<std::size_t>(got));
    return 1;
}

// Results: 1 and a whole line (with its "\n") in `line`, else as read_more.
int ScriptedServer::pull_line(int connection, std::size_t index, std::string& pending,
                              std::string& line) {
    for (;;) {
        std::size_t end = pending.find('\n');
        if (end != std::string::npos) {
            line = pending.substr(0, end + 1);
            pending.erase(0, end + 1);
            return 1;
        }
        int result = read_more(connection, index, pending);
        if (result <= 0) return result;
    }
}

bool ScriptedServer::send_text(int connection, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        long sent = send_some(connection, text.data() + done, text.size() - done);
        if (sent < 0 && tls_ == nullptr && errno == EINTR) continue;
        if (sent < 0) return false;
        done += static_cast<std::size_t>(sent);
    }
    return true;
}

// Sends `text` `count` times, in batches of about 64 KiB.
bool ScriptedServer::send_repeated_text(int connection, const std::string& text,
                                        std::size_t count) {
    const std::size_t per_batch = text.empty() ? 1 : std::max<std::size_t>(1, 65536 / text.size());
    std::string batch;
    for (std::size_t i = 0; i < per_batch; ++i) batch += text;
    for (std::size_t left = count; left > 0;) {
        const std::size_t now = std::min(left, per_batch);
        if (!send_text(connection, now == per_batch ? batch : batch.substr(0, now * text.size()))) {
            return false;
        }
        left -= now;
    }
    return true;
}

bool ScriptedServer::play(int connection, std::size_t index) {
    const Script& script = scripts_[index];
    std::string pending;
    std::string line;
    for (std::size_t number = 0; number < script.size(); ++number) {
        const Step& step = script[number];
        const std::string where =
            "connection " + std::to_string(index) + " step " + std::to_string(number) + ": ";
        int result = 1;
        switch (step.kind) {
            case Step::Kind::Send:
                if (!send_text(connection, step.text)) {
                    fail(where + "send failed");
                    return false;
                }
                break;
            case Step::Kind::SendRepeated:
                if (!send_repeated_text(connection, step.text, step.count)) {
                    fail(where + "send failed");
                    return false;
                }
                break;
            case Step::Kind::ReadLine:
            case Step::Kind::Answer:
                result = pull_line(connection, index, pending, line);
                if (result == 1 && step.kind == Step::Kind::Answer &&
                    !send_text(connection, step.text)) {
                    fail(where + "send failed");
                    return false;
                }
                break;
            case Step::Kind::ReadUntil:
            case Step::Kind::ReadData:
                do {
                    result = pull_line(connection, index, pending, line);
                } while (result == 1 && line != step.text);
                break;
            case Step::Kind::ReadBytes:
                while (pending.size() < step.count && result == 1) {
                    result = read_more(connection, index, pending);
                }
                if (result == 1) pending.erase(0, step.count);
                break;
            case Step::Kind::ReadToClose:
                while (result == 1) result = read_more(connection, index, pending);
                if (result == 0) return true;
                break;
            case Step::Kind::Pause:
                std::this_thread::sleep_for(std::chrono::milliseconds(step.count));
                break;
            case Step::Kind::Close:
                return true;
            case Step::Kind::Reset: {
                // Closing with a zero linger time sends a reset.
                const linger abort{1, 0};
                ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
                return true;
            }
            case Step::Kind::StartTls:
            case Step::Kind::TlsRefused:
                if (accept_tls(connection, step.text) != (step.kind == Step::Kind::StartTls)) {
                    fail(where + (step.kind == Step::Kind::StartTls
                                      ? "the TLS handshake failed"
                                      : "the client accepted the TLS handshake"));
                    return false;
                }
                if (step.kind == Step::Kind::TlsRefused) return true;
                break;
        }
        if (result == 0) {
            fail(where + "the client closed the connection");
            return false;
        }
        if (result < 0) {
            fail(where + (result == -1 ? "time limit reached while reading"
                                       : "stopped while reading"));
            return false;
        }
    }
    return true;
}

// One connection where none was expected: counted, failed, closed at once.
// Results: false when none could be accepted.
bool ScriptedServer::take_unexpected() {
    int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) return false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        received_.emplace_back();
    }
    fail("a connection was made where none was expected");
    ::close(connection);
    return true;
}

void ScriptedServer::turn_away() {
    while (await(listener_, POLLIN) == 1 && take_unexpected()) {
    }
    // Stopped: a connection the client made just before may still wait to be accepted.
    pollfd entry {listener_, POLLIN, 0};
    while (::poll(&entry, 1, 0) == 1 && take_unexpected()) {
    }
}

void ScriptedServer::run() {
    if (scripts_.empty()) {
        turn_away();
        return;
    }
    for (std::size_t index = 0; index < scripts_.size(); ++index) {
        int ready = await(listener_, POLLIN);
        if (ready <= 0) {
            fail("connection " + std::to_string(index) + " was never made");
            return;
        }
        int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            fail("accept failed");
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            received_.emplace_back();
        }
        bool played = play(connection, index);
        drain(connection, index);
        end_tls();
        if (!resets(connection)) ::shutdown(connection, SHUT_RDWR);
        ::close(connection);
        if (!played) return;
    }
}

// A connection set to close with a reset (reset_connection): an orderly shutdown must not
// come first.
bool ScriptedServer::resets(int connection) {
    linger current{};
    socklen_t size = sizeof current;
    return ::getsockopt(connection, SOL_SOCKET, SO_LINGER, &current, &size) == 0 &&
           current.l_onoff != 0 && current.l_linger == 0;
}

// Record what has already arrived, so that closing does not discard it.
void ScriptedServer::drain(int connection, std::size_t index) {
    // A session's records come in pieces: reads must not wait for the rest.
    ::fcntl(connection, F_SETFL, ::fcntl(connection, F_GETFL) | O_NONBLOCK);
    char chunk[4096];
    for (;;) {
        pollfd entry {connection, POLLIN, 0};
        if ((tls_ == nullptr || SSL_pending(tls_) == 0) && ::poll(&entry, 1, 0) <= 0) break;
        long got = receive_some(connection, chunk, sizeof chunk);
        if (got <= 0) break;
        std::lock_guard<std::mutex> lock(mutex_);
        received_[index].append(chunk, static_cast<std::size_t>(got));
    }
}

long ScriptedServer::send_some(int connection, const char* data, std::size_t length) {
    if (tls_ == nullptr) return ::send(connection, data, length, MSG_NOSIGNAL);
    const int sent = SSL_write(tls_, data, static_cast<int>(std::min<std::size_t>(length, 1 << 20)));
    return sent > 0 ? sent : -1;
}

long ScriptedServer::receive_some(int connection, char* out, std::size_t length) {
    if (tls_ == nullptr) return ::recv(connection, out, length, 0);
    const int got = SSL_read(tls_, out, static_cast<int>(length));
    return got > 0 ? got : 0;
}

bool ScriptedServer::accept_tls(int connection, const std::string& certificate) {
    end_tls();
    tls_context_ = SSL_CTX_new(TLS_server_method());
    if (tls_context_ == nullptr ||
        SSL_CTX_use_certificate_chain_file(tls_context_, (certificate + ".pem").c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(tls_context_, (certificate + ".key").c_str(),
                                    SSL_FILETYPE_PEM) != 1) {
        ERR_clear_error();
        return false;
    }
    tls_ = SSL_new(tls_context_);
    SSL_set_fd(tls_, connection);
    // The session writes with write(2): a client gone must not end the test program.
    ::signal(SIGPIPE, SIG_IGN);
    // A client that never answers must not hold the handshake beyond the time limit.
    const long long left = remaining_ms();
    timeval limit{static_cast<time_t>(left / 1000), static_cast<suseconds_t>(left % 1000 * 1000)};
    ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    const bool accepted = SSL_accept(tls_) == 1;
    ERR_clear_error();
    const char* name = accepted ? SSL_get_servername(tls_, TLSEXT_NAMETYPE_host_name) : nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    tls_server_name_ = name != nullptr ? name : "";
    return accepted;
}

void ScriptedServer::end_tls() {
    if (tls_ != nullptr) SSL_free(tls_);
    if (tls_context_ != nullptr) SSL_CTX_free(tls_context_);
    tls_ = nullptr;
    tls_context_ = nullptr;
}

int unused_port() {
    int port = 0;
    int fd = open_loopback_listener(port, "127.0.0.1");
    ::close(fd);
    return port;
}

bool can_listen_on_standard_ports() { return ::geteuid() == 0; }

std::string private_loopback_address() {
    static std::atomic<unsigned> counter{0};
    const unsigned n = (static_cast<unsigned>(::getpid()) * 64u + counter++) % (250u * 250u);
    return "127.77." + std::to_string(1 + n / 250) + "." + std::to_string(1 + n % 250);
}

}  // namespace testing_support
