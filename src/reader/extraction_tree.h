// The extraction tree below the data directory: one directory per mailbox user, where the
// reader stores the attachments of the messages it shows. On this system:
// <data directory>/zenmar.tmp/~USER. A run may name another directory of the tree instead (the
// web face keeps one per server and user, from which -get serves them).
#pragma once

#include <string>
#include <string_view>

// Name of the tree's root directory inside the data directory.
inline constexpr char kExtractionRoot[] = "zenmar.tmp";

// The line written when a path named by a request or a message could lead out of its
// directory.
inline constexpr char kPathRefusal[] = "Attempted path indirection";

// True when `user` can name a directory inside the tree: no '/', no '\\' and no 0 byte, so
// "~" + user is always one entry of zenmar.tmp (an empty name gives "~").
bool is_safe_user_name(std::string_view user);

// True when `name` names a file directly inside a directory: not empty, and without "..",
// '/', '\\' or a 0 byte.
bool is_safe_file_name(std::string_view name);

// The root of the tree: <data directory>/zenmar.tmp.
std::string extraction_root();

// The user's directory <data directory>/zenmar.tmp/~USER into `path`.
// Results: true; false (and `path` untouched) when the user name is not safe.
bool extraction_directory(std::string_view user, std::string& path);

// A directory of the tree, created (private to the running user, as the root) when missing.
// Results: true; false when it is not a real directory of the running user (a planted link,
// another owner).
bool prepare_tree_directory(const std::string& path);

// The user's extraction directory, created (private to the running user) when missing.
// Results: true and `path`; false when the user name holds '/', '\\', ".." or a 0 byte, or when
// the directory is not a real directory of the running user (a planted link, another owner).
bool prepare_extraction_directory(std::string_view user, std::string& path);
