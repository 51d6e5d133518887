/*
 * Runs a callable on a detached thread; a failed start becomes a std::runtime_error for the
 * caller.
 */
#include <system_error>
#include <stdexcept>
#include <thread>

#include "platform/uThread.h"

void StartDetachedThread(std::function<void()> body) {
  try {
    std::thread(std::move(body)).detach();
  } catch (const std::system_error& e) {
    throw std::runtime_error(std::string("cannot start a thread: ") + e.what());
  }
}
