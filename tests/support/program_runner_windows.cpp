/*
 * Starts the program with its standard streams on three anonymous pipes, then writes the input and
 * drains both outputs on three threads while the calling thread waits on the process for at most
 * the deadline. A process still running then is terminated and waited for, and reports status -1.
 * Only standard error is turned into "\n" lines; standard output keeps its bytes as written.
 */
#include "program_runner.h"

#include <windows.h>

#include <stdexcept>
#include <thread>

#include "windows_process.h"

namespace hueloft::testing {

namespace {

void Check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string(what) + " failed, error " + std::to_string(::GetLastError()));
}

}  // namespace

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& input,
                      std::chrono::milliseconds deadline) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE inRead, inWrite, outRead, outWrite, errRead, errWrite;
    Check(::CreatePipe(&inRead, &inWrite, &inherit, 0) && ::CreatePipe(&outRead, &outWrite, &inherit, 0) &&
              ::CreatePipe(&errRead, &errWrite, &inherit, 0),
          "CreatePipe");
    // Only the child's ends are inherited.
    ::SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);

    std::wstring commandLine = hueloft::testing::QuotedArgument(program);
    for (const std::string& a : args) commandLine += L" " + hueloft::testing::QuotedArgument(a);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inRead;
    startup.hStdOutput = outWrite;
    startup.hStdError = errWrite;
    PROCESS_INFORMATION process{};
    // Once the process has started, the parent closes its copies of the child's ends, so the child
    // holds the only ones.
    Check(StartProcess(hueloft::Utf16(program), commandLine, nullptr, startup, process), "CreateProcess");
    ::CloseHandle(inRead);
    ::CloseHandle(outWrite);
    ::CloseHandle(errWrite);

    // Input and both outputs on threads of their own, so that none can stall another.
    ProgramRun run;
    // Writes until all input is sent or WriteFile fails, as when the program has stopped reading;
    // closing the handle then gives the program end of file, also when the input is empty.
    std::thread feeder([&] {
        DWORD put = 0;
        std::size_t sent = 0;
        while (sent < input.size() &&
               ::WriteFile(inWrite, input.data() + sent, static_cast<DWORD>(input.size() - sent), &put, nullptr))
            sent += put;
        ::CloseHandle(inWrite);
    });
    std::thread outReader(hueloft::testing::DrainPipeOf, process.hProcess, outRead, &run.out);
    std::thread errReader(hueloft::testing::DrainPipeOf, process.hProcess, errRead, &run.err);
    // The threads are joined only after the process has ended, whether by itself or by
    // TerminateProcess.
    if (::WaitForSingleObject(process.hProcess, static_cast<DWORD>(deadline.count())) == WAIT_TIMEOUT) {
        ::TerminateProcess(process.hProcess, 1);
        ::WaitForSingleObject(process.hProcess, INFINITE);
        run.timedOut = true;
    }
    feeder.join();
    outReader.join();
    errReader.join();
    DWORD code = 0;
    ::GetExitCodeProcess(process.hProcess, &code);
    // A terminated process's exit code is the 1 given to TerminateProcess, so a timeout reports -1
    // instead.
    run.status = run.timedOut ? -1 : static_cast<int>(code);
    ::CloseHandle(process.hProcess);
    ::CloseHandle(process.hThread);
    ::CloseHandle(outRead);
    ::CloseHandle(errRead);
    // Messages end their lines the Windows way; compare them as lines.
    run.err = TextOf(run.err);
    return run;
}

}  // namespace hueloft::testing
