/*
 * Looks up a socket error number in a fixed table and gives its text; a number that is not listed
 * comes back as digits instead, so the caller gets a non-empty text either way.
 */
#include "core/socket_error_words.h"

namespace {

struct Words {
    int error;
    const char* text;
};

// 10000 plus the classic BSD error number, and the name lookups' 11001 to 11004.
constexpr Words kWords[] = {
    {10004, "interrupted"},
    {10009, "bad socket handle"},
    {10013, "permission denied"},
    {10022, "invalid argument"},
    {10024, "too many open files"},
    {10035, "the operation would block"},
    {10038, "not a socket"},
    {10047, "address family not supported"},
    {10048, "address already in use"},
    {10049, "address not available"},
    {10050, "network is down"},
    {10051, "network is unreachable"},
    {10052, "connection dropped by the network"},
    {10053, "connection aborted"},
    {10054, "connection reset by the server"},
    {10055, "no buffer space left"},
    {10057, "not connected"},
    {10058, "the server closed the connection"},
    {10060, "timed out"},
    {10061, "connection refused"},
    {10064, "host is down"},
    {10065, "no route to host"},
    {11001, "host name not found"},
    {11002, "host name lookup failed for now (try again later)"},
    {11003, "host name lookup failed"},
    {11004, "no address for the name"},
};

}  // namespace

std::string socket_error_words(int error) {
    // The table holds positive numbers only, so the sign goes first: -10061 becomes 10061 and
    // gives "connection refused", while -10099 matches no row and ends as "socket error 10099".
    const int number = error < 0 ? -error : error;
    for (const Words& words : kWords)
        if (words.error == number) return words.text;
    return "socket error " + std::to_string(number);
}
