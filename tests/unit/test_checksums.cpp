#include <gtest/gtest.h>

#include "worker/uChecksums.h"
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
  EXPECT_EQ(SplitWord(0x6617).High, 0x66);
  EXPECT_EQ(SplitWord(0x6617).Low, 0x17);
  EXPECT_EQ(SplitDWord(0x000BF954), (std::array<uint8_t, 4>{0x00, 0x0B, 0xF9, 0x54}));
}

}  // namespace
