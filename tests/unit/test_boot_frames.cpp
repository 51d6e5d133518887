// The module bootloader frame link and the power-on report, on virtual time.
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <utility>

#include "common/uChecksums.h"
#include "sim/uBootFrames.h"
#include "tests/support/uRecordingRun.h"
#include "tests/support/uVirtualClock.h"
#include "worker/uBootFrameLink.h"
#include "worker/uExceptions1V0.h"
#include "worker/uFlashProcedure.h"

namespace {

using TBytes = std::vector<uint8_t>;

// What a line plays to one read call: the next chunk (or the part of it that
// was asked for), after the virtual clock has moved on.
struct TPlay {
  // Left empty without Fail, this plays as a read that succeeds with no bytes, which is how the
  // tests model silence of a chosen length.
  TBytes Bytes;
  uint32_t Ms = 0;
  // The read returns false once Ms has passed. The play stays at the front of the queue, so later
  // reads fail as well.
  bool Fail = false;
  bool CancelAfter = false;
};

class TPlayLine final : public TSerialLine {
public:
  TPlayLine(TVirtualClock& clock, std::atomic<bool>& cancel, std::deque<TPlay> plays)
      : FClock(clock), FCancel(cancel), FPlays(std::move(plays)) {}

  bool Configure(int, std::string&) override { return true; }
  bool ClearErrors() override { return true; }
  bool Purge() override { return true; }
  TDeviceIdentity Device() const override { return "one device"; }
  bool Write(const uint8_t* data, std::size_t n, std::size_t& written) override {
    // One entry per call: tests that index Writes by frame rely on the link sending a whole frame
    // in a single Write.
    Writes.emplace_back(data, data + n);
    written = n;
    return true;
  }
  bool Read(uint8_t* data, std::size_t n, std::size_t& got) override {
    got = 0;
    ++Reads;
    // With the script used up the line stays silent, but time must still pass. Without this sleep
    // a wait for an answer would spin forever on a clock that stands still.
    if (FPlays.empty()) {
      FClock.Sleep(ReadTimeoutMs(n));
      return true;
    }
    TPlay& play = FPlays.front();
    FClock.Sleep(play.Ms);
    if (play.Fail) return false;
    // A play longer than the request is handed out over several reads, and Ms is slept again for
    // each of them. A five-byte chunk read as two and then three bytes costs twice its Ms.
    got = std::min(n, play.Bytes.size());
    std::copy_n(play.Bytes.begin(), got, data);
    play.Bytes.erase(play.Bytes.begin(), play.Bytes.begin() + static_cast<std::ptrdiff_t>(got));
    // Set after the bytes are copied, so the caller gets this data and can notice the cancel at
    // its next check.
    if (play.CancelAfter) FCancel = true;
    if (play.Bytes.empty()) FPlays.pop_front();
    return true;
  }

  int Reads = 0;
  std::vector<TBytes> Writes;

private:
  TVirtualClock& FClock;
  std::atomic<bool>& FCancel;
  std::deque<TPlay> FPlays;
};

class FrameLink : public ::testing::Test {
protected:
  // A link, and a flash procedure on it, over a line that plays the given chunks.
  void Play(std::deque<TPlay> plays) {
    Line = std::make_unique<TPlayLine>(*Clock, Cancel, std::move(plays));
    // The link polls the same flag that a play sets through CancelAfter, so a test can cancel from
    // inside a read without a second thread.
    Link = std::make_unique<TBootFrameLink>(*Line, *Clock, [this] { return Cancel.load(); });
    Run = std::make_unique<TRecordingRun>(Clock, *Line);
    Flash = std::make_unique<TFlashProcedure>(*Run, *Link);
  }
  // The error code that the action raised, or 0.
  static int32_t ErrorOf(const std::function<void()>& action) {
    try {
      action();
    } catch (const EZot& e) {
      return e.iException;
    }
    return 0;
  }
  // One answer wait with one receive, as a caller of the link does it.
  int32_t ReceiveOne() {
    return ErrorOf([this] {
      // Starting the limit comes first: ReceiveFrame is judged against it, and a test that
      // receives several frames in one wait starts it once.
      Link->StartRxTimeout();
      Link->ReceiveFrame();
    });
  }
  TBytes Received() const { return TBytes(Link->Received(), Link->Received() + Link->ReceivedLength()); }
  // Needs at least one earlier write, as back() on an empty vector is undefined.
  TBytes LastWrite() { return Line->Writes.back(); }

