/*
 * Plays scripted conversations over loopback sockets: small functions build Step values, and a
 * server thread accepts connections in turn and interprets one script on each. Incoming bytes go
 * both to a pending buffer, from which the steps take lines and counts, and to a lasting record
 * for the test. Sending and receiving switch to a TLS session while one exists. The mutex guards
 * the record, the failure text and the TLS server name, which the test's thread may read while the
 * server runs; the session pointers belong to the server thread. Waits made through await share
 * one deadline, set at construction, and end early on a stop.
 */
#include "scripted_server.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>

#include "test_sockets.h"

namespace testing_support {

Step send(std::string text) { return Step{Step::Kind::Send, std::move(text), 0}; }
Step send_repeated(std::string text, std::size_t count) {
    return Step{Step::Kind::SendRepeated, std::move(text), count};
}
Step read_line() { return Step{Step::Kind::ReadLine, {}, 0}; }
Step answer(std::string text) { return Step{Step::Kind::Answer, std::move(text), 0}; }
Step read_until(std::string line) { return Step{Step::Kind::ReadUntil, std::move(line), 0}; }
Step read_bytes(std::size_t count) { return Step{Step::Kind::ReadBytes, {}, count}; }
// The end marker is stored as the step's text, which lets play handle this step in the same branch
// as read_until.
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

using namespace sockets;

ScriptedServer::ScriptedServer(Script script, std::chrono::milliseconds time_limit)
    : ScriptedServer(std::vector<Script>{std::move(script)}, time_limit) {}

ScriptedServer::ScriptedServer(std::vector<Script> scripts, std::chrono::milliseconds time_limit)
    : ScriptedServer(std::move(scripts), "127.0.0.1", 0, time_limit) {}

ScriptedServer::ScriptedServer(std::vector<Script> scripts, const std::string& address, int port,
                               std::chrono::milliseconds time_limit)
    : scripts_(std::move(scripts)), deadline_(std::chrono::steady_clock::now() + time_limit) {
    port_ = port;
    // listen_at takes port_ by reference and stores the real port there when 0 was asked for, so
    // port() is right before the thread starts.
    listener_ = listen_at(address, port_);
    try {
        stop_pair_ = make_wake_pair();
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the listener has
        // to be closed by hand.
        sockets::close(listener_);
        throw;
    }
    // Started last, in the body: run() uses the listener, the stop pair, the mutex and the record,
    // and the last two are declared after thread_, so they would not yet exist if the thread began
    // in the initializer list.
    thread_ = std::thread([this] { run(); });
}

void ScriptedServer::stop() {
    const char stop = 's';
    // One byte is enough: await watches the other end of the pair, and a thread blocked there
    // returns with -1.
    send_some(stop_pair_.wake, &stop, 1);
}

ScriptedServer::~ScriptedServer() {
    if (thread_.joinable()) {
        stop();
        thread_.join();
    }
    // The sockets may be closed only after the join, because the server thread waits on them until
    // it ends. After wait() the thread is no longer joinable and only the closing is left.
    sockets::close(listener_);
    sockets::close(stop_pair_.watch);
    sockets::close(stop_pair_.wake);
}

bool ScriptedServer::wait() {
    if (thread_.joinable()) {
        // Without scripts the thread would sit waiting for connections until the deadline, so it
        // is told to end. With scripts it is left to finish them or run out of time. A second call
        // skips the join and gives the same verdict.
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

// Keeps the first failure, since later ones may only follow from it. It takes mutex_ itself, which
// is not recursive, so callers must not hold it.
void ScriptedServer::fail(const std::string& what) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (failure_.empty()) failure_ = what;
}

long long ScriptedServer::remaining_ms() const {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline_ - std::chrono::steady_clock::now());
    // Past the deadline the result stays at 0, never negative, so a wait begun then is only a
    // check of what is ready now.
    return left.count() > 0 ? left.count() : 0;
}

// Results: 1 when `fd` is ready, 0 when the time limit ran out, -1 when stopped or failed.
int ScriptedServer::await(Socket socket, bool write) {
    return wait_for(socket, write, stop_pair_.watch, remaining_ms());
}

// Results: 1 data added, 0 the client closed, -1 time limit reached, -2 stopped.
int ScriptedServer::read_more(Socket connection, std::size_t index, std::string& pending) {
    // Decrypted bytes may already sit inside the session while the socket itself has nothing to
    // read. Waiting on the socket in that case could last until the deadline with the data at
    // hand.
    if (tls_ == nullptr || SSL_pending(tls_) == 0) {
        int ready = await(connection, false);
        if (ready == 0) return -1;
        if (ready < 0) return -2;
    }
    char chunk[4096];
    long got = receive(connection, chunk, sizeof chunk);
    if (got < 0) return 0;  // a reset counts as the client's close
    if (got == 0) return 0;
    pending.append(chunk, static_cast<std::size_t>(got));
    // pending belongs to the server thread and needs no lock. received_ is shared, and unlike
    // pending it never shrinks as steps consume bytes.
    std::lock_guard<std::mutex> lock(mutex_);
    received_[index].append(chunk, static_cast<std::size_t>(got));
    return 1;
}

// Results: 1 and a whole line (with its "\n") in `line`, else as read_more.
int ScriptedServer::pull_line(Socket connection, std::size_t index, std::string& pending,
                              std::string& line) {
    for (;;) {
        std::size_t end = pending.find('\n');
        if (end != std::string::npos) {
            // Bytes after the line stay for the next step: with "HELO a\r\nQU" pending, the line
            // is "HELO a\r\n" and "QU" remains until the rest of its line arrives.
            line = pending.substr(0, end + 1);
            pending.erase(0, end + 1);
            return 1;
        }
        int result = read_more(connection, index, pending);
        if (result <= 0) return result;
    }
}

bool ScriptedServer::send_text(Socket connection, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        // Inside the class this name means the member function, not the free function that builds
        // a Step. It may take only part of the text, hence the loop.
        long sent = send(connection, text.data() + done, text.size() - done);
        if (sent < 0) return false;
        done += static_cast<std::size_t>(sent);
    }
    return true;
}

