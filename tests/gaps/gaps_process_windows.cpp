// Runs gapsew and gapsnip as child processes on Windows: CreateProcess with
// pipes and inherited handles. Output is compared as lines ("\r\n" ends
// become "\n").

#include "gaps_harness.h"

#include <io.h>
#include <windows.h>

#include <stdexcept>
#include <thread>

#include "program_runner.h"
#include "windows_process.h"

namespace gaps_test {

namespace {

void Check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string(what) + " failed, error " + std::to_string(::GetLastError()));
}

}  // namespace

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args, const RunOptions& options) {
    // Windows has no device that fails every write, so this case cannot be run.
    if (options.output == Output::kFullDevice) throw std::runtime_error("no full device on Windows");
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE outRead, outWrite, errRead, errWrite;
    // Both pipes are made inheritable; the read ends lose the flag next so the child holds only
    // write ends, and under kBrokenPipe no copy keeps the read side alive.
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
            // NUL is opened inheritable so the child reads an immediate end of input.
            input = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                                  nullptr);
            break;
        case Input::kClosed:
            // hStdInput stays INVALID_HANDLE_VALUE, giving the child no standard input.
            break;
        case Input::kFile: {
            HANDLE file = reinterpret_cast<HANDLE>(::_get_osfhandle(options.input_fd));
            // An inheritable copy of the CRT descriptor's handle, sharing the file position; it is
            // closed once the child has started.
            Check(::DuplicateHandle(::GetCurrentProcess(), file, ::GetCurrentProcess(), &input, 0, TRUE,
                                    DUPLICATE_SAME_ACCESS),
                  "DuplicateHandle");
            break;
        }
    }

    // Each argument goes through QuotedArgument and is joined with single spaces.
    std::wstring commandLine = hueloft::testing::QuotedArgument(program);
    for (const std::string& a : args) commandLine += L" " + hueloft::testing::QuotedArgument(a);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = outWrite;
    startup.hStdError = errWrite;
    PROCESS_INFORMATION process{};
    const std::wstring cwd = hueloft::Utf16(options.cwd);
    Check(hueloft::testing::StartProcess(hueloft::Utf16(program), commandLine, cwd.empty() ? nullptr : cwd.c_str(), startup,
                                         process),
          "CreateProcess");
    ::CloseHandle(outWrite);
    ::CloseHandle(errWrite);
    // The parent drops its input copy, and the write ends closed just above let the readers see
    // the pipes end when the child exits.
    if (input != INVALID_HANDLE_VALUE) ::CloseHandle(input);

    RunResult result;
    // Both pipes drain on their own threads while the parent waits, so neither fills and stalls
    // the child; under kBrokenPipe the out reader does nothing.
    std::thread outReader([&] {
        if (outRead) hueloft::testing::DrainPipe(outRead, &result.out);
    });
    std::thread errReader(hueloft::testing::DrainPipe, errRead, &result.err);
    // After 120 seconds the child is killed with code 1, which reads as an ordinary exit with
    // status 1.
    if (::WaitForSingleObject(process.hProcess, 120000) == WAIT_TIMEOUT) ::TerminateProcess(process.hProcess, 1);
    outReader.join();
    errReader.join();
    DWORD code = 0;
    ::GetExitCodeProcess(process.hProcess, &code);
    // There are no signals here, so every run counts as exited.
    result.exited = true;
    result.status = static_cast<int>(code);
    ::CloseHandle(process.hProcess);
    ::CloseHandle(process.hThread);
    if (outRead) ::CloseHandle(outRead);
    ::CloseHandle(errRead);
    result.out = hueloft::testing::TextOf(result.out);
    result.err = hueloft::testing::TextOf(result.err);
    return result;
}

}  // namespace gaps_test
