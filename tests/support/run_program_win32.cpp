// The Windows part of the program runner: CreateProcessW with three pipes, standard input
// written and standard error read on threads of their own while standard output is read here.
#include "run_program.h"

#include <windows.h>
#include <psapi.h>

#include <chrono>
#include <random>
#include <stdexcept>
#include <thread>

namespace testing_support {

namespace {

// Two calls do the conversion: the first only measures, the second fills a string of that size.
// The length is passed explicitly, so no terminator is counted, and empty text returns early
// because the API rejects a length of 0.
std::wstring wide(const std::string& text) {
    if (text.empty()) return {};
    const int size = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
    return out;
}

std::string narrow(const std::wstring& text) {
    if (text.empty()) return {};
    // The last two arguments must stay null: with CP_UTF8 the call fails if a default character or
    // a used-default flag is supplied.
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                          nullptr, nullptr);
    return out;
}

// One argument as the C runtime's start-up splits a command line again: quoted when it holds a
// blank or a quote or is empty; backslashes doubled where a quote follows them.
std::wstring quoted(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        return argument;
    }
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // The backslashes held back are written once the next character is known. Before a quote
        // they are doubled and one more escapes the quote, so a\"b gives "a\\\"b" with three
        // backslashes; before another character they stay as they were.
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

// The environment block of a run: the tester's own without ZENMAR_PASSWORD, without the names
// of run.unset_env and run.env, then run.env. Names compare without letter case, as Windows
// compares them.
std::wstring environment_of(const ProgramRun& run) {
    const auto named = [](const std::wstring& entry, const std::string& name) {
        const std::wstring w = wide(name);
        // The '=' must stand directly after the name, so that PATH does not match an entry for
        // PATHEXT. The size test comes first and keeps the index within the entry.
        return entry.size() > w.size() && entry[w.size()] == L'=' &&
               ::CompareStringOrdinal(entry.data(), static_cast<int>(w.size()), w.data(),
                                      static_cast<int>(w.size()), TRUE) == CSTR_EQUAL;
    };
    std::wstring block;
    wchar_t* const strings = ::GetEnvironmentStringsW();
    // The strings lie one after another, each with its own terminator, and an empty one ends the
    // block; the step of length plus 1 lands on the next entry.
    for (const wchar_t* e = strings; e != nullptr && *e != L'\0'; e += std::wcslen(e) + 1) {
        const std::wstring entry = e;
        bool dropped = named(entry, "ZENMAR_PASSWORD");
        for (const auto& name : run.unset_env) dropped = dropped || named(entry, name);
        for (const auto& [name, value] : run.env) dropped = dropped || named(entry, name);
        if (!dropped) block += entry + L'\0';
    }
    if (strings != nullptr) ::FreeEnvironmentStringsW(strings);
    // Added after the filter above has removed the inherited entries of the same names, so a
    // variable of run.env does not appear twice, once with the old value.
    for (const auto& [name, value] : run.env) block += wide(name + "=" + value) + L'\0';
    return block + L'\0';
}

// A pipe whose end `child_end` (0: read, 1: write) the child inherits.
void make_pipe(HANDLE ends[2], int child_end) {
    // CreatePipe makes both ends inheritable, and the flag is then taken off the parent's end. If
    // the child also inherited the write end of its own standard input, it would never see the end
    // of that input.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    if (!::CreatePipe(&ends[0], &ends[1], &inherit, 0)) throw std::runtime_error("CreatePipe");
    ::SetHandleInformation(ends[1 - child_end], HANDLE_FLAG_INHERIT, 0);
}

// Reads until the call fails, which is what happens once the last write handle of the pipe is
// closed and its data has been consumed.
void read_all(HANDLE from, std::string& into) {
    char buffer[65536];
    DWORD got = 0;
    while (::ReadFile(from, buffer, sizeof buffer, &got, nullptr) && got > 0) into.append(buffer, got);
}

}  // namespace

