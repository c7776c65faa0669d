#pragma once

// What both Windows test runners need to start a program: its command line
// quoted as the C runtime splits it, and pipes read to their end.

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

inline void DrainPipe(HANDLE pipe, std::string* into) {
    char chunk[65536];
    DWORD got = 0;
    while (::ReadFile(pipe, chunk, sizeof chunk, &got, nullptr) && got > 0) into->append(chunk, got);
}

}  // namespace hueloft::testing
