#pragma once
// The worker that runs: a radio-module update. Identifies logger and module,
// chooses the catalogue entry, writes it through the module bootloader
// (kind 4) or the DFU tool (kind 5), and verifies the module afterwards.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/uLineFilter.h"
#include "platform/uToolFile.h"
#include "worker/uBootloaderKinds.h"
#include "worker/uCommThread.h"
#include "worker/uTextRateLimit.h"

// The progress test of the DFU tool's output lines: exactly two items,
// separated by "/" or blanks, both 32-bit integers.
bool ParseProgressLine(const std::string& line, int32_t& done, int32_t& total);

class TKECommThread : public TCommThread {
public:
  TKECommThread(const TWorkerSeams& seams, int32_t cmd, const std::string& sPort);

  static constexpr uint8_t FrameType(uint8_t header) { return (header >> 3) & 15; }
  // The frame types that the update uses; every type but the long one is short.
  static constexpr uint8_t cLongFrameType = 15;
  static constexpr uint8_t cPowerOnFrameType = 1;

  // Caps of a frame's data length when sending.
  static constexpr uint16_t cLongFrameCap = 1500;
  static constexpr uint16_t cShortFrameCap = 100;

protected:
  // The kinds' table names the write procedures below.
  friend const TBootloaderKind* FindBootloaderKind(uint16_t kind);

  // What the logger says the module should run.
  struct TUpdateIdentity {
    uint16_t Class;
    uint16_t Platform;  // 0xFFFF when unknown
    uint16_t Print;     // 0xFFFF when unknown
  };

  // What the module says it runs; Class 0 when it does not know.
  struct TModuleIdentity {
    uint16_t Class;
    uint16_t Version;
  };

  // The run's steps, in order.
  void RunUpdate() override;
  void IdentifyLogger();
  TUpdateIdentity ReadUpdateIdentity();
  TModuleIdentity ReadModuleIdentity();
  int32_t ChooseEntry(const TUpdateIdentity& wanted, TBl3FileHeader& header, const TBootloaderKind*& kind);
  void WaitForRestart(int seconds);
  void VerifyModule(const TBl3FileHeader& written);

  // Logger commands addressed to the radio module.
  void HandOverLineToModule();
  void ReadModule(uint8_t selector);

  // Module bootloader frame link.
  bool IsLongFrame() const;
  bool IsPowerOnFrame() const;
  void SendFrame(uint8_t header, uint16_t length);
  void SendTypedFrame(uint8_t type, uint16_t length);
  void StartRxTimeout();
  // Raises cEX_KE_TIMEOUT once the answer wait has passed its limit.
  void CheckRxTimeout() const;
  void ReceiveFrame();
  bool CheckCrc8() const;
  bool CheckCrc16() const;

  // Kind 4: the flash procedure through the module bootloader.
  void UpdateViaBootloader(int32_t index);
  void ReadPorBanner();
  void FlashBegin(uint32_t imageSize, uint32_t storedSize);
  void FlashWrite(uint32_t offset, uint32_t length, const uint8_t* block);
  void FlashEnd();
  // Where a request's data goes; the request of that length sent, and its answer taken.
  uint8_t* RequestData();
  void SendRequest(std::size_t length);
  void FlashAnswer();

  // Kind 5: the DFU tool runs on the port.
  void UpdateViaDfuTool(int32_t index);
  // The resource written to a new file, held for starting.
  std::unique_ptr<TToolFile> ExtractResource(const std::string& name, const std::filesystem::path& fileName);
  bool RunConsoleTool(const TToolFile& tool, const std::vector<std::string>& args);
  void OnToolLine(const std::string& line);
  void OnToolWork(const std::string& output);
  void OnToolComplete();

  int32_t FRxPos = 0;          // bytes of the incoming frame so far
  int32_t FRxLength = 0;       // its total length once known
  uint32_t FRxTimeout = 0;     // tick count at which the answer wait began
  TLineFilter* fOutFilter = nullptr;  // set while the DFU tool runs
  TTextRateLimit FToolTexts;          // the tool's text lines that reach the window

private:
  void ReadInto(int32_t count);
};
