#include <gtest/gtest.h>

#include "common/uChecksums.h"
#include "worker/uConvert1V0.h"

namespace {

const uint8_t cCheckText[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};

TEST(Checksums, CheckValues) {
  EXPECT_EQ(CommandCrc8(cCheckText, 9), 0xA1);
  EXPECT_EQ(BootCrc8(cCheckText, 9), 0x2F);
  EXPECT_EQ(BootCrc16(cCheckText, 9), 0x906E);
}

TEST(Convert, ByteOrder) {
  EXPECT_EQ(MakeWord(0x01, 0x0A), 266);
}

}  // namespace
