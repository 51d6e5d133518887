#include "cli/uPreflight.h"

#include <zlib.h>

#include <functional>
#include <vector>

#include "cli/uJsonHead.h"
#include "common/uEsp32Image.h"
#include "common/uSafeText.h"
#include "firmware/uNames.h"
#include "frontend/uPortChoice.h"
#include "platform/rfc2217/uNetworkPort.h"
#include "platform/uPortKinds.h"
#include "platform/uPortList.h"
#include "platform/uSerialPort.h"
#include "worker/uBootloaderKinds.h"

namespace {

struct TCheck {
  enum TState { Ok, Problem, Skipped };
  const char* Name;
  int Failure;       // the exit status when this check fails first
  TState State;
  std::string Text;  // what was found; for a problem, with its fix
};

std::vector<uint8_t> Inflated(const TFirmware& f, bool& whole) {
  std::vector<uint8_t> image(f.ImageSize);
  uLongf length = f.ImageSize;
  whole = uncompress(image.data(), &length, f.StoredData, f.StoredSize) == Z_OK && length == f.ImageSize;
  return image;
}


}  // namespace

std::string FirmwareProblem(const TCatalogue& catalogue) {
  for (int index = 1; index <= catalogue.FirmwareCount(); ++index) {
    TFirmware f;
    catalogue.GetFirmware(index, f);
    const std::string name = "entry " + std::to_string(index) + " (" +
                             GetClassText(f.Header.zot_class, f.Header.zot_print) + " V" +
                             std::to_string(f.Header.zot_verH) + "." + std::to_string(f.Header.zot_verL) + ")";
    // A DFU package is stored as it is; the tool and the module judge it.
    const TBootloaderKind* kind = FindBootloaderKind(f.Header.zot_bl);
    if (!kind || !kind->ImageChecked) continue;
    bool whole = false;
    const auto image = Inflated(f, whole);
    if (!whole)
      return name + " does not inflate to its " + std::to_string(f.ImageSize) +
             " bytes: this program is damaged; install it again.";
    if (!CheckEsp32Image(image))
      return name + " fails the image check (segments, checksum, SHA-256): this program is damaged; install it again.";
  }
  return {};
}

namespace {

// A server's port: no update of this machine holds it, and the server is
// reached and tells its line's settings (nothing reaches the logger, and
// the line is left as it was).
std::vector<TCheck> NetworkPortChecks(const std::string& port) {
  const TNetworkPortCheck found = CheckNetworkPort(port);
  const auto state = [](TNetworkPortCheck::TState s) {
    if (s == TNetworkPortCheck::Ok) return TCheck::Ok;
    return s == TNetworkPortCheck::Problem ? TCheck::Problem : TCheck::Skipped;
  };
  const std::string network = "a network port: the server decides";
  return {TCheck{"port", cCheckNoPort, state(found.Server), found.ServerText},
          TCheck{"access", cCheckNoAccess, TCheck::Skipped, network + " who may use it"},
          TCheck{"holders", cCheckHeld, state(found.Holders), found.HoldersText},
          TCheck{"services", cCheckService, TCheck::Skipped, network + " what else may use it"}};
}

std::vector<TCheck> LocalPortChecks(const std::string& port, const TSystemView& view) {
  const auto ports = ListSerialPorts();
  const TPortInfo* adapter = FindAdapter(port, ports);
  const std::string presence = PortPresenceProblem(port);
  const bool there = presence.empty();
  // What needs the device is not asked of one that is not there.
  auto ofDevice = [&](const char* name, int failure, const std::function<std::string()>& problem,
                      std::string detail) {
    if (!there) return TCheck{name, failure, TCheck::Skipped, "no serial line to look at"};
    std::string found = problem();
    return found.empty() ? TCheck{name, failure, TCheck::Ok, std::move(detail)}
                         : TCheck{name, failure, TCheck::Problem, std::move(found)};
  };
  return {there ? TCheck{"port", cCheckNoPort, TCheck::Ok, SerialDevicePath(port)}
                : TCheck{"port", cCheckNoPort, TCheck::Problem, presence},
          ofDevice("access", cCheckNoAccess, [&] { return PortAccessProblem(port); },
                   "this user may read and write it"),
          ofDevice("holders", cCheckHeld, [&] { return PortHolderProblem(port, view); },
                   "no other program has it open"),
          ofDevice("services", cCheckService, [&] { return PortServiceProblem(port, adapter, view); },
                   adapter ? "no system service would take the adapter over" : "no USB adapter, no service wants it")};
}

}  // namespace

int RunPreflight(const std::string& port, const TCatalogue& catalogue, bool json, std::ostream& out,
                 const TSystemView& view) {
  std::vector<TCheck> checks =
      PortKindOf(port).Line == TLineKind::Network ? NetworkPortChecks(port) : LocalPortChecks(port, view);
  const std::string firmware = FirmwareProblem(catalogue);
  checks.push_back(firmware.empty() ? TCheck{"firmware", cCheckFirmware, TCheck::Ok, "every built-in entry is whole"}
                                    : TCheck{"firmware", cCheckFirmware, TCheck::Problem, firmware});

  int status = cCheckOk;
  for (const auto& check : checks)
    if (check.State == TCheck::Problem && status == cCheckOk) status = check.Failure;
  static const char* const cStates[] = {"ok", "problem", "skipped"};
  if (json) {
    std::vector<std::string> list;
    for (const TCheck& c : checks)
      list.push_back(TJsonObject().Text("check", c.Name).Text("state", cStates[c.State]).Text("text", c.Text).Json());
    out << JsonHead("check").Text("port", port).Raw("checks", JsonArray(list)).Number("exit", status).Json() << "\n";
  } else {
    for (const auto& c : checks) {
      std::string line = c.Name;
      line.resize(10, ' ');
      line += cStates[c.State];
      line.resize(19, ' ');
      out << SafeText(line + c.Text) << "\n";
    }
  }
  return status;
}
