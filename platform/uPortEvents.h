#pragma once
// Notices that a serial port arrived or left.
#include <cstddef>
#include <cstdint>

#ifdef _WIN32
// A WM_DEVICECHANGE message: true for the arrival or removal of a port.
bool IsPortChange(uintptr_t wParam, intptr_t lParam);
#else
// A kernel device event (a NETLINK_KOBJECT_UEVENT message): true when a tty
// was added or removed.
bool IsPortChange(const char* message, std::size_t size);
// A socket on the kernel's own device events (no udev daemon needed), or -1
// when none can be had.
int OpenDeviceEventSocket();
#endif