// Sends `text` `count` times, in batches of about 64 KiB.
bool ScriptedServer::send_repeated_text(Socket connection, const std::string& text,
                                        std::size_t count) {
    // A text of 100 bytes gives 655 copies, or 65500 bytes, a batch; a count of 1000 is then sent
    // as 655 and 345 copies. Texts over 64 KiB go one copy at a time, and the test for empty text
    // avoids a division by zero.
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

bool ScriptedServer::play(Socket connection, std::size_t index) {
    const Script& script = scripts_[index];
    std::string pending;
    std::string line;
    for (std::size_t number = 0; number < script.size(); ++number) {
        const Step& step = script[number];
        const std::string where =
            "connection " + std::to_string(index) + " step " + std::to_string(number) + ": ";
        // Read steps leave the code of read_more here, and the checks after the switch turn 0 and
        // negative values into failures in one place. Steps that do not read leave it at 1.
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
            // The comparison covers the whole line with its ending, so ".\n" or "..\r\n" does not
            // end a wait for ".\r\n".
            case Step::Kind::ReadUntil:
            case Step::Kind::ReadData:
                do {
                    result = pull_line(connection, index, pending, line);
                } while (result == 1 && line != step.text);
                break;
            case Step::Kind::ReadBytes:
                // Earlier reads may have left enough: with 8 bytes pending and a count of 5
                // nothing is read, and 3 bytes stay for the next step.
                while (pending.size() < step.count && result == 1) {
                    result = read_more(connection, index, pending);
                }
                if (result == 1) pending.erase(0, step.count);
                break;
            case Step::Kind::ReadToClose:
                while (result == 1) result = read_more(connection, index, pending);
                // The one read step for which the client's close is success. A time limit or a
                // stop still falls through to the failure below.
                if (result == 0) return true;
                break;
            case Step::Kind::Pause:
                // The sleep does not watch the stop pair or the deadline; both take effect at the
                // next await, so a join can take as long as the pause.
                std::this_thread::sleep_for(std::chrono::milliseconds(step.count));
                break;
            case Step::Kind::Close:
                return true;
            case Step::Kind::Reset:
                reset_on_close(connection);
                return true;
            case Step::Kind::StartTls:
            case Step::Kind::TlsRefused:
                // StartTls needs a completed handshake and TlsRefused a failed one, so the step
                // fails when the result differs from what its kind expects.
                if (accept_tls(connection, step.text) != (step.kind == Step::Kind::StartTls)) {
                    fail(where + (step.kind == Step::Kind::StartTls
                                      ? "the TLS handshake failed"
                                      : "the client accepted the TLS handshake"));
                    return false;
                }
                // After a refused handshake there is no session to go on with, so the script ends
                // here as a success.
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
    const Socket connection = accept_one(listener_);
    if (connection == kNone) return false;
    {
        // The inner block releases the mutex before fail() locks it again; holding it across that
        // call would deadlock.
        std::lock_guard<std::mutex> lock(mutex_);
        received_.emplace_back();
    }
    fail("a connection was made where none was expected");
    sockets::close(connection);
    return true;
}

void ScriptedServer::turn_away() {
    // Runs until a stop, the deadline or a failed accept; the work is done in the condition, so
    // the body is empty.
    while (await(listener_, false) == 1 && take_unexpected()) {
    }
    // Stopped: a connection the client made just before may still wait to be accepted.
    while (wait_for(listener_, false, kNone, 0) == 1 && take_unexpected()) {
    }
}

void ScriptedServer::run() {
    if (scripts_.empty()) {
        turn_away();
        return;
    }
    for (std::size_t index = 0; index < scripts_.size(); ++index) {
        int ready = await(listener_, false);
        // Covers the deadline as well as a stop: in both cases the script for this connection can
        // no longer be played, nor can those after it.
        if (ready <= 0) {
            fail("connection " + std::to_string(index) + " was never made");
            return;
        }
        const Socket connection = accept_one(listener_);
        if (connection == kNone) {
            fail("accept failed");
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // The entry must exist before play starts, because read_more and drain write to
            // received_[index].
            received_.emplace_back();
        }
        bool played = play(connection, index);
        // The order matters: drain needs the session to decrypt what is left, and the session must
        // be gone before the next connection, which starts in plain text. A failed script passes
        // through the same clean-up before the loop ends.
        drain(connection, index);
        end_tls();
        shut_down(connection);
        sockets::close(connection);
        if (!played) return;
    }
}

// Record what has already arrived, so that closing does not discard it.
void ScriptedServer::drain(Socket connection, std::size_t index) {
    // A session's records come in pieces: reads must not wait for the rest.
    make_nonblocking(connection);
    char chunk[4096];
    for (;;) {
        // A wait of 0 ms only asks whether something is there, so this ends as soon as the client
        // has nothing more under way. Bytes held in the session are checked first, as the socket
        // does not show them.
        if ((tls_ == nullptr || SSL_pending(tls_) == 0) && wait_for(connection, false, kNone, 0) <= 0)
            break;
        long got = receive(connection, chunk, sizeof chunk);
        if (got <= 0) break;
        std::lock_guard<std::mutex> lock(mutex_);
        received_[index].append(chunk, static_cast<std::size_t>(got));
    }
}

long ScriptedServer::send(Socket connection, const char* data, std::size_t length) {
    if (tls_ == nullptr) return send_some(connection, data, length);
    // SSL_write takes an int, so one call is given at most 1 MiB and send_text comes back for the
    // rest.
    const int sent = SSL_write(tls_, data, static_cast<int>(std::min<std::size_t>(length, 1 << 20)));
    return sent > 0 ? sent : -1;
}

long ScriptedServer::receive(Socket connection, char* out, std::size_t length) {
    if (tls_ == nullptr) return receive_some(connection, out, length);
    const int got = SSL_read(tls_, out, static_cast<int>(length));
    // Every failure of the session is reported as 0, so read_more treats it like the client's
    // close.
    return got > 0 ? got : 0;
}

bool ScriptedServer::accept_tls(Socket connection, const std::string& certificate) {
    // Releases the session of an earlier TLS step on this connection, whose pointers would
    // otherwise be overwritten and lost.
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
    SSL_set_fd(tls_, static_cast<int>(connection));
    // A client that never answers must not hold the handshake beyond the time limit.
    prepare_tls(connection, remaining_ms());
    const bool accepted = SSL_accept(tls_) == 1;
    // OpenSSL keeps its errors in a queue per thread; clearing it keeps a failed handshake from
    // showing up in later calls on the server thread.
    ERR_clear_error();
    // The returned pointer belongs to the session, so the name is copied into a string that
    // outlives end_tls.
    const char* name = accepted ? SSL_get_servername(tls_, TLSEXT_NAMETYPE_host_name) : nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    tls_server_name_ = name != nullptr ? name : "";
    return accepted;
}

void ScriptedServer::end_tls() {
    // Freeing the session leaves the socket open, since SSL_set_fd does not hand over its
    // ownership; run() closes it. Setting both pointers to null allows repeated calls and puts
    // send and receive back on the plain path.
    if (tls_ != nullptr) SSL_free(tls_);
    if (tls_context_ != nullptr) SSL_CTX_free(tls_context_);
    tls_ = nullptr;
    tls_context_ = nullptr;
}

int unused_port() {
    int port = 0;
    // listen_at stores the port the system chose, and closing the listener at once leaves nothing
    // listening on it.
    sockets::close(listen_at("127.0.0.1", port));
    return port;
}

bool can_listen_on_standard_ports() { return may_bind_standard_ports(); }

std::string private_loopback_address() {
    static std::atomic<unsigned> counter{0};
    // Each process starts 64 numbers after the one before it, and the atomic counter separates
    // calls within a process. Process 1000 on its first call gives 64000 % 62500 = 1500, so the
    // last two parts are 1 + 6 = 7 and 1 + 0 = 1. Both parts stay within 1 to 250.
    const unsigned n = (process_number() * 64u + counter++) % (250u * 250u);
    return "127.77." + std::to_string(1 + n / 250) + "." + std::to_string(1 + n % 250);
}

}  // namespace testing_support
