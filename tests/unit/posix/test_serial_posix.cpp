// The machine's own serial ports: a run checks the device it opened, not
// where the port's name leads a moment later.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>

#include "platform/posix/uFd.h"
#include "tests/support/uEventRecorder.h"
#include "tests/support/uSimProcess.h"
#include "tests/support/uTestFolder.h"
#include "tests/support/uVirtualClock.h"
#include "worker/uCommThread.h"
#include "worker/uExceptions1V0.h"
#include "worker/uGlobals.h"
#include "worker/uKECommThread.h"

namespace fs = std::filesystem;

namespace {

// A pseudo-terminal whose slave side stands in for a logger's port.
struct TPty {
  TPty() : Master(posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK)) {
    grantpt(Master.Get());
    unlockpt(Master.Get());
    Path = ptsname(Master.Get());
  }
  // What reached the device so far.
  std::size_t BytesReceived() const {
    char buffer[256];
    std::size_t total = 0;
    for (ssize_t n; (n = read(Master.Get(), buffer, sizeof buffer)) > 0;) total += static_cast<std::size_t>(n);
    return total;
  }
  TFd Master;
  std::string Path;
};

// The machine's ports, with the port's link pointing at another device for
// exactly the moment of each open from the flipFrom-th on: what a replug on
// a by-path name can do.
class TFlippingPorts final : public TSerialPorts {
public:
  TFlippingPorts(fs::path link, std::string home, std::string away, int flipFrom = 1)
      : FLink(std::move(link)), FHome(std::move(home)), FAway(std::move(away)), FFlipFrom(flipFrom) {
    Point(FHome);
  }
  std::unique_ptr<TPortClaim> Claim(const std::string& name, TClaimRefusal& refusal) override {
    return FInner->Claim(name, refusal);
  }
  std::unique_ptr<TSerialLine> Open(const std::string& name, std::string& why) override {
    if (++FOpens < FFlipFrom) return FInner->Open(name, why);
    Point(FAway);
    auto line = FInner->Open(name, why);
    Point(FHome);
    return line;
  }
  TDeviceIdentity Identify(const std::string& name) override { return FInner->Identify(name); }

private:
  void Point(const std::string& target) {
    fs::remove(FLink);
    fs::create_symlink(target, FLink);
  }
  std::shared_ptr<TSerialPorts> FInner = LocalSerialPorts();
  fs::path FLink;
  std::string FHome, FAway;
  int FFlipFrom;
  int FOpens = 0;
};

TEST(LocalSerialPort, TheDeviceOpenedIsTheOneChecked) {
  ResetGlobals();
  const TPty claimed, other;
  const fs::path folder = TestFolder("flipped-port");
  fs::remove_all(folder);
  fs::create_directories(folder);
  const fs::path link = folder / "ttyLOGGER";
  auto events = std::make_shared<TEventRecorder>();
  TWorkerSeams seams{events,
                     std::make_shared<TFlippingPorts>(link, claimed.Path, other.Path),
                     std::make_shared<TVirtualClock>(),
                     BuiltInCatalogue(),
                     std::make_shared<TConsoleRunner>(),
                     nullptr};
  TCommThread::Create<TKECommThread>(seams, 0, link.string(), nullptr);
  ASSERT_TRUE(events->WaitFinal());
  const auto finals = events->Finals();
  ASSERT_EQ(finals.size(), 1u);
  EXPECT_EQ(finals[0].Code, cEV_ERROR);
  EXPECT_EQ(finals[0].Value, cEX_PORT_IO);
  EXPECT_EQ(finals[0].Text, DeviceReplacedText(link.string()));
  EXPECT_EQ(other.BytesReceived(), 0u) << "the other device was written to";
  EXPECT_EQ(claimed.BytesReceived(), 0u);
  fs::remove_all(folder);
}

// Another run's live line at 115200, where the port's name leads for the
// moment of the reopen at 57600 after the hand-over: its speed and exclusive
// mode stay as that run set them, and not a byte reaches it. Root opens an
// exclusive line all the same (what this case is about); anyone else is
// kept out by it.
TEST(LocalSerialPort, AReopenLeavesAnotherRunsLiveLineAsItWas) {
  ResetGlobals();
  TSimProcess sim({});
  ASSERT_TRUE(sim.Ready());
  const TPty live;
  const TFd other(open(live.Path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  ASSERT_GE(other.Get(), 0);
  termios tio{};
  ASSERT_EQ(tcgetattr(other.Get(), &tio), 0);
  cfmakeraw(&tio);
  cfsetispeed(&tio, B115200);
  cfsetospeed(&tio, B115200);
  ASSERT_EQ(tcsetattr(other.Get(), TCSANOW, &tio), 0);
  ASSERT_EQ(ioctl(other.Get(), TIOCEXCL), 0);

  const fs::path folder = TestFolder("live-line");
  fs::remove_all(folder);
  fs::create_directories(folder);
  const fs::path link = folder / "ttyLOGGER";
  auto events = std::make_shared<TEventRecorder>();
  TWorkerSeams seams{events,
                     std::make_shared<TFlippingPorts>(link, sim.Path(), live.Path, 2),
                     std::make_shared<TVirtualClock>(),
                     BuiltInCatalogue(),
                     std::make_shared<TConsoleRunner>(),
                     nullptr};
  TCommThread::Create<TKECommThread>(seams, 0, link.string(), nullptr);
  ASSERT_TRUE(events->WaitFinal());
  const auto finals = events->Finals();
  ASSERT_EQ(finals.size(), 1u);
  EXPECT_EQ(finals[0].Value, geteuid() == 0 ? cEX_PORT_IO : cEX_PORT_NOT_READY) << finals[0].Text;
  EXPECT_EQ(finals[0].Step.Kind, TRunStepKind::HandOver);

  termios after{};
  ASSERT_EQ(tcgetattr(other.Get(), &after), 0);
  EXPECT_EQ(cfgetospeed(&after), B115200) << "the other run's line was set to another speed";
  int exclusive = 0;
  ASSERT_EQ(ioctl(other.Get(), TIOCGEXCL, &exclusive), 0);
  EXPECT_NE(exclusive, 0) << "the other run's exclusive mode was cleared";
  EXPECT_EQ(live.BytesReceived(), 0u) << "the other run's line was written to";
  fs::remove_all(folder);
}

}  // namespace
