/*
 * Runs a caller's function on a thread that nobody waits for, handed over on the heap through the
 * single pointer a Windows thread takes.
 */
#include <windows.h>

#include <memory>
#include <stdexcept>

#include "platform/uThread.h"
#include "platform/win32/uWin32Text.h"

namespace {

DWORD WINAPI RunBody(void* parameter) {
  const std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(parameter));
  (*body)();
  return 0;
}

}  // namespace

void StartDetachedThread(std::function<void()> body) {
  auto owned = std::make_unique<std::function<void()>>(std::move(body));
  const HANDLE thread = CreateThread(nullptr, 0, RunBody, owned.get(), 0, nullptr);
  // Here owned still holds the function and frees it as the exception leaves.
  if (!thread) throw std::runtime_error("cannot start a thread: " + SystemMessage(GetLastError()));
  owned.release();  // the thread owns it now
  CloseHandle(thread);
}
