// Completion as a person meets it: keys typed at an interactive bash and
// zsh on a terminal, with the script the program prints loaded, and the
// line read off the screen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/uFakeSysfs.h"
#include "tests/support/uProcess.h"
#include "tests/support/uSimProcess.h"
#include "tests/support/uTestFolder.h"

namespace {

struct TShell {
  const char* Name;
  std::vector<std::string> Command;
  std::string Load;      // typed at its first prompt
  std::string ListKeys;  // what shows the choices when TAB has nothing to add
};
void PrintTo(const TShell& shell, std::ostream* out) { *out << shell.Name; }

// The prompt "zot> " shows once the typed line has run (it is spelled
// otherwise in that line).
const TShell cShells[] = {
    {"Bash",
     {"/bin/bash", "--norc", "--noprofile", "-i"},
     "source <(zot-update-cli --completion bash) && PS1='zot''> '",
     "\t\t"},
    // -u: the test's folders are not the user's, so no question about
    // insecure folders; -D: no dump file left behind.
    {"Zsh",
     {"/usr/bin/zsh", "-f", "-i"},
     "autoload -U compinit && compinit -u -D && source <(zot-update-cli --completion zsh) && PS1='zot''> '",
     "\t"},
};

// Typed after TAB: it shows on the screen only once the completion is done.
const std::string cMark = "#end";

struct TCase {
  std::string Typed;  // after "zot-update-cli ", before the last TAB
  std::string Line;   // the line after TAB, its space included
  std::vector<std::string> Offered = {};  // choices listed, when TAB had nothing to add
};

// One adapter is present (serial A1 at USB path 1-1.2), and in the shell's
// folder a link such as the simulator makes to its terminal.
const TCase cCases[] = {
    {"--port se\t", "--port serial:A1 "},  // TAB again after the beginning that TAB gave
    {"--port usb:", "--port usb:1-1.2 "},
    {"--port=serial:", "--port=serial:A1 "},
    {"-p ./links/tt", "-p ./links/ttySim "},
    {"--port ./li", "--port ./links/"},  // a folder goes on
    {"--port rf", "--port rfc2217://"},  // so does a network port's prefix
    {"--port rfc2217:", "--port rfc2217://"},
    {"--port-filter 04", "--port-filter 0403:6001 "},
    {"--port-filter=serial:", "--port-filter=serial:A1 "},
    {"--port-filter ", "--port-filter ", {"serial:A1", "usb:1-1.2", "0403:6001"}},
};

class Completion : public ::testing::TestWithParam<TShell> {
protected:
  void SetUp() override {
    Sysfs.AddAdapter({"ttyUSB0", "1-1.2", "0403", "6001", "FTDI", "FT232R USB UART", "A1"});
    std::filesystem::remove_all(Folder);
    std::filesystem::create_directories(Folder / "links");
    std::ofstream(Folder / "sim-pty");
    std::filesystem::create_symlink(Folder / "sim-pty", Folder / "links" / "ttySim");
  }
  void TearDown() override { std::filesystem::remove_all(Folder); }

  // The screen after the keys were typed at the shell's prompt in the
  // test's folder.
  std::vector<std::string> TypeAtPrompt(const std::string& keys) const {
    const TShell& shell = GetParam();
    std::vector<std::string> args{"/usr/bin/python3", ZOT_SOURCE_DIR "/tests/support/terminal_typing.py", "120", "16",
                                  "--wait", "$ ", "--type", shell.Load + " && cd '" + Folder.string() + "'\r",
                                  "--wait", "zot> ", "--type", keys + cMark, "--wait", cMark, "--"};
    args.insert(args.end(), shell.Command.begin(), shell.Command.end());
    const std::string program = std::filesystem::path(BuiltProgram("cli/zot-update-cli")).parent_path().string();
    const char* path = std::getenv("PATH");
    // A home of its own and no settings of this machine's user: no history
    // written, no readline settings that change what TAB does.
    const auto run = RunProgram(args, 120,
                                {"PATH=" + program + ":" + (path ? path : ""), "SYSFS_PATH=" + Sysfs.Root.string(),
                                 "HOME=" + Folder.string(), "HISTFILE=", "INPUTRC=/dev/null", "PS1=$ "});
    EXPECT_EQ(run.Exit, 0) << run.Err << run.Out;
    return run.OutLines();
  }

  TFakeSysfs Sysfs{"sysfs-completion"};
  const std::filesystem::path Folder = TestFolder("completion");
};

TEST_P(Completion, TabCompletesTheLineAsTyped) {
  const std::string prompt = "zot> zot-update-cli ";
  for (const auto& c : cCases) {
    const auto screen =
        TypeAtPrompt("zot-update-cli " + c.Typed + (c.Offered.empty() ? std::string("\t") : GetParam().ListKeys));
    std::string line, rest, shown;
    for (const auto& row : screen) {
      shown += row + "\n";
      if (row.rfind(prompt, 0) == 0 && row.find(cMark) != std::string::npos) line = row;
      else rest += row + "\n";
    }
    EXPECT_EQ(line, prompt + c.Line + cMark) << c.Typed << " then TAB:\n" << shown;
    for (const auto& choice : c.Offered)
      EXPECT_NE(rest.find(choice), std::string::npos) << c.Typed << " then TAB lists " << choice << ":\n" << shown;
  }
}

INSTANTIATE_TEST_SUITE_P(Shells, Completion, ::testing::ValuesIn(cShells),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
