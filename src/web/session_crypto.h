// The cryptography of the web sessions, all of it OpenSSL's: random bytes for identifiers,
// tokens and keys, SHA-256 for the names under which sessions are stored, AES-256-GCM for the
// stored state, and a comparison of secrets in constant time.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Bytes of a session key (AES-256).
inline constexpr std::size_t kSessionKeyBytes = 32;

// `count` bytes from the system's random generator; none when it fails.
std::optional<std::string> random_bytes(std::size_t count);

// The bytes as lower-case hexadecimal digits, two per byte.
std::string hex_text(std::string_view bytes);

// SHA-256 of the bytes, as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);

// Encrypts and authenticates `plain` with the 32-byte `key` (AES-256-GCM, a fresh random nonce
// each time); `context` is authenticated too but not stored. Result: nonce, cipher text and tag
// in one string; none when the key has the wrong size or OpenSSL fails.
std::optional<std::string> seal_text(std::string_view key, std::string_view plain,
                                     std::string_view context);

// The reverse of seal_text: none when the key, the context or any byte of `sealed` differs
// from what was sealed.
std::optional<std::string> open_sealed_text(std::string_view key, std::string_view sealed,
                                            std::string_view context);

// Whether two secrets are equal, in a time that depends on their length only.
bool same_secret(std::string_view a, std::string_view b);
