// libFuzzer target of the Basic credentials a browser sends: any token decoded. Accepted
// credentials split at the first colon, and neither half holds a control byte (a line end would
// reach the POP3 login as a command of its own).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "web/web_auth.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view token(reinterpret_cast<const char*>(data), size);
    std::string user = "unset";
    std::string pass = "unset";
    if (!decode_basic_credentials(token, user, pass)) {
        if (user != "unset" || pass != "unset") std::abort();
        return 0;
    }
    if (user.find(':') != std::string::npos) std::abort();
    for (const std::string* half : {&user, &pass})
        for (unsigned char c : *half)
            if (c < 32 || c == 127) std::abort();
    return 0;
}