ProgramResult run_zenmar(const ProgramRun& run) {
    if (!run.run_as.empty()) throw std::runtime_error("run_as: no such command on Windows");
    const auto started = std::chrono::steady_clock::now();
    const std::wstring program = wide(ZENMAR_BINARY);
    // The program's own path goes first, as argv[0]. The string is not const because
    // CreateProcessW may write into the command line buffer.
    std::wstring command_line = quoted(program);
    for (const auto& a : run.args) command_line += L" " + quoted(wide(a));
    std::wstring environment = environment_of(run);
    const std::wstring cwd = wide(run.cwd);

    HANDLE in[2], out[2], err[2];
    make_pipe(in, 0);
    make_pipe(out, 1);
    make_pipe(err, 1);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = run.close_stdin ? INVALID_HANDLE_VALUE : in[0];
    startup.hStdOutput = out[1];
    startup.hStdError = err[1];
    PROCESS_INFORMATION process{};
    // The outcome is kept, not tested at once, so that the child's three ends are closed here on
    // both paths. While this process still held a write end of out or err, read_all would not
    // return after the child's exit.
    const BOOL started_ok = ::CreateProcessW(
        program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
        CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, environment.data(),
        cwd.empty() ? nullptr : cwd.c_str(), &startup, &process);
    ::CloseHandle(in[0]);
    ::CloseHandle(out[1]);
    ::CloseHandle(err[1]);
    if (!started_ok) {
        ::CloseHandle(in[1]);
        ::CloseHandle(out[0]);
        ::CloseHandle(err[0]);
        throw std::runtime_error("CreateProcessW " + narrow(program));
    }
    ::CloseHandle(process.hThread);

    ProgramResult result;
    // A program that stops reading makes the write fail: the rest of the input is dropped.
    std::thread writer([&] {
        std::size_t written = 0;
        DWORD n = 0;
        // A write may take fewer bytes than offered, so the loop advances by n. Each call offers
        // at most 1 MiB, which keeps the size within a DWORD. Closing the handle afterwards gives
        // the child its end of input, even when run.input is empty.
        while (written < run.input.size() &&
               ::WriteFile(in[1], run.input.data() + written,
                           static_cast<DWORD>(std::min<std::size_t>(run.input.size() - written,
                                                                    1 << 20)),
                           &n, nullptr)) {
            written += n;
        }
        ::CloseHandle(in[1]);
    });
    // Both outputs must be drained at the same time: a child that fills the pipe for standard
    // error would block there, while this thread waited for standard output to end.
    std::thread error_reader([&] { read_all(err[0], result.err); });
    read_all(out[0], result.out);
    // Both threads use the handles and locals of this function by reference, so they are joined
    // before the handles are closed and result.err is used.
    error_reader.join();
    writer.join();
    ::CloseHandle(out[0]);
    ::CloseHandle(err[0]);

    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(process.hProcess, &code);
    PROCESS_MEMORY_COUNTERS memory{};
    // The open process handle keeps these figures readable after the exit. The peak is given in
    // bytes: 5242880 becomes 5120.
    if (::GetProcessMemoryInfo(process.hProcess, &memory, sizeof memory)) {
        result.peak_rss_kb = static_cast<long>(memory.PeakWorkingSetSize / 1024);
    }
    ::CloseHandle(process.hProcess);
    // Codes above the range of int turn negative: 0xC0000005 becomes -1073741819.
    result.exit_code = static_cast<int>(code);
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return result;
}

// A new directory with a random name in the user's temporary directory.
TempDir::TempDir() {
    wchar_t base[MAX_PATH + 1];
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, base);
    // A result above MAX_PATH is the size the buffer would have needed, not the length of a path
    // written to it.
    if (length == 0 || length > MAX_PATH) throw std::runtime_error("GetTempPathW");
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::wstring name =
            std::wstring(base, length) + L"zenmar-test-" + std::to_wstring(random() % 1000000000u);
        // Creating the directory is also the test for a free name, since the call fails on an
        // existing one; two runs cannot both get the same directory. Only that failure leads to
        // another attempt.
        if (::CreateDirectoryW(name.c_str(), nullptr)) {
            path_ = narrow(name);
            return;
        }
        if (::GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    throw std::runtime_error("CreateDirectoryW");
}

}  // namespace testing_support
