#pragma once
// SHA-256 from the system's own cryptography: OpenSSL on POSIX, CNG on
// Windows.
#include <array>
#include <cstddef>
#include <cstdint>

using TSha256 = std::array<uint8_t, 32>;

TSha256 Sha256(const uint8_t* data, std::size_t size);
