#include "net/tls_session.h"

#include <algorithm>
#include <cstring>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "net/host_address.h"
#include "net/tls_library.h"
#include "platform/sockets.h"

namespace net {

namespace {

// Encrypted bytes gathered before a send: the records of one write go out in sends of about
// this many bytes instead of one send per record.
constexpr std::size_t kGatherBytes = 256 * 1024;
// Room a record needs in the gathered bytes: the largest plaintext and its framing.
constexpr std::size_t kRecordRoom = 16 * 1024 + 512;
// Room for the gathered bytes: a write of kGatherBytes fits whole with the framing of its
// records.
constexpr std::size_t kGatherCapacity = kGatherBytes + 2 * kRecordRoom;
// Encrypted bytes read ahead from the socket at once; the records in them are decrypted
// without another system call.
constexpr std::size_t kReadAheadBytes = 256 * 1024;

// The socket under a session, as OpenSSL's transport: calls that never wait, and the last
// socket failure kept for the report. While `gather` is on, records are kept in `out` instead
// of being sent; whatever is kept there goes to the socket before any other record.
struct SocketLink {
    std::intptr_t socket = platform::kInvalidSocket;
    int error = 0;     // Windows Sockets number of a failed send or receive
    bool ended = false;  // the peer closed its side
    bool gather = false;
    std::unique_ptr<char[]> out;
    std::size_t out_begin = 0;
    std::size_t out_end = 0;

    std::size_t unsent() const { return out_end - out_begin; }
    std::size_t room() const { return kGatherCapacity - out_end; }
    // Whether a write may gather one more record.
    bool gathering() const { return out_end < kGatherBytes && room() >= kRecordRoom; }
    // Sends kept bytes until none are left or the socket has no room. Results: false when the
    // send failed (the number in `error`).
    bool send_kept();
};

bool retry_later(int error) {
    return error == platform::kErrWouldBlock || error == platform::kErrInterrupted;
}

bool SocketLink::send_kept() {
    while (unsent() > 0) {
        const int sent = platform::send_now(socket, out.get() + out_begin, unsent());
        if (sent <= 0) {
            if (retry_later(platform::last_error())) return true;
            error = platform::last_error();
            return false;
        }
        out_begin += static_cast<std::size_t>(sent);
    }
    out_begin = out_end = 0;
    return true;
}

int link_write(BIO* bio, const char* data, std::size_t length, std::size_t* written) {
    auto* link = static_cast<SocketLink*>(BIO_get_data(bio));
    BIO_clear_retry_flags(bio);
    if (link->gather && length <= link->room()) {
        if (!link->out) link->out = std::make_unique_for_overwrite<char[]>(kGatherCapacity);
        std::memcpy(link->out.get() + link->out_end, data, length);
        link->out_end += length;
        *written = length;
        return 1;
    }
    if (!link->gather && !link->send_kept()) return 0;
    if (link->unsent() > 0) {
        BIO_set_retry_write(bio);
        return 0;
    }
    const int sent = platform::send_now(link->socket, data, length);
    if (sent > 0) {
        *written = static_cast<std::size_t>(sent);
        return 1;
    }
    if (retry_later(platform::last_error())) {
        BIO_set_retry_write(bio);
    } else {
        link->error = platform::last_error();
    }
    return 0;
}

int link_read(BIO* bio, char* out, std::size_t maximum, std::size_t* got) {
    auto* link = static_cast<SocketLink*>(BIO_get_data(bio));
    BIO_clear_retry_flags(bio);
    const int received = platform::recv_now(link->socket, out, maximum);
    if (received > 0) {
        *got = static_cast<std::size_t>(received);
        return 1;
    }
    if (received == 0) link->ended = true;
    if (received < 0) {
        if (retry_later(platform::last_error())) {
            BIO_set_retry_read(bio);
        } else {
            link->error = platform::last_error();
        }
    }
    return 0;
}

long link_control(BIO* bio, int command, long, void*) {
    if (command == BIO_CTRL_FLUSH) return 1;
    // The session asks whether a read that brought nothing was the peer's close.
    if (command == BIO_CTRL_EOF) return static_cast<SocketLink*>(BIO_get_data(bio))->ended ? 1 : 0;
    return 0;
}

const BIO_METHOD* socket_link_method() {
    static BIO_METHOD* method = [] {
        BIO_METHOD* made = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "socket link");
        BIO_meth_set_write_ex(made, link_write);
        BIO_meth_set_read_ex(made, link_read);
        BIO_meth_set_ctrl(made, link_control);
        return made;
    }();
    return method;
}

// The text of the first error OpenSSL queued, "" when none.
std::string queued_error() {
    const unsigned long code = ERR_peek_last_error();
    ERR_clear_error();
    if (code == 0) return {};
    const char* reason = ERR_reason_error_string(code);
    return reason != nullptr ? reason : "error " + std::to_string(code);
}

std::string certificate_problem(long result, const std::string& host) {
    switch (result) {
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return "certificate name mismatch (the certificate is not for " + host + ")";
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return "certificate expired";
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return "certificate not yet valid";
    default:
        return std::string("certificate not trusted (") + X509_verify_cert_error_string(result) +
               ")";
    }
}

bool is_address(const std::string& host) {
    ASN1_OCTET_STRING* address = a2i_IPADDRESS(host.c_str());
    if (address == nullptr) return false;
    ASN1_OCTET_STRING_free(address);
    return true;
}

}  // namespace

