// The Windows serial layer on a real COM port: Wine's COM port linked to the
// simulated logger's pseudo-terminal. The Linux build's Wine tests start the
// simulator and name the port in ZOT_TEST_COM_PORT.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "common/uChecksums.h"
#include "platform/uSerialPort.h"

namespace {

// Gives each test the port's name and the system's serial ports; without a named port the tests
// are skipped.
class WineComPort : public ::testing::Test {
protected:
  void SetUp() override {
    const char* port = std::getenv("ZOT_TEST_COM_PORT");
    // Skipping in SetUp also keeps the test's body from running, so no test sees an empty Port.
    if (!port) GTEST_SKIP() << "needs the simulated logger on a COM port (the Linux build's Wine tests)";
    Port = port;
  }
  std::string Port;
  std::shared_ptr<TSerialPorts> Ports = SystemSerialPorts();
};

TEST_F(WineComPort, AClaimHoldsThePortAgainstASecondUpdateUnderAnySpelling) {
  TClaimRefusal refusal;
  auto first = Ports->Claim(Port, refusal);
  ASSERT_TRUE(first) << refusal.Why;
  // The same port in its other spelling: COM7 becomes \\.\com7, which must meet the same claim.
  std::string lower = "\\\\.\\" + Port;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const std::string& name : {Port, lower}) {
    EXPECT_FALSE(Ports->Claim(name, refusal)) << name;
    EXPECT_TRUE(refusal.HeldByAnother) << name;
    EXPECT_EQ(refusal.Why, PortInUse(name).Why);
  }
  // The claim lasts as long as the object that Claim returned; dropping it frees the port for the
  // other spelling.
  first.reset();
  EXPECT_TRUE(Ports->Claim(lower, refusal)) << "the claim went with its holder";
}

// Wine's port over a pseudo-terminal has no modem-control lines, as some
// adapters have none: the line opens all the same.
TEST_F(WineComPort, ALineWithoutModemLinesOpensAndTalksToTheLogger) {
  TOpenFailure failure;
  TClaimRefusal refusal;
  const auto claim = Ports->Claim(Port, refusal);
  ASSERT_TRUE(claim);
  const auto line = OpenLeasedLine(*Ports, Port, *claim, 9600, failure);
  ASSERT_TRUE(line);
  ASSERT_TRUE(line->Purge());
  uint8_t identify[8] = {0x81, 0, 0, 0, 0, 0, 0, 0};
  // The eighth byte is the checksum of the seven before it; the reply is checked by the same rule
  // below.
  identify[7] = CommandCrc8(identify, 7);
  std::size_t written = 0;
  ASSERT_TRUE(line->Write(identify, sizeof identify, written));
  EXPECT_EQ(written, sizeof identify);
  uint8_t reply[8] = {};
  std::size_t got = 0;
  ASSERT_TRUE(line->Read(reply, sizeof reply, got));
  ASSERT_EQ(got, sizeof reply);
  // The class is sent high byte first: 102 and 23 give 102 * 256 + 23 = 26135.
  EXPECT_EQ(reply[2] << 8 | reply[3], 26135) << "the simulated logger's class";
  EXPECT_EQ(reply[7], CommandCrc8(reply, 7));
}

TEST_F(WineComPort, AReadWithNothingComingEndsAfterItsTimeOut) {
  TOpenFailure failure;
  TClaimRefusal refusal;
  const auto claim = Ports->Claim(Port, refusal);
  ASSERT_TRUE(claim);
  const auto line = OpenLeasedLine(*Ports, Port, *claim, 9600, failure);
  ASSERT_TRUE(line);
  uint8_t buffer[50];
  // Starts at 1 so that the zero expected below must have been written by Read.
  std::size_t got = 1;
  const auto start = std::chrono::steady_clock::now();
  // Running out of time is no failure: Read returns true with zero bytes.
  EXPECT_TRUE(line->Read(buffer, sizeof buffer, got));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(got, 0u);
  // The limit depends on the bytes asked for, here 50. The margins allow for a slightly early
  // timer and a slow machine.
  EXPECT_GE(took, std::chrono::milliseconds(ReadTimeoutMs(sizeof buffer) - 20));
  EXPECT_LT(took, std::chrono::milliseconds(ReadTimeoutMs(sizeof buffer) + 500));
}

TEST_F(WineComPort, NamesWithAndWithoutTheDeviceNamespaceOpen) {
  TOpenFailure failure;
  TClaimRefusal refusal;
  const auto claim = Ports->Claim(Port, refusal);
  ASSERT_TRUE(claim);
  // The opened line is not kept, so one spelling's line is gone before the next is tried under the
  // same claim.
  for (const std::string& name : {Port, "\\\\.\\" + Port})
    EXPECT_TRUE(OpenLeasedLine(*Ports, name, *claim, 9600, failure)) << name;
  // A name with no port behind it must yield no line, even with a valid claim at hand.
  EXPECT_FALSE(OpenLeasedLine(*Ports, "COM199", *claim, 9600, failure));
}

}  // namespace
