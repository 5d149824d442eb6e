#include "platform/console.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/win32/wide_text.h"

// The C runtime's descriptors 0, 1 and 2 are the standard streams; in text mode (the default)
// they would turn "\n" into "\r\n" and stop reading at a Ctrl+Z, so the program switches them
// to binary mode and writes its own line ends.

namespace platform {

void set_stdin_binary() { ::_setmode(::_fileno(stdin), _O_BINARY); }
void set_stdout_binary() {
    std::fflush(stdout);
    ::_setmode(::_fileno(stdout), _O_BINARY);
}

void prepare_standard_streams() {
    set_stdin_binary();
    set_stdout_binary();
    std::fflush(stderr);
    ::_setmode(::_fileno(stderr), _O_BINARY);
}

// main's arguments are in the ANSI code page, which cannot hold every name; the system keeps
// the command line in UTF-16, split here by the rules the C runtime splits it by.
std::vector<std::string> program_arguments(int argc, const char* const argv[]) {
    std::vector<std::string> words;
    int count = 0;
    if (wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count); wide != nullptr) {
        for (int i = 0; i < count; ++i) words.push_back(win32::narrow(wide[i]));
        ::LocalFree(wide);
    }
    if (words.empty() || static_cast<int>(words.size()) != argc) {
        words.clear();
        for (int i = 0; i < argc && argv[i] != nullptr; ++i) words.emplace_back(argv[i]);
    }
    return words;
}

const char* end_of_input_keys() { return "Ctrl-Z"; }

int redirect_stdout_append(const char* path, std::string* why) {
    std::fflush(stdout);
    const int fd =
        path != nullptr
            ? ::_wopen(win32::widen(path).c_str(),
                       _O_WRONLY | _O_CREAT | _O_APPEND | _O_BINARY | _O_NOINHERIT,
                       _S_IREAD | _S_IWRITE)
            : -1;
    if (fd < 0) {
        if (why != nullptr) *why = path != nullptr ? std::strerror(errno) : "no file name";
        ::_close(1);
        return 0;
    }
    ::_dup2(fd, 1);
    ::_close(fd);
    ::_setmode(1, _O_BINARY);
    return 1;
}

bool stdout_is_terminal() { return ::_isatty(1) != 0; }
bool stdin_is_terminal() { return ::_isatty(0) != 0; }
bool stderr_is_terminal() { return ::_isatty(2) != 0; }

void write_stdout_direct(const char* data, std::size_t length) {
    std::fflush(stdout);  // keep the order of what went through the buffered stream before
    while (length > 0) {
        const unsigned piece = length > 0x40000000u ? 0x40000000u : static_cast<unsigned>(length);
        const int n = ::_write(1, data, piece);
        if (n <= 0) return;
        data += n;
        length -= static_cast<std::size_t>(n);
    }
}

}  // namespace platform
