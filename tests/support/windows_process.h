#pragma once

// What both Windows test runners need to start a program: its command line
// quoted as the C runtime splits it, and its output pipes read.

#include <windows.h>

#include <string>

#include "platform.h"

namespace hueloft::testing {

// One argument: quoted when it holds blanks or quotes (or is empty),
// backslashes doubled before a quote.
inline std::wstring QuotedArgument(const std::string& utf8) {
    const std::wstring arg = Utf16(utf8);
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(2 * backslashes, L'\\');
    return out + L"\"";
}

// CreateProcessW for the runners. Under Wine a start now and then fails with
// ERROR_INTERNAL_ERROR (1359) while the machine is busy, after about a minute
// of waiting, and the same start succeeds when asked again: it is asked up to
// three times. Any other failure is the test's own.
inline BOOL StartProcess(const std::wstring& program, std::wstring& commandLine, const wchar_t* cwd,
                         STARTUPINFOW& startup, PROCESS_INFORMATION& process) {
    for (int attempt = 1;; ++attempt) {
        if (::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                             cwd, &startup, &process))
            return TRUE;
        if (::GetLastError() != ERROR_INTERNAL_ERROR || attempt == 3) return FALSE;
    }
}

inline void DrainPipe(HANDLE pipe, std::string* into) {
    char chunk[65536];
    DWORD got = 0;
    while (::ReadFile(pipe, chunk, sizeof chunk, &got, nullptr) && got > 0) into->append(chunk, got);
}

// Reads a program's output until the program has ended and its last bytes are
// read. A process the program started may hold the pipe open long after it
// (Wine starts its desktop process from whichever program first needs one,
// with that program's handles), so the end of the pipe is not waited for.
inline void DrainPipeOf(HANDLE process, HANDLE pipe, std::string* into) {
    char chunk[65536];
    for (;;) {
        const bool ended = ::WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
        DWORD waiting = 0, got = 0;
        if (!::PeekNamedPipe(pipe, nullptr, 0, nullptr, &waiting, nullptr)) return;  // every writer closed it
        if (waiting > 0) {
            if (!::ReadFile(pipe, chunk, sizeof chunk, &got, nullptr)) return;
            into->append(chunk, got);
        } else if (ended) {
            return;  // it ended before this look: all it wrote has been read
        } else {
            ::Sleep(1);
        }
    }
}

}  // namespace hueloft::testing
