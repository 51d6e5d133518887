/*
 * Runs a program with its standard output and error each caught in a pipe, and follows it by
 * polling. The constructor starts the child and keeps the process handle and both read ends. The
 * caller then alternates Running with ReadOutput and ReadErrors, which take what waits and close a
 * pipe at its end. Running records the exit status once, and the destructor kills a child not yet
 * seen to end.
 */
#include <windows.h>

#include <stdexcept>

#include "platform/uChildProcess.h"
#include "platform/win32/uWin32Handle.h"
#include "platform/win32/uWin32Text.h"

namespace {

// Everything that waits in a pipe, without blocking; closes it at its end.
std::string Drain(intptr_t& pipe) {
  std::string out;
  while (pipe != -1) {
    DWORD available = 0;
    // Peeking fails once the pipe is empty and no write end is open any more: that is how its end
    // shows.
    if (!PeekNamedPipe(reinterpret_cast<HANDLE>(pipe), nullptr, 0, nullptr, &available, nullptr)) {
      CloseHandle(reinterpret_cast<HANDLE>(pipe));
      pipe = -1;
      break;
    }
    if (available == 0) break;
    std::string chunk(available, '\0');
    DWORD read = 0;
    if (!ReadFile(reinterpret_cast<HANDLE>(pipe), chunk.data(), available, &read, nullptr)) break;
    out.append(chunk.data(), read);
  }
  return out;
}

}  // namespace

TChildProcess::TChildProcess(const std::filesystem::path& program, const std::vector<std::string>& args) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
  if (!CreatePipe(&outRead, &outWrite, &inheritable, 0))
    throw std::runtime_error("cannot make a pipe: " + SystemMessage(GetLastError()));
  THandle outReadEnd(outRead), outWriteEnd(outWrite);
  if (!CreatePipe(&errRead, &errWrite, &inheritable, 0))
    throw std::runtime_error("cannot make a pipe: " + SystemMessage(GetLastError()));
  THandle errReadEnd(errRead), errWriteEnd(errWrite);
  // Both ends were made inheritable, but the child needs only the write ends; a read end it held
  // would outlive the closing of ours.
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);

  std::wstring commandLine = QuoteArgument(program.wstring());
  for (const auto& arg : args) commandLine += L" " + QuoteArgument(Widen(arg));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = outWrite;
  startup.hStdError = errWrite;
  PROCESS_INFORMATION process{};
  // A group of its own, so that Ctrl-Break can be sent to it alone.
  if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_NEW_PROCESS_GROUP,
                      nullptr, nullptr, &startup, &process))
    throw std::runtime_error("cannot start " + program.string() + ": " + SystemMessage(GetLastError()));
  CloseHandle(process.hThread);
  FProcess = reinterpret_cast<intptr_t>(process.hProcess);
  // Only the read ends leave their THandles. A write end kept open in this process would keep the
  // pipe from ending, and Running would stay true.
  FOutput = reinterpret_cast<intptr_t>(outReadEnd.Release());
  FErrors = reinterpret_cast<intptr_t>(errReadEnd.Release());
}

TChildProcess::~TChildProcess() {
  const HANDLE process = reinterpret_cast<HANDLE>(FProcess);
  if (!FEnded) {
    TerminateProcess(process, 1);
    WaitForSingleObject(process, INFINITE);
  }
  CloseHandle(process);
  if (FOutput != -1) CloseHandle(reinterpret_cast<HANDLE>(FOutput));
  if (FErrors != -1) CloseHandle(reinterpret_cast<HANDLE>(FErrors));
}

std::string TChildProcess::ReadOutput() { return Drain(FOutput); }
std::string TChildProcess::ReadErrors() { return Drain(FErrors); }

bool TChildProcess::Running() {
  const HANDLE process = reinterpret_cast<HANDLE>(FProcess);
  if (!FEnded && WaitForSingleObject(process, 0) == WAIT_OBJECT_0) {
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    FEnded = true;
    FExitStatus = static_cast<int>(code);
  }
  // Output may still wait after the process has ended, so this stays true until both pipes are
  // closed too; a caller that stops reading them never sees false.
  return !FEnded || FOutput != -1 || FErrors != -1;
}

void TChildProcess::Interrupt() {
  // The process id also names the group, since the child was started as the root of a new one.
  if (!FEnded) GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, GetProcessId(reinterpret_cast<HANDLE>(FProcess)));
}

// Pipes cannot be waited on here: a short sleep between looks.
void TChildProcess::WaitForAny(const std::vector<TChildProcess*>&, int ms) { Sleep(static_cast<DWORD>(ms < 20 ? ms : 20)); }

std::filesystem::path OwnProgram() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  // A length of MAX_PATH means the path was cut short, so it counts as unknown, like 0.
  return length == 0 || length == MAX_PATH ? std::filesystem::path() : std::filesystem::path(path);
}

// Windows keeps a running program's file from being deleted or overwritten;
// one renamed aside by an installer is not looked for.
bool OwnProgramReplaced() { return false; }
