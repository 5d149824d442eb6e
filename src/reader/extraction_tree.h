// The extraction tree: one directory per mailbox user, where the reader stores the attachments
// of the messages it shows. On the command line the tree is the running user's own (see
// console_extraction_root), with ~USER in it; the web face keeps its tree in the data directory,
// <data directory>/zenmar.tmp, with one directory per server and user, from which -get serves.
// Every directory of a tree is written only when it is a real directory of the running user
// that nobody else may write into, and only through a handle opened once (open_tree_directory),
// so nobody can swap a directory for a link while the reader writes.
#pragma once

#include <string>
#include <string_view>

#include "platform/directory_handle.h"

// Name of the tree's root directory inside the data directory or the runtime directory, and
// inside the home directory.
inline constexpr char kExtractionRoot[] = "zenmar.tmp";
inline constexpr char kHomeExtractionRoot[] = ".zenmar.tmp";

// The line written when a path named by a request or a message could lead out of its
// directory.
inline constexpr char kPathRefusal[] = "Attempted path indirection";

// True when `user` can name a directory inside the tree: no '/', no '\\' and no 0 byte, so
// "~" + user is always one entry of zenmar.tmp (an empty name gives "~").
bool is_safe_user_name(std::string_view user);

// True when `name` names a file directly inside a directory: not empty, and without "..",
// '/', '\\' or a 0 byte.
bool is_safe_file_name(std::string_view name);

// The root of the web face's tree: <data directory>/zenmar.tmp.
std::string extraction_root();

// The root of the command line's tree: `runtime_dir`/zenmar.tmp when `runtime_dir` is an
// absolute path and `runtime_dir_usable` (it is a private directory of the running user); else
// `home`/.zenmar.tmp when `home` is an absolute path; else <data directory>/zenmar.tmp (the
// separator is the system's, see platform/paths.h).
std::string choose_console_root(std::string_view runtime_dir, bool runtime_dir_usable,
                                std::string_view home);

// The root of the command line's tree, chosen from the user's runtime and home directories
// (platform/paths.h).
std::string console_extraction_root();

// The command line's directory of `user`: <console root>/~USER into `path`.
// Results: true; false (and `path` untouched) when the user name holds '/', '\\', ".." or a
// 0 byte.
bool console_extraction_directory(std::string_view user, std::string& path);

// A directory of a tree opened for writing, or the line that refuses it.
struct TreeDirectory {
    platform::DirectoryHandle handle;  // open when the directory may be written into
    std::string refusal;               // else the line to show
};

// Opens `path`, of the shape BASE/ROOT/ENTRY: BASE as it is, then ROOT and ENTRY, each created
// with mode 0700 when missing and opened without following a link; both must be directories
// of the running user that neither group nor others may write into. Otherwise the refusal is
// "Refused: DIRECTORY is not a private directory of this user", naming the first one that is
// not.
TreeDirectory open_tree_directory(const std::string& path);

// True when `path` (BASE/ROOT/ENTRY) is there and open_tree_directory would accept it; nothing
// is made.
bool is_private_tree_directory(const std::string& path);
