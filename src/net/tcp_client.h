// TcpClient: a Socket that resolves names and connects to a server. Base of every protocol client.
#pragma once

#include <cstdint>

#include "net/socket.h"

class TcpClient : public Socket {
public:
    TcpClient(std::int32_t mode, char terminator);
    ~TcpClient() override;

    // Opens an IPv4 stream connection to host:service (slot 10): a new socket with lingering
    // on close (5 s), keep-alive and no send delay, then a blocking connect.
    // Results: the handle (0 or more); -1 when no socket could be created; -11001 when the host
    // and -11004 when the service cannot be resolved (no connection is tried); else the
    // connect's negated error (-10061 refused, -10060 timed out, ...). After a failure the
    // socket stays open with `connected` 0 until close.
    virtual int connect(const char* host, const char* service);

    // IPv4 address in network byte order, or -1 (all bits set). A name starting with a digit is
    // read as a dotted address only.
    static std::uint32_t resolve_host(const char* name);
    // Port in network byte order, or -1. A name starting with a digit is a port number.
    static std::int32_t resolve_service(const char* name);
    // The local computer's name, or "localhost".
    static const char* local_host_name();

    char* host = nullptr;     // copy of the host of the last successful connect
    char* service = nullptr;  // copy of the service of the last successful connect
};
