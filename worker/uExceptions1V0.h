#pragma once
// The worker's one exception and the closed set of its error codes.
#include <cstdint>
#include <stdexcept>
#include <string>

constexpr int32_t cEX_PORT_NOT_READY = 10;
constexpr int32_t cEX_PORT_IO = 11;
constexpr int32_t cEX_CANCELLED = 20;
constexpr int32_t cEX_NO_ANSWER = 30;
constexpr int32_t cEX_WRONG_LOGGER = 40;
constexpr int32_t cEX_LOGGER_NOT_READY = 41;
constexpr int32_t cEX_UPDATE_FAILED = 45;
constexpr int32_t cEX_NO_UPDATE = 47;
constexpr int32_t cEX_INFO_ONLY = 70;
constexpr int32_t cEX_KE_TIMEOUT = 100;
constexpr int32_t cEX_KE_CRC = 101;
constexpr int32_t cEX_KE_POR = 102;
constexpr int32_t cEX_KE_ANSWER = 103;
constexpr int32_t cEX_KE_REJECT = 104;

// Why a read failed: the line went away under it.
constexpr const char* cLineGone = "the line went away: the logger was unplugged, or its adapter failed";

// The message stays inside the worker; only iException reaches the window.
class EZot : public std::runtime_error {
public:
  explicit EZot(int32_t code) : std::runtime_error(""), iException(code) {}
  EZot(int32_t code, const std::string& sMsg) : std::runtime_error(sMsg), iException(code) {}

  int32_t iException;
};
