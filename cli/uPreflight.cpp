/*
 * Gathers the findings of a check before a run and turns them into one report and one exit status.
 * The port's kind supplies the findings on port, access, holders and services, asking back through
 * TPreflightInputs for what it needs of the machine. The firmware finding comes from inflating the
 * built-in entries and checking their images. All of them go into one table, whose order decides
 * both the printed order and which failure gives the status.
 */
#include "cli/uPreflight.h"

#include <zlib.h>

#include <optional>
#include <vector>

#include "cli/uJsonHead.h"
#include "common/uEsp32Image.h"
#include "common/uSafeText.h"
#include "firmware/uNames.h"
#include "frontend/uPortChoice.h"
#include "platform/uPortKinds.h"
#include "platform/uPortList.h"
#include "worker/uBootloaderKinds.h"

namespace {

struct TCheck {
  const char* Name;
  int Failure;     // the exit status when this check fails first
  TFinding Found;  // for a problem, with its fix
};

// uncompress takes length as the room in the buffer and hands it back as the bytes written. Data
// too long for ImageSize fails the call, while data too short succeeds with a smaller length, so
// both tests are needed. The vector has ImageSize bytes even on failure; look at whole before
// using it.
std::vector<uint8_t> Inflated(const TFirmware& f, bool& whole) {
  std::vector<uint8_t> image(f.ImageSize);
  uLongf length = f.ImageSize;
  whole = uncompress(image.data(), &length, f.StoredData, f.StoredSize) == Z_OK && length == f.ImageSize;
  return image;
}

}  // namespace

std::string FirmwareProblem(const TCatalogue& catalogue) {
  // Entries count from 1, and the first bad one ends the walk, so later ones are not named.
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
    // Only a whole image gets here; one cut short would otherwise be reported as failing its
    // checksum.
    if (!CheckEsp32Image(image))
      return name + " fails the image check (segments, checksum, SHA-256): this program is damaged; install it again.";
  }
  return {};
}

namespace {

// What the kinds' checks need of the CLI: the machine's view given to
// --check, and its adapters as --list-ports finds them.
class TPreflightInputs final : public TPortCheckInputs {
public:
  explicit TPreflightInputs(const TSystemView& view) : FView(view) {}
  const TSystemView& View() const override { return FView; }
  std::optional<TPortInfo> AdapterOf(const std::string& port) const override {
    const auto ports = ListSerialPorts();
    const TPortInfo* adapter = FindAdapter(port, ports);
    // Copied out, because the list it was looked up in ends with this call.
    return adapter ? std::optional<TPortInfo>(*adapter) : std::nullopt;
  }

private:
  // Held by reference, so the view must outlive this object; RunPreflight makes one just for the
  // Check call.
  const TSystemView& FView;
};

}  // namespace

int RunPreflight(const std::string& port, const TCatalogue& catalogue, bool json, std::ostream& out,
                 const TSystemView& view) {
  // The port's kind says what it can see of it.
  const TPortFindings found = PortKindOf(port).Check(port, TPreflightInputs(view));
  const std::string firmware = FirmwareProblem(catalogue);
  const std::vector<TCheck> checks = {
      {.Name = "port", .Failure = cCheckNoPort, .Found = found.Port},
      {.Name = "access", .Failure = cCheckNoAccess, .Found = found.Access},
      {.Name = "holders", .Failure = cCheckHeld, .Found = found.Holders},
      {.Name = "services", .Failure = cCheckService, .Found = found.Services},
      {.Name = "firmware",
       .Failure = cCheckFirmware,
       .Found = firmware.empty() ? TFinding{TFinding::Ok, "every built-in entry is whole"}
                                : TFinding{TFinding::Problem, firmware}},
  };

  int status = cCheckOk;
  // The first problem in table order sets the status: with both access and firmware failing it is
  // 81, not 84. A skipped check does not count.
  for (const auto& check : checks)
    if (check.Found.State == TFinding::Problem && status == cCheckOk) status = check.Failure;
  // Indexed by the finding's State, so the order must match that enum.
  static const char* const cStates[] = {"ok", "problem", "skipped"};
  if (json) {
    std::vector<std::string> list;
    for (const TCheck& c : checks)
      list.push_back(
          TJsonObject().Text("check", c.Name).Text("state", cStates[c.Found.State]).Text("text", c.Found.Text).Json());
    out << JsonHead("check").Text("port", port).Raw("checks", JsonArray(list)).Number("exit", status).Json() << "\n";
  } else {
    for (const auto& c : checks) {
      std::string line = c.Name;
      // resize pads but also cuts: a check name must stay under 10 characters to keep a gap before
      // its state.
      line.resize(10, ' ');
      line += cStates[c.Found.State];
      line.resize(19, ' ');
      out << SafeText(line + c.Found.Text) << "\n";
    }
  }
  return status;
}