struct TlsSession::Handles {
    SSL_CTX* context = nullptr;
    SSL* ssl = nullptr;
    SocketLink link;

    ~Handles() {
        SSL_free(ssl);
        SSL_CTX_free(context);
    }
};

std::unique_ptr<TlsSession> TlsSession::create(std::intptr_t socket, std::string_view host,
                                               const TlsSettings& settings,
                                               std::string& problem) {
    std::unique_ptr<TlsSession> session(new TlsSession());
    session->host_ = std::string(host);
    session->handles_ = std::make_unique<Handles>();
    Handles& h = *session->handles_;
    h.link.socket = socket;
    ERR_clear_error();
    h.context = SSL_CTX_new(TLS_client_method());
    if (h.context == nullptr) {
        problem = "no TLS context (" + queued_error() + ")";
        return nullptr;
    }
    SSL_CTX_set_min_proto_version(h.context, TLS1_2_VERSION);
    // A server that closes without the close notice ends the stream as a plain close would;
    // every protocol here marks the end of its own data.
    SSL_CTX_set_options(h.context, SSL_OP_IGNORE_UNEXPECTED_EOF);
    SSL_CTX_set_mode(h.context, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    SSL_CTX_set_read_ahead(h.context, 1);
    SSL_CTX_set_default_read_buffer_len(h.context, kReadAheadBytes);
    if (settings.verify) {
        const bool loaded = settings.ca_file.empty()
                                ? trust_system_authorities(h.context)
                                : SSL_CTX_load_verify_locations(h.context, settings.ca_file.c_str(),
                                                                nullptr) == 1;
        if (!loaded) {
            ERR_clear_error();
            problem = settings.ca_file.empty() ? "the system's trusted certificates cannot be read"
                                               : "the CA file " + settings.ca_file +
                                                     " cannot be read";
            return nullptr;
        }
    }
    SSL_CTX_set_verify(h.context, settings.verify ? SSL_VERIFY_PEER : SSL_VERIFY_NONE, nullptr);
    h.ssl = SSL_new(h.context);
    BIO* bio = h.ssl != nullptr ? BIO_new(socket_link_method()) : nullptr;
    if (bio == nullptr) {
        problem = "no TLS session (" + queued_error() + ")";
        return nullptr;
    }
    BIO_set_data(bio, &h.link);
    BIO_set_init(bio, 1);
    SSL_set_bio(h.ssl, bio, bio);
    // An address is never sent as the server name, and the certificate must name it as an
    // address (an IP entry), not as a host name.
    const std::string name(without_brackets(host));
    const bool address = is_address(name);
    if (!address) SSL_set_tlsext_host_name(h.ssl, name.c_str());
    if (settings.verify) {
        X509_VERIFY_PARAM* check = SSL_get0_param(h.ssl);
        const bool set = address ? X509_VERIFY_PARAM_set1_ip_asc(check, name.c_str()) == 1
                                 : SSL_set1_host(h.ssl, name.c_str()) == 1;
        if (!set) {
            problem = "the host name cannot be checked";
            return nullptr;
        }
    }
    SSL_set_connect_state(h.ssl);
    return session;
}

TlsSession::~TlsSession() = default;

TlsStep TlsSession::step_of(int result) {
    TlsStep step;
    if (result > 0) {
        step.count = result;
        return step;
    }
    switch (SSL_get_error(handles_->ssl, result)) {
    case SSL_ERROR_WANT_READ:
        step.wait = TlsStep::Wait::readable;
        break;
    case SSL_ERROR_WANT_WRITE:
        step.wait = TlsStep::Wait::writable;
        break;
    case SSL_ERROR_ZERO_RETURN:
        step.closed = true;
        break;
    default:
        // A socket failure keeps its number; a broken session counts as a reset connection.
        step.error = handles_->link.error != 0 ? -handles_->link.error : -platform::kErrConnReset;
        break;
    }
    return step;
}

TlsStep TlsSession::handshake() {
    ERR_clear_error();
    TlsStep step = step_of(SSL_connect(handles_->ssl));
    if (step.count > 0 || step.wait != TlsStep::Wait::none) return step;
    problem_ = handshake_problem();
    step.closed = false;
    step.error = -1;
    return step;
}

std::string TlsSession::handshake_problem() const {
    const long verified = SSL_get_verify_result(handles_->ssl);
    if (verified != X509_V_OK) return certificate_problem(verified, host_);
    if (handles_->link.error != 0)
        return "handshake failed (error " + std::to_string(handles_->link.error) + ")";
    const std::string reason = queued_error();
    if (reason.empty()) return "handshake failed (the server closed the connection)";
    return "handshake failed (" + reason + ")";
}

TlsStep TlsSession::read(char* out, std::size_t maximum) {
    ERR_clear_error();
    SSL* ssl = handles_->ssl;
    const std::size_t limit = std::min<std::size_t>(maximum, 1 << 30);
    TlsStep step = step_of(SSL_read(ssl, out, static_cast<int>(limit)));
    // A read gives one record at most: further records that came with the same receive fill
    // the rest, until one would need the socket.
    std::size_t got = static_cast<std::size_t>(step.count);
    while (step.count > 0 && got < limit && SSL_has_pending(ssl) == 1) {
        const int more = SSL_read(ssl, out + got, static_cast<int>(limit - got));
        if (more <= 0) {
            // What ended the run (a close, a failure) shows again at the next read.
            ERR_clear_error();
            break;
        }
        got += static_cast<std::size_t>(more);
    }
    if (step.count > 0) step.count = static_cast<int>(got);
    return step;
}

TlsStep TlsSession::write(std::string_view bytes) {
    ERR_clear_error();
    Handles& h = *handles_;
    TlsStep step = flush();
    if (step.failed() || step.wait != TlsStep::Wait::none) return step;
    // The records of the bytes are gathered, then sent together.
    const std::size_t limit = std::min<std::size_t>(bytes.size(), 1 << 30);
    std::size_t taken = 0;
    h.link.gather = true;
    while (taken < limit && h.link.gathering()) {
        const int wrote = SSL_write(h.ssl, bytes.data() + taken, static_cast<int>(limit - taken));
        if (wrote <= 0) {
            step = step_of(wrote);
            break;
        }
        taken += static_cast<std::size_t>(wrote);
    }
    h.link.gather = false;
    const TlsStep sent = flush();
    if (sent.failed()) return sent;
    if (taken == 0) return step;
    TlsStep done;
    done.count = static_cast<int>(taken);
    return done;
}

TlsStep TlsSession::flush() {
    TlsStep step;
    SocketLink& link = handles_->link;
    if (!link.send_kept()) {
        step.error = -link.error;
    } else if (link.unsent() > 0) {
        step.wait = TlsStep::Wait::writable;
    }
    return step;
}

bool TlsSession::has_unsent() const { return handles_->link.unsent() > 0; }

bool TlsSession::has_pending() const { return SSL_has_pending(handles_->ssl) == 1; }

void TlsSession::shut_down() {
    ERR_clear_error();
    SSL_shutdown(handles_->ssl);
    ERR_clear_error();
}

std::string TlsSession::description() const {
    SSL* ssl = handles_->ssl;
    std::string text = std::string(SSL_get_version(ssl)) + ", cipher " + SSL_get_cipher_name(ssl);
    X509* certificate = SSL_get0_peer_certificate(ssl);
    if (certificate == nullptr) return text;
    BIO* memory = BIO_new(BIO_s_mem());
    X509_NAME_print_ex(memory, X509_get_subject_name(certificate), 0, XN_FLAG_RFC2253);
    char* data = nullptr;
    const long length = BIO_get_mem_data(memory, &data);
    text += ", certificate " + std::string(data, static_cast<std::size_t>(length));
    BIO_free(memory);
    return text;
}

}  // namespace net
