#include "app/uDesktopProgress.h"

#include <windows.h>
#include <shobjidl.h>

#include <QWidget>

namespace {

// The shell's taskbar, asked once; null where there is none (no COM in this
// thread, or a shell without one), and then the application title (the
// task-bar caption) alone shows the percentage.
ITaskbarList3* Taskbar() {
  static ITaskbarList3* const taskbar = []() -> ITaskbarList3* {
    ITaskbarList3* list = nullptr;
    if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&list)))) return nullptr;
    if (FAILED(list->HrInit())) {
      list->Release();
      return nullptr;
    }
    return list;
  }();
  return taskbar;
}

HWND ButtonOwner(QWidget* window) { return reinterpret_cast<HWND>(window->window()->winId()); }

}  // namespace

void PublishProgress(QWidget* window, int percent) {
  ITaskbarList3* taskbar = Taskbar();
  if (!taskbar) return;
  taskbar->SetProgressState(ButtonOwner(window), TBPF_NORMAL);
  taskbar->SetProgressValue(ButtonOwner(window), static_cast<ULONGLONG>(percent), 100);
}

void ClearProgress(QWidget* window) {
  if (ITaskbarList3* taskbar = Taskbar()) taskbar->SetProgressState(ButtonOwner(window), TBPF_NOPROGRESS);
}