  // Members are destroyed from the last to the first, so Flash, Run and Link go before the line
  // they were built on, and the line before Cancel and the clock it refers to.
  std::shared_ptr<TVirtualClock> Clock = std::make_shared<TVirtualClock>();
  std::atomic<bool> Cancel{false};
  std::unique_ptr<TPlayLine> Line;
  std::unique_ptr<TBootFrameLink> Link;
  std::unique_ptr<TRecordingRun> Run;
  std::unique_ptr<TFlashProcedure> Flash;
};

TEST(FrameType, HeaderBitsThreeToSixAlone) {
  EXPECT_EQ(TBootFrameLink::FrameType(0x78), 15);
  // 0xF9 is 1111 1001 in binary; bits 3 to 6 are all set, giving 15, while bits 7 and 0 are
  // dropped. In 0x0F only bit 3 of that range is set, giving 1.
  EXPECT_EQ(TBootFrameLink::FrameType(0xF9), 15);
  EXPECT_EQ(TBootFrameLink::FrameType(0x0F), 1);
  EXPECT_EQ(TBootFrameLink::FrameType(0x08), 1);
}

TEST_F(FrameLink, RequestsGoOutAsExpected) {
  Play({});
  // The payload of a long frame starts at index 3, after the header and a two-byte length, low
  // byte first.
  Link->Outgoing()[3] = 0x0D;
  Link->SendTypedFrame(15, 1);
  const TBytes begin{0x0C, 0x54, 0xF9, 0x0B, 0x00, 0x91, 0x63, 0x07, 0x00};
  std::copy(begin.begin(), begin.end(), Link->Outgoing() + 3);
  Link->SendTypedFrame(15, 9);
  Link->SendFrame(0x08, 0);
  const auto& writes = Line->Writes;
  ASSERT_EQ(writes.size(), 3u);
  EXPECT_EQ(writes[0], (TBytes{0x78, 0x01, 0x00, 0x0D, 0x7A, 0xC2}));
  EXPECT_EQ(writes[1], (TBytes{0x78, 0x09, 0x00, 0x0C, 0x54, 0xF9, 0x0B, 0x00, 0x91, 0x63, 0x07, 0x00, 0x61, 0x2C}));
  EXPECT_EQ(writes[2], (TBytes{0x08, 0x00, 0xFE}));
}

TEST_F(FrameLink, LengthsAboveTheCapsAreCut) {
  Play({});
  Link->SendFrame(0x78, 2000);
  Link->SendFrame(0x10, 200);
  const TBytes& longFrame = Line->Writes[0];
  // Three bytes of header and length, 1500 of payload and two of CRC. The CRC covers the first
  // 1503 bytes and is sent low byte first.
  ASSERT_EQ(longFrame.size(), 1505u);
  EXPECT_EQ(longFrame[1] + 256 * longFrame[2], 1500);
  EXPECT_EQ(BootCrc16(longFrame.data(), 1503), longFrame[1503] + 256 * longFrame[1504]);
  const TBytes& shortFrame = Line->Writes[1];
  // A short frame has a one-byte length and a one-byte checksum: 2 + 100 + 1.
  ASSERT_EQ(shortFrame.size(), 103u);
  EXPECT_EQ(shortFrame[1], 100);
  EXPECT_EQ(BootCrc8(shortFrame.data(), 102), shortFrame[102]);
}

TEST_F(FrameLink, TheWaitEndsOnlyAfterTenSeconds) {
  // Each empty read moves 2500 ms: at exactly 10,000 ms the wait goes on.
  std::deque<TPlay> silence(6, TPlay{{}, 2500});
  Play(silence);
  EXPECT_EQ(ReceiveOne(), cEX_KE_TIMEOUT);
  // Four reads reach 10,000 ms and the fifth 12,500 ms, which ends the wait. The sixth play is
  // spare, so the count is not set by the script running out.
  EXPECT_EQ(Line->Reads, 5);
}

TEST_F(FrameLink, SkippedShortFramesDoNotExtendTheLimit) {
  // A short frame every 100 ms (two reads of 50 ms each), for 30 s.
  std::deque<TPlay> chatter(300, TPlay{BuildShortFrame(0x10, {'h', 'i'}), 50});
  Play(chatter);
  const uint32_t started = Clock->TickCount();
  // The first frame skipped after the limit ends the wait, though more keep coming.
  EXPECT_EQ(ErrorOf([this] { Flash->FlashAnswer(); }), cEX_KE_TIMEOUT);
  const uint32_t ended = Clock->TickCount();
  // A hundred frames take exactly 10,000 ms, which is not yet over the limit, so frame 101 is the
  // one that ends it.
  EXPECT_EQ(ended - started, 10100u);
}

TEST_F(FrameLink, CancelEndsASilentWaitWithinOneRead) {
  // The second play delivers a header byte and cancels in the same read, so the link must stop in
  // the middle of a frame.
  std::deque<TPlay> plays{TPlay{{}, 202}, TPlay{{0x78}, 202, false, true}};
  Play(plays);
  EXPECT_EQ(ReceiveOne(), cEX_CANCELLED);
  EXPECT_EQ(Line->Reads, 2);
}

TEST_F(FrameLink, ABodyInPartsIsReadOnWithinTheLimit) {
  const TBytes frame = BuildLongFrame({10, 0x0E, 1, 2, 3});
  std::deque<TPlay> parts{TPlay{TBytes(frame.begin(), frame.begin() + 4), 1},
                          TPlay{TBytes(frame.begin() + 4, frame.begin() + 6), 400},
                          TPlay{TBytes(frame.begin() + 6, frame.end()), 400}};
  Play(parts);
  EXPECT_EQ(ReceiveOne(), 0);
  EXPECT_EQ(Received(), frame);
}

struct TReceiveFault {
  const char* Name;
  TPlay Play;
  int32_t Error;
};

// GoogleTest finds this by argument lookup and prints the name in place of the raw bytes of the
// struct.
void PrintTo(const TReceiveFault& c, std::ostream* os) { *os << c.Name; }

class ReceiveFaults : public FrameLink, public ::testing::WithParamInterface<TReceiveFault> {};

TEST_P(ReceiveFaults, EndTheReceive) {
  const uint64_t before = Clock->Now();
  Play({GetParam().Play});
  EXPECT_EQ(ReceiveOne(), GetParam().Error);
  // A link that went on waiting would drain the script, and each further read would then move the
  // clock on by its timeout.
  EXPECT_LT(Clock->Now() - before, 1000u) << "ended at once, not at the limit";
}

TBytes Damaged(TBytes frame) {
  // Flips one bit of the checksum's last byte, leaving header and length intact so that the frame
  // is read to its end. The frame must not be empty.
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
  Play({TPlay{frame}});
  EXPECT_EQ(ReceiveOne(), 0);
  EXPECT_EQ(Received(), frame);
}

TEST_F(FrameLink, PowerOnExampleGivesBothLinesAndTheEcho) {
  const TBytes por{0x08, 0x0C, 0x01, 0x00, 0x29, 0x66, 0x12, 0x00, 0x1F, 0x00, 0x0A, 0x04, 0x41, 0x42, 0xF8};
  Play({TPlay{por}});
  EXPECT_EQ(ErrorOf([this] { Flash->ReadPorBanner(); }), 0);
  // Numbers are low byte first: 29 66 is 0x6629, or 26153; 12 00 is 18 and 1F 00 is 31. Then come
  // 0A and 04, and 41 42 as the text AB.
  const std::vector<std::pair<int, std::string>> expected = {
      {0, "POR15: 08 0C 01 00 29 66 12 00 1F 00 0A 04 41 42 F8 "}, {1, "CL26153 PF18 PR31 V10 B4 [AB]"}};
  EXPECT_EQ(Run->Texts, expected);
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
  // Header, length and checksum take three bytes, so total must be at least 3. A total of 15 keeps
  // 12 data bytes and drops the Z.
  data.resize(total - 3);
  return BuildShortFrame(header, data);
}

class PowerOnFrames : public FrameLink, public ::testing::WithParamInterface<TPowerOnCase> {};

TEST_P(PowerOnFrames, AreJudgedByTypeLengthAndFlag) {
  Play({TPlay{GetParam().Frame}});
  EXPECT_EQ(ErrorOf([this] { Flash->ReadPorBanner(); }), GetParam().Error);
  if (GetParam().Error != 0) {
    EXPECT_TRUE(Run->Texts.empty());
    return;
  }
  EXPECT_EQ(static_cast<int>(Run->Texts.size()), GetParam().TextEvents);
  // The echo repeats the header received, with a zero length and its checksum.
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
  Play({TPlay{PowerOn(13)}});
  EXPECT_EQ(ErrorOf([this] { Flash->ReadPorBanner(); }), 0);
  ASSERT_EQ(Run->Texts.size(), 2u);
  EXPECT_EQ(Run->Texts[1].second, "CL26153 PF18 PR31 V10 B4 []");
}

TEST_F(FrameLink, AFailedBlockLeavesItsStepAndTheModuleBeingWritten) {
  const TBytes accepted = BuildLongFrame({10}), answerError = BuildLongFrame({11});
  // One answer for each step: the power-on report, the begin request, block 1, and the refusal of
  // block 2.
  Play({TPlay{PowerOn(15)}, TPlay{accepted}, TPlay{accepted}, TPlay{answerError}});
  const TBytes stored(2500, 0xA5);
  const TFirmware firmware{{}, 4000, static_cast<uint32_t>(stored.size()), stored.data()};
  EXPECT_EQ(ErrorOf([&] { Flash->Flash(firmware); }), cEX_KE_ANSWER);
  EXPECT_EQ(Run->LastStep.Name(), "block 2 of 3");
  EXPECT_EQ(Run->Module, TModuleState::BeingWritten);
  // 2500 bytes make blocks of 1024, 1024 and 452. Progress counts accepted blocks, so the refused
  // second one adds no entry.
  EXPECT_EQ(Run->Progress, (std::vector<std::pair<int64_t, int64_t>>{{1024, 2500}}));
  // The echo, begin and two blocks went out.
  ASSERT_EQ(Line->Writes.size(), 4u);
  // Header and length, five payload bytes ahead of the data, the full block, and the CRC.
  EXPECT_EQ(Line->Writes[3].size(), 3 + 5 + 1024 + 2u);
}

}  // namespace
