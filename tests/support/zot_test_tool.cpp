// zot-test-tool: a console program that behaves as the variable
// ZOT_TEST_TOOL says, to stand in for the DFU tool under the console runner
// on both systems.
//
//   lines      two lines, an unfinished third in two writes, text on stderr
//   exit3      no output, exit status 3
//   stdin      says whether it could read standard input
//   flood      writes without line ends until it is ended
//   sleep      sleeps 30 s
//   started    says so, then sleeps 30 s
//   family     starts a copy of itself that sleeps, prints both process ids,
//              then sleeps 30 s
//   describe   what the worker handed it: the package's folder, the files
//              in it, each argument, the package's bytes in hex, progress
//   folder     the package's folder, then sleeps 30 s
#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// Unbuffered and untranslated, as the DFU tool writes.
void Out(const std::string& text) {
#ifdef _WIN32
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
#else
  (void)!write(STDOUT_FILENO, text.data(), text.size());
#endif
}

void Line(const std::string& text) { Out(text + "\r\n"); }

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

bool ReadsInput() {
  char byte = 0;
  return std::fread(&byte, 1, 1, stdin) == 1;
}

// A copy of this program that sleeps; its process id, or 0.
unsigned long StartSleepingCopy() {
#ifdef _WIN32
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  SetEnvironmentVariableW(L"ZOT_TEST_TOOL", L"sleep");
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  std::wstring commandLine = L"\"" + std::wstring(self) + L"\"";
  if (!CreateProcessW(self, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child))
    return 0;
  return child.dwProcessId;
#else
  const pid_t child = fork();
  if (child == 0) {
    setenv("ZOT_TEST_TOOL", "sleep", 1);
    execl("/proc/self/exe", "zot-test-tool", static_cast<char*>(nullptr));
    _exit(127);
  }
  return child < 0 ? 0 : static_cast<unsigned long>(child);
#endif
}

unsigned long OwnProcessId() {
#ifdef _WIN32
  return GetCurrentProcessId();
#else
  return static_cast<unsigned long>(getpid());
#endif
}

int Family() {
  const unsigned long child = StartSleepingCopy();
  if (child == 0) return 2;
  Line(std::to_string(child));
  Line(std::to_string(OwnProcessId()));
  Pause(30000);
  return 0;
}

int Describe(int argc, char** argv) {
  const std::filesystem::path package = argv[argc - 1];
  Line(package.parent_path().string());
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(package.parent_path()))
    names.insert(entry.path().filename().string());
  std::string listing;
  for (const auto& name : names) listing += name + " ";
  Line(listing);
  for (int i = 1; i < argc; ++i) Line("[" + std::string(argv[i]) + "]");
  std::ifstream file(package, std::ios::binary);
  std::string hex;
  for (auto it = std::istreambuf_iterator<char>(file); it != std::istreambuf_iterator<char>(); ++it) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned char>(*it));
    hex += pair;
  }
  Line(hex);
  Out("1/4\r\n2 / 4\r\nno line end");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const char* chosen = std::getenv("ZOT_TEST_TOOL");
  const std::string mode = chosen ? chosen : "";
  if (mode == "lines") {
    Out("one\r\n");
    Pause(50);
    Out("two\r\nthr");
    Out("ee");
    std::fputs("oops\n", stderr);
  } else if (mode == "exit3") {
    return 3;
  } else if (mode == "stdin") {
    Line(ReadsInput() ? "got input" : "no input");
  } else if (mode == "flood") {
    const std::string block(500, '0');
    for (;;) Out(block);
  } else if (mode == "sleep") {
    Pause(30000);
  } else if (mode == "started") {
    Line("started");
    Pause(30000);
  } else if (mode == "family") {
    return Family();
  } else if (mode == "describe") {
    return Describe(argc, argv);
  } else if (mode == "folder") {
    Line(std::filesystem::path(argv[argc - 1]).parent_path().string());
    Pause(30000);
  } else {
    std::fprintf(stderr, "zot-test-tool: unknown ZOT_TEST_TOOL '%s'\n", mode.c_str());
    return 64;
  }
  return 0;
}
