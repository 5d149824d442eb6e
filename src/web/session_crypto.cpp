/*
 * Gives the web sessions their random bytes, hexadecimal digests, authenticated encryption and
 * comparison of secrets. Sealing and opening share one layout (12 bytes of nonce, the cipher text,
 * 16 bytes of tag) and one helper that loads key, nonce and context, so a change to either must
 * suit both directions. The cipher text is as long as the plain text, which makes a sealed string
 * 28 bytes longer than what went in.
 */
#include "web/session_crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace {

constexpr std::size_t kNonceBytes = 12;
constexpr std::size_t kTagBytes = 16;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherContext new_context() { return CipherContext(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free); }

const unsigned char* bytes_of(std::string_view text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

unsigned char* bytes_of(std::string& text) { return reinterpret_cast<unsigned char*>(text.data()); }

int length_of(std::string_view text) { return static_cast<int>(text.size()); }

// Starts an AES-256-GCM context with key and nonce and feeds it the context bytes.
bool start(EVP_CIPHER_CTX* cipher, bool encrypt, std::string_view key, std::string_view nonce,
           std::string_view context) {
    int unused = 0;
    // With a null output buffer EVP_CipherUpdate takes its input as additional authenticated data:
    // covered by the tag, but giving no output. This has to follow the key and nonce and precede
    // the text itself. Twelve bytes is GCM's default nonce length, so no call is needed to set it.
    return EVP_CipherInit_ex(cipher, EVP_aes_256_gcm(), nullptr, bytes_of(key), bytes_of(nonce),
                             encrypt ? 1 : 0) == 1 &&
           (context.empty() ||
            EVP_CipherUpdate(cipher, nullptr, &unused, bytes_of(context), length_of(context)) == 1);
}

}  // namespace

std::optional<std::string> random_bytes(std::size_t count) {
    std::string out(count, '\0');
    if (count > 0 && RAND_bytes(bytes_of(out), static_cast<int>(count)) != 1) return std::nullopt;
    return out;
}

std::string hex_text(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    // Reading as unsigned char keeps c >> 4 within 0 to 15: the byte 0xAF gives the digits at 10
    // and 15, "af".
    for (unsigned char c : bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

std::string sha256_hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        return std::string();
    return hex_text(std::string_view(reinterpret_cast<const char*>(digest), length));
}

std::optional<std::string> seal_text(std::string_view key, std::string_view plain,
                                     std::string_view context) {
    if (key.size() != kSessionKeyBytes) return std::nullopt;
    std::optional<std::string> nonce = random_bytes(kNonceBytes);
    CipherContext cipher = new_context();
    if (!nonce || !cipher || !start(cipher.get(), true, key, *nonce, context)) return std::nullopt;
    std::string out = *nonce;
    // Full size before `body` is taken, as a later resize could move the buffer away from under
    // the pointer. A text of 5 bytes needs 12 + 5 + 16 = 33.
    out.resize(kNonceBytes + plain.size() + kTagBytes);
    int written = 0;
    int final_bytes = 0;
    unsigned char* body = bytes_of(out) + kNonceBytes;
    // The tag exists only once EVP_EncryptFinal_ex has run. GCM pads nothing, so the final step
    // adds no bytes and the tag goes right behind the text.
    if ((!plain.empty() &&
         EVP_EncryptUpdate(cipher.get(), body, &written, bytes_of(plain), length_of(plain)) != 1) ||
        EVP_EncryptFinal_ex(cipher.get(), body + written, &final_bytes) != 1 ||
        EVP_CIPHER_CTX_ctrl(cipher.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagBytes),
                            body + plain.size()) != 1)
        return std::nullopt;
    return out;
}

std::optional<std::string> open_sealed_text(std::string_view key, std::string_view sealed,
                                            std::string_view context) {
    // 28 bytes is a sealed empty text; with fewer, the length computed for the body would wrap
    // around.
    if (key.size() != kSessionKeyBytes || sealed.size() < kNonceBytes + kTagBytes)
        return std::nullopt;
    const std::string_view nonce = sealed.substr(0, kNonceBytes);
    const std::string_view body = sealed.substr(kNonceBytes, sealed.size() - kNonceBytes - kTagBytes);
    std::string tag(sealed.substr(sealed.size() - kTagBytes));
    CipherContext cipher = new_context();
    if (!cipher || !start(cipher.get(), false, key, nonce, context)) return std::nullopt;
    std::string plain(body.size(), '\0');
    int written = 0;
    int final_bytes = 0;
    // EVP_DecryptUpdate writes plain text before anything is verified; the tag is compared in
    // EVP_DecryptFinal_ex and so must be set before it. On failure the unverified text is wiped
    // and not returned.
    if ((!body.empty() && EVP_DecryptUpdate(cipher.get(), bytes_of(plain), &written,
                                            bytes_of(body), length_of(body)) != 1) ||
        EVP_CIPHER_CTX_ctrl(cipher.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagBytes),
                            tag.data()) != 1 ||
        EVP_DecryptFinal_ex(cipher.get(), bytes_of(plain) + written, &final_bytes) != 1) {
        OPENSSL_cleanse(plain.data(), plain.size());
        return std::nullopt;
    }
    return plain;
}

bool same_secret(std::string_view a, std::string_view b) {
    // The lengths are compared first because CRYPTO_memcmp reads the same number of bytes from
    // both.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}
