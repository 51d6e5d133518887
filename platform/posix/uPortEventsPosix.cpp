/*
 * Opens a socket for the kernel's device events and picks out the messages about terminal devices
 * coming or going.
 */
#include <linux/netlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string_view>

#include "platform/uPortEvents.h"

// Both fields must occur, in either order; a last field without a NUL ends at size.
bool IsPortChange(const char* message, std::size_t size) {
  // "ACTION@DEVPATH", then KEY=VALUE fields, each ended by a NUL.
  bool arrivalOrRemoval = false, tty = false;
  std::size_t at = 0;
  while (at < size) {
    std::size_t end = at;
    while (end < size && message[end] != '\0') ++end;
    const std::string_view field(message + at, end - at);
    if (field == "ACTION=add" || field == "ACTION=remove") arrivalOrRemoval = true;
    if (field == "SUBSYSTEM=tty") tty = true;
    at = end + 1;
  }
  return arrivalOrRemoval && tty;
}

int OpenDeviceEventSocket() {
  // Reads on it do not block; the caller has to close the returned descriptor, and -1 means
  // failure.
  const int fd = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_KOBJECT_UEVENT);
  if (fd < 0) return -1;
  sockaddr_nl address{};
  address.nl_family = AF_NETLINK;
  address.nl_groups = 1;  // the kernel's own event group
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}
