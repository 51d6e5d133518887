#include <windows.h>

#include "platform/win32/uWin32Text.h"

#include <chrono>

#include "platform/uConsoleRunner.h"

namespace {

// One argument quoted so that the program's start-up code gives it back
// unchanged, blanks and quotes included.
std::wstring Quote(const std::wstring& arg) {
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

std::string ReadAvailable(HANDLE pipe) {
  std::string out;
  DWORD available = 0;
  while (PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
    std::string chunk(available, '\0');
    DWORD read = 0;
    if (!ReadFile(pipe, chunk.data(), available, &read, nullptr) || read == 0) break;
    out.append(chunk.data(), read);
  }
  return out;
}

TConsoleRunResult Failure(DWORD code) {
  TConsoleRunResult result;
  result.ErrorCode = code;
  char* text = nullptr;
  FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                 nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  if (text) {
    result.ErrorMessage = text;
    LocalFree(text);
  }
  return result;
}

}  // namespace

TConsoleRunResult TConsoleRunner::Execute(const std::vector<std::string>& args, const TOnWork& onWork,
                                          const TOnComplete& onComplete) const {
  if (args.empty()) return Failure(ERROR_INVALID_PARAMETER);
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) return Failure(GetLastError());
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

  std::wstring commandLine;
  for (const auto& arg : args) commandLine += (commandLine.empty() ? L"" : L" ") + Quote(Widen(arg));

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  startup.hStdOutput = writeEnd;
  PROCESS_INFORMATION process{};
  // A job holds the program and all it starts, so that a time-out ends them all.
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  const std::wstring program = Widen(args[0]);
  const BOOL started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                      CREATE_NEW_CONSOLE | CREATE_SUSPENDED, nullptr, nullptr, &startup,
                                      &process);
  const DWORD startError = GetLastError();
  CloseHandle(writeEnd);
  if (!started) {
    CloseHandle(readEnd);
    if (job) CloseHandle(job);
    return Failure(startError);
  }
  if (job) AssignProcessToJobObject(job, process.hProcess);
  ResumeThread(process.hThread);

  TConsoleRunResult result;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(MaxExecTimeMs);
  for (;;) {
    const bool ended = WaitForSingleObject(process.hProcess, TimeSliceMs) == WAIT_OBJECT_0;
    onWork(ReadAvailable(readEnd));
    if (ended) {
      onComplete();
      result.Ok = true;
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      onComplete();
      if (job) TerminateJobObject(job, 1);
      TerminateProcess(process.hProcess, 1);
      WaitForSingleObject(process.hProcess, INFINITE);
      result.ErrorCode = cTimedOut;
      result.ErrorMessage = "Process timed out";
      break;
    }
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  CloseHandle(readEnd);
  if (job) CloseHandle(job);
  return result;
}
