#pragma once
// A descriptor (a pipe end, a device, a file), closed when its owner goes.
#include <unistd.h>

class TFd {
public:
  explicit TFd(int fd = -1) : FFd(fd) {}
  ~TFd() { Close(); }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int Get() const { return FFd; }
  // Gives the descriptor up to whoever closes it from now on.
  int Release() {
    const int fd = FFd;
    FFd = -1;
    return fd;
  }
  void Close() { Reset(-1); }
  // Closes what it held and takes fd.
  void Reset(int fd) {
    if (FFd >= 0) close(FFd);
    FFd = fd;
  }

private:
  int FFd;
};
