/*
 * Pins the checksum, digest and word-building helpers to known answers, so a change in their
 * arithmetic or byte order shows at once. The CRC tests share one nine-byte input, and the digest
 * tests compare lowercase hex text made by a local helper.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/uChecksums.h"
#include "common/uSha256.h"
#include "worker/uConvert1V0.h"

namespace {

// Nine single characters and no terminating zero, so the length 9 is the whole array.
const uint8_t cCheckText[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};

TEST(Checksums, CheckValues) {
  EXPECT_EQ(CommandCrc8(cCheckText, 9), 0xA1);
  EXPECT_EQ(BootCrc8(cCheckText, 9), 0x2F);
  EXPECT_EQ(BootCrc16(cCheckText, 9), 0x906E);
}

// Writes the high four bits first: 0xBA becomes "ba".
std::string Hex(const TSha256& digest) {
  static const char* const cDigits = "0123456789abcdef";
  std::string text;
  for (uint8_t byte : digest) text += {cDigits[byte >> 4], cDigits[byte & 15]};
  return text;
}

// Known digests, and lengths either side of where the padding needs a
// second block.
TEST(Sha256, KnownDigests) {
  const struct {
    std::string Text;
    const char* Digest;
  } known[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& k : known)
    EXPECT_EQ(Hex(Sha256(reinterpret_cast<const uint8_t*>(k.Text.data()), k.Text.size())), k.Digest);
  // Padding adds at least one marker byte and an eight-byte length: 55 + 9 = 64 just fills a
  // block, while 56 spills into a second; 119 and 120 repeat this one block later.
  const struct {
    std::size_t Length;
    const char* Digest;
  } edges[] = {
      {55, "463eb28e72f82e0a96c0a4cc53690c571281131f672aa229e0d45ae59b598b59"},
      {56, "da2ae4d6b36748f2a318f23e7ab1dfdf45acdc9d049bd80e59de82a60895f562"},
      {63, "29af2686fd53374a36b0846694cc342177e428d1647515f078784d69cdb9e488"},
      {64, "fdeab9acf3710362bd2658cdc9a29e8f9c757fcf9811603a8c447cd1d9151108"},
      {65, "4bfd2c8b6f1eec7a2afeb48b934ee4b2694182027e6d0fc075074f2fabb31781"},
      {119, "da18797ed7c3a777f0847f429724a2d8cd5138e6ed2895c3fa1a6d39d18f7ec6"},
      {120, "f52b23db1fbb6ded89ef42a23ce0c8922c45f25c50b568a93bf1c075420bbb7c"},
  };
  for (const auto& e : edges) {
    std::vector<uint8_t> bytes(e.Length);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i % 251);
    EXPECT_EQ(Hex(Sha256(bytes.data(), bytes.size())), e.Digest) << e.Length << " bytes";
  }
}

TEST(Convert, ByteOrder) {
  // 1 * 256 + 10 = 266; swapped arguments would give 2561.
  EXPECT_EQ(MakeWord(0x01, 0x0A), 266);
}

}  // namespace
