// The module bootloader frame link and the power-on report, on virtual time.
#include <gtest/gtest.h>

#include <deque>

#include "tests/support/uWorkerFixture.h"
#include "common/uChecksums.h"
#include "sim/uBootFrames.h"
#include "worker/uExceptions1V0.h"
#include "worker/uKECommThread.h"

namespace {

using TBytes = std::vector<uint8_t>;

// A radio-module worker whose run is a script, with the frame link opened up.
class TFrameWorker final : public TKECommThread {
public:
  using TScript = std::function<void(TFrameWorker&)>;
  TFrameWorker(const TWorkerSeams& seams, int32_t cmd, const std::string& sPort, TScript script)
      : TKECommThread(seams, cmd, sPort), FScript(std::move(script)) {}

  using TKECommThread::FlashAnswer;
  using TKECommThread::ReadPorBanner;
  using TKECommThread::ReceiveFrame;
  using TKECommThread::SendFrame;
  using TKECommThread::SendTypedFrame;
  using TKECommThread::StartRxTimeout;
  std::array<uint8_t, cBufferSize>& Tx() { return FTxBuffer; }
  TBytes Received() const { return TBytes(FRxBuffer.begin(), FRxBuffer.begin() + FRxLength); }
  void ResetRx() { FRxPos = 0; }

protected:
  void RunUpdate() override { FScript(*this); }

private:
  TScript FScript;
};

// A line that plays what the test gives, read call by read call: each call
// gets the next chunk (or the part of it that was asked for) and moves the
// virtual clock on.
struct TPlay {
  TBytes Bytes;
  uint32_t Ms = 0;
  bool Fail = false;
  bool CancelAfter = false;
};

class TPlayPorts final : public TSerialPorts {
public:
  TPlayPorts(std::shared_ptr<TVirtualClock> clock, std::deque<TPlay> plays)
      : FClock(std::move(clock)), FPlays(std::move(plays)) {}

  std::unique_ptr<TPortClaim> Claim(const std::string& name, TClaimRefusal&) override {
    return std::make_unique<TPortClaim>(Identify(name));
  }
  TDeviceIdentity Identify(const std::string&) override { return "one device"; }
  std::unique_ptr<TSerialLine> Open(const std::string&, int, std::string&) override {
    return std::make_unique<TLine>(*this);
  }

  int Reads = 0;
  std::vector<TBytes> Writes;

private:
  class TLine final : public TSerialLine {
  public:
    explicit TLine(TPlayPorts& ports) : P(ports) {}
    bool ClearErrors() override { return true; }
    bool Purge() override { return true; }
    TDeviceIdentity Device() const override { return "one device"; }
    bool Write(const uint8_t* data, std::size_t n, std::size_t& written) override {
      P.Writes.emplace_back(data, data + n);
      written = n;
      return true;
    }
    bool Read(uint8_t* data, std::size_t n, std::size_t& got) override {
      got = 0;
      ++P.Reads;
      if (P.FPlays.empty()) {
        P.FClock->Sleep(ReadTimeoutMs(n));
        return true;
      }
      TPlay& play = P.FPlays.front();
      P.FClock->Sleep(play.Ms);
      if (play.Fail) return false;
      got = std::min(n, play.Bytes.size());
      std::copy_n(play.Bytes.begin(), got, data);
      play.Bytes.erase(play.Bytes.begin(), play.Bytes.begin() + static_cast<std::ptrdiff_t>(got));
      if (play.CancelAfter) CancelRequested = true;
      if (play.Bytes.empty()) P.FPlays.pop_front();
      return true;
    }

  private:
    TPlayPorts& P;
  };

  std::shared_ptr<TVirtualClock> FClock;
  std::deque<TPlay> FPlays;
};

// One answer wait with one receive, as a caller of the frame link does it.
const TFrameWorker::TScript cReceiveOne = [](TFrameWorker& w) {
  w.StartRxTimeout();
  w.ReceiveFrame();
};

class FrameLink : public WorkerFixture {
protected:
  // Runs a script on a line that plays the given chunks after the wake-up.
  void Play(std::deque<TPlay> plays, TFrameWorker::TScript script) {
    Player = std::make_shared<TPlayPorts>(Clock, std::move(plays));
    TWorkerSeams seams{Events, Player, Clock, Catalogue, Runner, Resources};
    TCommThread::Create<TFrameWorker>(seams, cCmd, "play", [script](TFrameWorker& w) {
      w.ResetRx();
      script(w);
    });
    ASSERT_TRUE(Events->WaitFinal());
  }
  int32_t FinalError() {
    const auto finals = Events->Finals();
    return finals.size() == 1 && finals[0].Code == cEV_ERROR ? finals[0].Value : -1;
  }
  TBytes LastWrite() { return Player->Writes.back(); }

