// Runs gapsew and gapsnip as child processes on Windows: CreateProcess with
// pipes and inherited handles. Output is compared as lines ("\r\n" ends
// become "\n").

#include "gaps_harness.h"

#include <io.h>
#include <windows.h>

#include <stdexcept>
#include <thread>

namespace gaps_test {

namespace {

std::wstring Wide(const std::string& utf8) {
    if (utf8.empty()) return {};
    int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::wstring Quoted(const std::wstring& arg) {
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

void Check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string(what) + " failed, error " + std::to_string(::GetLastError()));
}

void Drain(HANDLE pipe, std::string* into) {
    char chunk[4096];
    DWORD got = 0;
    while (::ReadFile(pipe, chunk, sizeof chunk, &got, nullptr) && got > 0) into->append(chunk, got);
}

std::string Lines(const std::string& text) {
    std::string lines;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) lines += text[i];
    return lines;
}

}  // namespace

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args, const RunOptions& options) {
    if (options.output == Output::kFullDevice) throw std::runtime_error("no full device on Windows");
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE outRead, outWrite, errRead, errWrite;
    Check(::CreatePipe(&outRead, &outWrite, &inherit, 0) && ::CreatePipe(&errRead, &errWrite, &inherit, 0),
          "CreatePipe");
    ::SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
    if (options.output == Output::kBrokenPipe) {
        ::CloseHandle(outRead);  // nobody reads: every write fails
        outRead = nullptr;
    }

    HANDLE input = INVALID_HANDLE_VALUE;
    switch (options.input) {
        case Input::kEmpty:
            input = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                                  nullptr);
            break;
        case Input::kClosed:
            break;
        case Input::kFile: {
            HANDLE file = reinterpret_cast<HANDLE>(::_get_osfhandle(options.input_fd));
            Check(::DuplicateHandle(::GetCurrentProcess(), file, ::GetCurrentProcess(), &input, 0, TRUE,
                                    DUPLICATE_SAME_ACCESS),
                  "DuplicateHandle");
            break;
        }
    }

    std::wstring commandLine = Quoted(Wide(program));
    for (const std::string& a : args) commandLine += L" " + Quoted(Wide(a));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = outWrite;
    startup.hStdError = errWrite;
    PROCESS_INFORMATION process{};
    const std::wstring cwd = Wide(options.cwd);
    Check(::CreateProcessW(Wide(program).c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                           cwd.empty() ? nullptr : cwd.c_str(), &startup, &process),
          "CreateProcess");
    ::CloseHandle(outWrite);
    ::CloseHandle(errWrite);
    if (input != INVALID_HANDLE_VALUE) ::CloseHandle(input);

    RunResult result;
    std::thread outReader([&] {
        if (outRead) Drain(outRead, &result.out);
    });
    std::thread errReader(Drain, errRead, &result.err);
    if (::WaitForSingleObject(process.hProcess, 120000) == WAIT_TIMEOUT) ::TerminateProcess(process.hProcess, 1);
    outReader.join();
    errReader.join();
    DWORD code = 0;
    ::GetExitCodeProcess(process.hProcess, &code);
    result.exited = true;
    result.status = static_cast<int>(code);
    ::CloseHandle(process.hProcess);
    ::CloseHandle(process.hThread);
    if (outRead) ::CloseHandle(outRead);
    ::CloseHandle(errRead);
    result.out = Lines(result.out);
    result.err = Lines(result.err);
    return result;
}

}  // namespace gaps_test
