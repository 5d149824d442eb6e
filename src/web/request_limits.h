// The limits of what one web request may bring with it, whoever sends it. A request beyond one
// of them is refused whole with its line in the page, before any of it takes effect.
// (Uploads of a multipart form have their own limit: UPLOADLIMIT in zenmar.txt; its text fields
// and parts have the limits of a URL-encoded form.)
#pragma once

#include <cstddef>
#include <cstdint>

// The query, as joined from the arguments.
inline constexpr std::size_t kMaxQueryBytes = 64 * 1024;
// A URL-encoded form body (-post), as the request announces it.
inline constexpr std::int64_t kMaxEncodedFormBytes = 1024 * 1024;
// The fields of a URL-encoded form.
inline constexpr std::size_t kMaxFormFields = 1000;

inline constexpr char kQueryTooLong[] = "Refused: the query is longer than 65536 bytes";
inline constexpr char kFormTooLarge[] = "Refused: the form is larger than 1048576 bytes";
inline constexpr char kTooManyFormFields[] = "Refused: the form has more than 1000 fields";
// The text fields of a multipart form (its uploads aside) hold at most kMaxEncodedFormBytes.
inline constexpr char kFieldsTooLarge[] =
    "Refused: the form's fields are larger than 1048576 bytes";
