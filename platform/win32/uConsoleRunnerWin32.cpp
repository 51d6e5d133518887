#include <windows.h>

#include <algorithm>
#include <chrono>
#include <limits>

#include "platform/uConsoleRunner.h"
#include "platform/uLeaveNow.h"
#include "platform/win32/uWin32Handle.h"
#include "platform/win32/uWin32Text.h"

namespace {

// At most limit bytes of what waits in the pipe, without blocking.
std::string ReadAvailable(HANDLE pipe, std::size_t limit) {
  std::string out;
  DWORD available = 0;
  while (out.size() < limit && PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
    std::string chunk(std::min<std::size_t>(available, limit - out.size()), '\0');
    DWORD read = 0;
    if (!ReadFile(pipe, chunk.data(), static_cast<DWORD>(chunk.size()), &read, nullptr) || read == 0) break;
    out.append(chunk.data(), read);
  }
  return out;
}

// The job ends its processes when its last handle closes: the tool and all
// it starts die with this process, however it ends.
bool KillOnClose(HANDLE job) {
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  return SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits) != 0;
}

// The started program: on every way out of Execute, exceptions included,
// its job is ended and waited for. The caller owns both handles.
class TChild {
public:
  TChild(HANDLE job, HANDLE process) : FJob(job), FProcess(process) {
    NoteRunningTool(reinterpret_cast<intptr_t>(job));
  }
  ~TChild() {
    NoteRunningTool(0);
    TerminateJobObject(FJob, 1);
    WaitForSingleObject(FProcess, INFINITE);
  }
  HANDLE Process() const { return FProcess; }

private:
  HANDLE FJob;
  HANDLE FProcess;
};

TConsoleRunResult Failure(DWORD code) {
  TConsoleRunResult result;
  result.ErrorCode = code;
  result.ErrorMessage = SystemMessage(code);
  return result;
}

}  // namespace

TConsoleRunResult TConsoleRunner::Execute(const TToolFile& program, const std::vector<std::string>& args,
                                          const TOnWork& onWork, const TOnComplete& onComplete) const {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) return Failure(GetLastError());
  THandle output(readEnd), input(writeEnd);
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  THandle job(CreateJobObjectW(nullptr, nullptr));
  if (!job.Get() || !KillOnClose(job.Get())) return Failure(GetLastError());

  const std::wstring path = program.Path().wstring();
  std::wstring commandLine = QuoteArgument(path);
  for (const auto& arg : args) commandLine += L" " + QuoteArgument(Widen(arg));

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  startup.hStdOutput = writeEnd;
  PROCESS_INFORMATION process{};
  // Suspended until it is in the job, so that nothing it starts escapes.
  const BOOL started = CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                      CREATE_NEW_CONSOLE | CREATE_SUSPENDED, nullptr, nullptr, &startup, &process);
  const DWORD startError = GetLastError();
  input.Close();
  if (!started) return Failure(startError);
  THandle processHandle(process.hProcess), threadHandle(process.hThread);
  if (!AssignProcessToJobObject(job.Get(), process.hProcess)) {
    const DWORD error = GetLastError();
    TerminateProcess(process.hProcess, 1);
    return Failure(error);
  }
  TChild child(job.Get(), processHandle.Get());
  ResumeThread(process.hThread);

  TConsoleRunResult result;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(MaxExecTimeMs);
  for (;;) {
    const bool ended = WaitForSingleObject(child.Process(), TimeSliceMs) == WAIT_OBJECT_0;
    if (ended) {
      TerminateJobObject(job.Get(), 1);  // what it started ends with it
      onWork(ReadAvailable(output.Get(), std::numeric_limits<std::size_t>::max()));
      onComplete();
      result.Ok = true;
      return result;
    }
    onWork(ReadAvailable(output.Get(), cMaxReadPerWait));
    if (std::chrono::steady_clock::now() >= deadline) {
      onComplete();
      result.ErrorCode = cTimedOut;
      result.ErrorMessage = "Process timed out";
      return result;  // the child's end terminates the job
    }
  }
}
