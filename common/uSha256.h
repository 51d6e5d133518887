#pragma once
// SHA-256 (FIPS 180-4), in plain C++: a system library for it would cost
// every run more memory at start than the whole update uses.
#include <array>
#include <cstddef>
#include <cstdint>

using TSha256 = std::array<uint8_t, 32>;

TSha256 Sha256(const uint8_t* data, std::size_t size);