  std::shared_ptr<TPlayPorts> Player;
};

TEST(FrameType, HeaderBitsThreeToSixAlone) {
  EXPECT_EQ(TKECommThread::FrameType(0x78), 15);
  EXPECT_EQ(TKECommThread::FrameType(0xF9), 15);
  EXPECT_EQ(TKECommThread::FrameType(0x0F), 1);
  EXPECT_EQ(TKECommThread::FrameType(0x08), 1);
}

TEST_F(FrameLink, RequestsGoOutAsExpected) {
  Play({}, [](TFrameWorker& w) {
    w.Tx()[3] = 0x0D;
    w.SendTypedFrame(15, 1);
    const TBytes begin{0x0C, 0x54, 0xF9, 0x0B, 0x00, 0x91, 0x63, 0x07, 0x00};
    std::copy(begin.begin(), begin.end(), w.Tx().begin() + 3);
    w.SendTypedFrame(15, 9);
    w.SendFrame(0x08, 0);
  });
  const auto& writes = Player->Writes;
  ASSERT_EQ(writes.size(), 5u);
  EXPECT_EQ(writes[2], (TBytes{0x78, 0x01, 0x00, 0x0D, 0x7A, 0xC2}));
  EXPECT_EQ(writes[3], (TBytes{0x78, 0x09, 0x00, 0x0C, 0x54, 0xF9, 0x0B, 0x00, 0x91, 0x63, 0x07, 0x00, 0x61, 0x2C}));
  EXPECT_EQ(writes[4], (TBytes{0x08, 0x00, 0xFE}));
}

TEST_F(FrameLink, LengthsAboveTheCapsAreCut) {
  Play({}, [](TFrameWorker& w) {
    w.SendFrame(0x78, 2000);
    w.SendFrame(0x10, 200);
  });
  const TBytes& longFrame = Player->Writes[2];
  ASSERT_EQ(longFrame.size(), 1505u);
  EXPECT_EQ(longFrame[1] + 256 * longFrame[2], 1500);
  EXPECT_EQ(BootCrc16(longFrame.data(), 1503), longFrame[1503] + 256 * longFrame[1504]);
  const TBytes& shortFrame = Player->Writes[3];
  ASSERT_EQ(shortFrame.size(), 103u);
  EXPECT_EQ(shortFrame[1], 100);
  EXPECT_EQ(BootCrc8(shortFrame.data(), 102), shortFrame[102]);
}

TEST_F(FrameLink, TheWaitEndsOnlyAfterTenSeconds) {
  // Each empty read moves 2500 ms: at exactly 10,000 ms the wait goes on.
  std::deque<TPlay> silence(6, TPlay{{}, 2500});
  Play(silence, cReceiveOne);
  EXPECT_EQ(FinalError(), cEX_KE_TIMEOUT);
  EXPECT_EQ(Player->Reads, 5);
}

TEST_F(FrameLink, SkippedShortFramesDoNotExtendTheLimit) {
  // A short frame every 100 ms (two reads of 50 ms each), for 30 s.
  std::deque<TPlay> chatter(300, TPlay{BuildShortFrame(0x10, {'h', 'i'}), 50});
  uint32_t started = 0, ended = 0;
  Play(chatter, [&](TFrameWorker& w) {
    started = Clock->TickCount();
    try {
      w.FlashAnswer();
    } catch (...) {
      ended = Clock->TickCount();
      throw;
    }
  });
  // The first frame skipped after the limit ends the wait, though more keep coming.
  EXPECT_EQ(FinalError(), cEX_KE_TIMEOUT);
  EXPECT_EQ(ended - started, 10100u);
}

TEST_F(FrameLink, CancelEndsASilentWaitWithinOneRead) {
  std::deque<TPlay> plays{TPlay{{}, 202}, TPlay{{0x78}, 202, false, true}};
  Play(plays, cReceiveOne);
  EXPECT_EQ(FinalError(), cEX_CANCELLED);
  EXPECT_EQ(Player->Reads, 2);
}

TEST_F(FrameLink, ABodyInPartsIsReadOnWithinTheLimit) {
  const TBytes frame = BuildLongFrame({10, 0x0E, 1, 2, 3});
  std::deque<TPlay> parts{TPlay{TBytes(frame.begin(), frame.begin() + 4), 1},
                          TPlay{TBytes(frame.begin() + 4, frame.begin() + 6), 400},
                          TPlay{TBytes(frame.begin() + 6, frame.end()), 400}};
  TBytes received;
  Play(parts, [&](TFrameWorker& w) {
    cReceiveOne(w);
    received = w.Received();
  });
  EXPECT_EQ(Events->Finals()[0].Code, cEV_DONE);
  EXPECT_EQ(received, frame);
}

struct TReceiveFault {
  const char* Name;
  TPlay Play;
  int32_t Error;
};

void PrintTo(const TReceiveFault& c, std::ostream* os) { *os << c.Name; }

class ReceiveFaults : public FrameLink, public ::testing::WithParamInterface<TReceiveFault> {};

TEST_P(ReceiveFaults, EndTheReceive) {
  const uint64_t before = Clock->Now();
  Play({GetParam().Play}, cReceiveOne);
  EXPECT_EQ(FinalError(), GetParam().Error);
  EXPECT_LT(Clock->Now() - before, 1000u) << "ended at once, not at the limit";
}

TBytes Damaged(TBytes frame) {
  frame.back() ^= 1;
  return frame;
}

INSTANTIATE_TEST_SUITE_P(
    FrameLink, ReceiveFaults,
    ::testing::Values(TReceiveFault{"ShortFrameBadChecksum", TPlay{Damaged(BuildShortFrame(0x10, {1, 2}))}, cEX_KE_CRC},
                      TReceiveFault{"LongFrameBadChecksum", TPlay{Damaged(BuildLongFrame({10}))}, cEX_KE_CRC},
                      // A length that cannot fit the buffer is refused before any body is read.
                      TReceiveFault{"LengthBeyondTheBuffer", TPlay{{0x78, 0xFF, 0xFF, 1, 2, 3}}, cEX_KE_CRC},
                      TReceiveFault{"LineVanished", TPlay{{}, 1, true}, cEX_PORT_IO}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(FrameLink, OtherHeaderBitsAreIgnoredOnReceipt) {
  const TBytes frame = BuildLongFrame({10}, 0xF9);
  TBytes received;
  Play({TPlay{frame}}, [&](TFrameWorker& w) {
    cReceiveOne(w);
    received = w.Received();
  });
  EXPECT_EQ(received, frame);
}

TEST_F(FrameLink, PowerOnExampleGivesBothLinesAndTheEcho) {
  const TBytes por{0x08, 0x0C, 0x01, 0x00, 0x29, 0x66, 0x12, 0x00, 0x1F, 0x00, 0x0A, 0x04, 0x41, 0x42, 0xF8};
  Play({TPlay{por}}, [](TFrameWorker& w) { w.ReadPorBanner(); });
  const std::vector<TWorkerEvent> expected = {
      {cEV_TEXT, 0, "POR15: 08 0C 01 00 29 66 12 00 1F 00 0A 04 41 42 F8 "},
      {cEV_TEXT, 1, "CL26153 PF18 PR31 V10 B4 [AB]"},
      {cEV_DONE, cCmd, ""}};
  EXPECT_EQ(Events->Events(), expected);
  EXPECT_EQ(LastWrite(), (TBytes{0x08, 0x00, 0xFE}));
}

struct TPowerOnCase {
  const char* Name;
  TBytes Frame;
  int32_t Error;    // 0: accepted
  int TextEvents;   // report lines it gives when accepted
};

void PrintTo(const TPowerOnCase& c, std::ostream* os) { *os << c.Name; }

// A power-on frame of the given total length with flag bit 0 set.
TBytes PowerOn(std::size_t total, uint8_t header = 0x08, uint8_t flags = 0x01) {
  TBytes data{flags, 0x00, 0x29, 0x66, 0x12, 0x00, 0x1F, 0x00, 0x0A, 0x04, 'X', 'Y', 'Z'};
  data.resize(total - 3);
  return BuildShortFrame(header, data);
}

class PowerOnFrames : public FrameLink, public ::testing::WithParamInterface<TPowerOnCase> {};

TEST_P(PowerOnFrames, AreJudgedByTypeLengthAndFlag) {
  Play({TPlay{GetParam().Frame}}, [](TFrameWorker& w) { w.ReadPorBanner(); });
  if (GetParam().Error != 0) {
    EXPECT_EQ(FinalError(), GetParam().Error);
    EXPECT_TRUE(Events->ValuesOf(cEV_TEXT).empty());
    return;
  }
  EXPECT_EQ(static_cast<int>(Events->ValuesOf(cEV_TEXT).size()), GetParam().TextEvents);
  EXPECT_EQ(LastWrite(), (TBytes{GetParam().Frame[0], 0x00, 0xFE}));
}

INSTANTIATE_TEST_SUITE_P(
    FrameLink, PowerOnFrames,
    ::testing::Values(TPowerOnCase{"Length9", PowerOn(9), cEX_KE_POR, 0},
                      TPowerOnCase{"Length10", PowerOn(10), 0, 1},
                      TPowerOnCase{"Length11", PowerOn(11), 0, 1},
                      TPowerOnCase{"Length12", PowerOn(12), 0, 2},
                      TPowerOnCase{"Length13", PowerOn(13), 0, 2},
                      TPowerOnCase{"FlagClear", PowerOn(15, 0x08, 0x00), cEX_KE_POR, 0},
                      TPowerOnCase{"OtherShortType", PowerOn(15, 0x10), cEX_KE_POR, 0},
                      TPowerOnCase{"LongFrameFirst", BuildLongFrame({1, 0, 0, 0, 0, 0, 0, 0, 0, 0}), cEX_KE_POR, 0}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(FrameLink, EmptyBracketTextFromLengthTwelveToThirteen) {
  Play({TPlay{PowerOn(13)}}, [](TFrameWorker& w) { w.ReadPorBanner(); });
  EXPECT_EQ(Events->Events()[1].Text, "CL26153 PF18 PR31 V10 B4 []");
}

}  // namespace
