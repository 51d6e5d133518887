// zot-benchmark: whole updates of the built-in firmware against the simulator,
// measured. Prints one table; asserts nothing.
//
//   zot-benchmark BUILD_DIR [WINDOWS_BUILD_DIR WINE_RUN]
//
// With a Windows build, its CLI also runs a paced update under Wine (through
// the wine-run script, in the Windows build's prefix) on a COM port linked
// to the simulator. One paced update goes through ser2net and a link that
// delays each direction by 25 ms; one each through ser2net and sredird on
// the loopback, to compare the two servers. When the rig is built (BUILD_DIR/rig), a
// paced update also runs in its guest, through the kernel's FTDI driver.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <dirent.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/uNetworkServer.h"
#include "tests/support/uRigGuest.h"

extern char** environ;

namespace {

constexpr double cBaud = 57600;
constexpr int cWriteRequests = 473;
constexpr double cPauseAfterFrame = 0.005;

// The least a flash phase of these bytes can take: ten bits a byte on the
// wire and the bootloader's pause after each write.
double WireLimit(long bytes) { return bytes * 10.0 / cBaud + cWriteRequests * cPauseAfterFrame; }

double Seconds(const timeval& time) { return time.tv_sec + time.tv_usec / 1e6; }
double CpuSeconds(const rusage& usage) { return Seconds(usage.ru_utime) + Seconds(usage.ru_stime); }

struct TRun {
  int Exit = -1;
  double Wall = 0;
  double Cpu = 0;
  long PeakKiB = 0;
  std::string Out;    // what the program wrote to standard output
  std::string Trace;  // what the program wrote to standard error
};

pid_t Spawn(const std::vector<std::string>& args, const std::string& out, const std::string& err,
            const std::vector<std::string>& env = {}) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> copy = args, environment = env;
  for (char** e = environ; *e; ++e) environment.emplace_back(*e);
  std::vector<char*> argv, envp;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The simulator on a pseudo-terminal in dir; its pid.
pid_t StartSimulator(const std::string& build, const std::string& dir, bool pace) {
  std::vector<std::string> args{build + "/sim/zot-logger-sim", "--link", dir + "/tty", "--quiet"};
  if (pace) args.push_back("--pace");
  const pid_t pid = Spawn(args, dir + "/ready", "/dev/null");
  for (int i = 0; i < 100 && ReadFile(dir + "/ready").find("ready") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return pid;
}

TRun Measure(const std::vector<std::string>& args, const std::string& dir, const std::vector<std::string>& env = {}) {
  TRun run;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = Spawn(args, dir + "/out", dir + "/err", env);
  if (pid < 0) return run;
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  run.Wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.Exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.Cpu = CpuSeconds(usage);
  run.PeakKiB = usage.ru_maxrss;
  run.Out = ReadFile(dir + "/out");
  run.Trace = ReadFile(dir + "/err");
  return run;
}

// The flash phase in a --trace: from the begin request to the end request's
// answer, with the bytes that crossed the line in both directions.
struct TFlashPhase {
  double Seconds = 0;
  long Bytes = 0;
  bool Found = false;
};

TFlashPhase FlashPhase(const std::string& trace) {
  TFlashPhase phase;
  std::istringstream lines(trace);
  double begin = -1, last = 0;
  bool endSent = false;
  for (std::string line; std::getline(lines, line);) {
    double time = 0;
    char direction = 0;
    int offset = 0;
    if (std::sscanf(line.c_str(), " %lf %c %n", &time, &direction, &offset) < 2) continue;
    if (direction != '>' && direction != '<') continue;
    const std::string hex = line.substr(static_cast<std::size_t>(offset));
    const long bytes = static_cast<long>((hex.size() + 1) / 3);
    if (direction == '>' && hex.rfind("78 09 00 0C", 0) == 0) begin = time;
    if (begin < 0) continue;
    phase.Bytes += bytes;
    last = time;
    if (direction == '>' && hex.rfind("78 01 00 0D", 0) == 0) endSent = true;
    if (endSent && direction == '<') {
      phase.Found = true;
      phase.Seconds = last - begin;
      break;
    }
  }
  return phase;
}

// The CPU seconds that a process has used so far, from /proc; -1 once it is gone.
double ProcessCpu(const std::string& pid) {
  const std::string stat = ReadFile("/proc/" + pid + "/stat");
  if (stat.empty()) return -1;
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  unsigned long long user = 0, system = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) user = std::stoull(field);
    if (i == 15) system = std::stoull(field);
  }
  return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The CPU seconds of every wineserver so far: Wine's own share of a run,
// which the measured process does not include.
double WineServerCpu() {
  double seconds = 0;
  DIR* proc = opendir("/proc");
  if (!proc) return 0;
  while (const dirent* entry = readdir(proc)) {
    const std::string pid = entry->d_name;
    if (ReadFile("/proc/" + pid + "/comm").rfind("wineserver", 0) != 0) continue;  // "wineserver64" too
    seconds += std::max(0.0, ProcessCpu(pid));
  }
  closedir(proc);
  return seconds;
}

// Bench mode over n paced simulated loggers: the wall time of the whole, the
// CPU of the bench process alone, sampled while it runs, and that of the
// bench with its runs (its children, each a copy of the CLI; the simulator
// is not counted) with the largest peak resident memory among them (the
// kernel gives the largest, not each one's).
struct TBenchRun {
  int Exit = -1;
  double Wall = 0;
  double ParentCpu = 0;
  double AllCpu = 0;
  long PeakKiB = 0;
};

TBenchRun MeasureBenchMode(const std::string& build, const std::string& dir, int n) {
  const pid_t sim = Spawn({build + "/sim/zot-logger-sim", "--link", dir + "/bench", "--quiet", "--pace", "--count",
                           std::to_string(n)},
                          dir + "/ready", "/dev/null");
  for (int i = 0; i < 100; ++i) {
    const std::string ready = ReadFile(dir + "/ready");
    if (std::count(ready.begin(), ready.end(), '\n') >= n) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::vector<std::string> args{build + "/cli/zot-update-cli", "--yes", "--no-record"};
  for (int i = 1; i <= n; ++i) args.insert(args.end(), {"--port", dir + "/bench" + std::to_string(i)});
  TBenchRun run;
  const auto start = std::chrono::steady_clock::now();
  const pid_t cli = Spawn(args, "/dev/null", "/dev/null");
  int status = 0;
  rusage usage{};  // of the bench and every run it waited for
  while (wait4(cli, &status, WNOHANG, &usage) == 0) {
    run.ParentCpu = std::max(run.ParentCpu, ProcessCpu(std::to_string(cli)));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  run.AllCpu = CpuSeconds(usage);
  run.PeakKiB = usage.ru_maxrss;
  run.Wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.Exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  kill(sim, SIGTERM);
  waitpid(sim, nullptr, 0);
  return run;
}

// The paced update by the Windows CLI under Wine, its port linked to the
// simulator's line.
TRun MeasureUnderWine(const std::string& build, const std::string& windowsBuild, const std::string& wineRun,
                      const std::string& dir, double& wineServerCpu) {
  const std::string prefix = windowsBuild + "/wine-prefix";
  Measure({wineRun, prefix, "--start"}, dir);
  const std::string link = prefix + "/dosdevices/com250";
  std::remove(link.c_str());
  const pid_t sim = StartSimulator(build, dir, true);
  TRun run;
  if (symlink((dir + "/tty").c_str(), link.c_str()) == 0) {
    const double before = WineServerCpu();
    run = Measure({wineRun, prefix, windowsBuild + "/cli/zot-update-cli.exe", "--port", "COM250", "--yes", "--trace"},
                  dir);
    wineServerCpu = WineServerCpu() - before;
    std::remove(link.c_str());
  }
  kill(sim, SIGTERM);
  waitpid(sim, nullptr, 0);
  Measure({wineRun, prefix, "--end"}, dir);
  return run;
}

enum class TServer { Ser2net, Sredird };

// A paced update through a network serial server, behind a proxy that
// delays each direction by delayMs (where more than 0), as a long link does.
TRun MeasureOverNetwork(const std::string& build, const std::string& dir, TServer kind, int delayMs) {
  const pid_t sim = StartSimulator(build, dir, true);
  TRun run;
  {
    std::optional<TSer2net> ser2net;
    std::optional<TSredird> sredird;
    if (kind == TServer::Ser2net) ser2net.emplace(dir + "/tty");
    else sredird.emplace(dir + "/tty");
    const int port = ser2net ? ser2net->Port() : sredird->Port();
    std::optional<TDelayProxy> proxy;
    if (delayMs > 0) proxy.emplace(port, delayMs);
    const bool ready = (ser2net ? ser2net->Ready() : sredird->Ready()) && (!proxy || proxy->Ready());
    const std::string url = proxy ? proxy->Url() : "rfc2217://127.0.0.1:" + std::to_string(port);
    if (ready) run = Measure({build + "/cli/zot-update-cli", "--port", url, "--yes", "--trace"}, dir);
  }
  kill(sim, SIGTERM);
  waitpid(sim, nullptr, 0);
  return run;
}

// A paced update in the rig's guest, through the kernel's FTDI driver and
// QEMU's FT232 (when the rig is built: ./dev rig): the run's exit status
// and its trace, timed inside the guest.
TRun MeasureInRig(const std::string& build, const std::string& dir) {
  TRun run;
  const std::string rig = build + "/rig";
  if (access((rig + "/vmlinux").c_str(), R_OK) != 0) return run;
  const pid_t sim = StartSimulator(build, dir, true);
  const TRun guest = Measure(RigGuestCommand(rig, "paced-trace", dir + "/tty", dir + "/monitor"), dir);
  kill(sim, SIGTERM);
  waitpid(sim, nullptr, 0);
  std::remove((dir + "/monitor").c_str());
  const std::string& console = guest.Out;
  const std::size_t exit = console.find("rig: run exit "), begins = console.find("rig: trace begins"),
                    ends = console.find("rig: trace ends");
  if (exit != std::string::npos) std::sscanf(console.c_str() + exit, "rig: run exit %d", &run.Exit);
  if (begins != std::string::npos && ends != std::string::npos) run.Trace = console.substr(begins, ends - begins);
  return run;
}

// From the trace: the seconds from the start to the line's reopening for
// the bootloader (the logger's part of the run), the logger frames sent in
// that time, and the baud-rate requests of the whole run.
struct TLoggerPhase {
  double Seconds = 0;
  int Frames = 0;
  int Opens = 0;
};

TLoggerPhase LoggerPhase(const std::string& trace) {
  TLoggerPhase phase;
  std::istringstream lines(trace);
  bool loggerPart = true;
  for (std::string line; std::getline(lines, line);) {
    double time = 0;
    char word[16] = {};
    if (std::sscanf(line.c_str(), " %lf %15s", &time, word) < 2) continue;
    if (std::string(word) == "open") {
      ++phase.Opens;
      if (line.find(" at 57600 baud") != std::string::npos && loggerPart) {
        phase.Seconds = time;
        loggerPart = false;
      }
    }
    if (loggerPart && std::string(word) == ">") ++phase.Frames;
  }
  return phase;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4) {
    std::cerr << "usage: zot-benchmark BUILD_DIR [WINDOWS_BUILD_DIR WINE_RUN]\n";
    return 64;
  }
  const std::string build = argv[1];
  char dirTemplate[] = "/tmp/zot-benchmark-XXXXXX";
  const std::string dir = mkdtemp(dirTemplate);
  const std::vector<std::string> cli{build + "/cli/zot-update-cli", "--port", dir + "/tty", "--yes", "--trace"};

  std::printf("Running a paced update (57600 baud on the wire), about two minutes...\n");
  pid_t sim = StartSimulator(build, dir, true);
  const TRun paced = Measure(cli, dir);
  kill(sim, SIGTERM);
  waitpid(sim, nullptr, 0);

  std::printf("Running an unpaced update...\n");
  sim = StartSimulator(build, dir, false);
  const TRun unpaced = Measure(cli, dir);
  kill(sim, SIGTERM);
  waitpid(sim, nullptr, 0);

  std::printf("Running the desktop program's update (offscreen)...\n");
  sim = StartSimulator(build, dir, false);
  const TRun gui = Measure({build + "/tools/zot-update-benchmark-run", "port:" + dir + "/tty"}, dir,
                           {"QT_QPA_PLATFORM=offscreen"});
  kill(sim, SIGTERM);
  waitpid(sim, nullptr, 0);

  std::printf("Starting the desktop program's window (offscreen)...\n");
  const pid_t window = Spawn({build + "/tools/zot-update-benchmark-run", "--start"}, dir + "/start", "/dev/null",
                             {"QT_QPA_PLATFORM=offscreen"});
  waitpid(window, nullptr, 0);
  const std::string windowStart = ReadFile(dir + "/start");

  std::vector<std::pair<int, TBenchRun>> benches;
  for (int n : {4, 8, 32}) {
    std::printf("Running bench mode over %d paced loggers, about two minutes...\n", n);
    benches.emplace_back(n, MeasureBenchMode(build, dir, n));
  }

  constexpr int cDelayMs = 25;
  std::printf("Running a paced update through ser2net and a link of %d ms each way, about two minutes...\n",
              cDelayMs);
  const TRun network = MeasureOverNetwork(build, dir, TServer::Ser2net, cDelayMs);
  std::printf("Running a paced update through ser2net and one through sredird on the loopback, about four "
              "minutes...\n");
  const TRun viaSer2net = MeasureOverNetwork(build, dir, TServer::Ser2net, 0);
  const TRun viaSredird = MeasureOverNetwork(build, dir, TServer::Sredird, 0);

  std::printf("Running a paced update in the rig's guest, through the kernel's FTDI driver, about two minutes...\n");
  const TRun rig = MeasureInRig(build, dir);

  TRun wine;
  double wineServerCpu = 0;
  if (argc == 4) {
    std::printf("Running a paced update by the Windows CLI under Wine, about two minutes...\n");
    wine = MeasureUnderWine(build, argv[2], argv[3], dir, wineServerCpu);
  }

  const TFlashPhase p = FlashPhase(paced.Trace), u = FlashPhase(unpaced.Trace);
  const double wire = WireLimit(p.Bytes);
  std::printf("\n| measure | value |\n|---|---|\n");
  std::printf("| exit status: paced, unpaced, desktop | %d, %d, %d |\n", paced.Exit, unpaced.Exit, gui.Exit);
  std::printf("| flash phase on the wire, both directions | %ld bytes |\n", p.Bytes);
  std::printf("| wire limit at 57600 baud + 473 x 5 ms pauses | %.2f s |\n", wire);
  std::printf("| paced flash phase, begin request to end answer | %.2f s |\n", p.Seconds);
  std::printf("| paced / wire limit | %.3f |\n", p.Found && wire > 0 ? p.Seconds / wire : 0.0);
  std::printf("| unpaced flash phase | %.2f s |\n", u.Seconds);
  std::printf("| zot-update-cli, paced run: CPU / wall | %.2f s / %.1f s = %.2f %% |\n", paced.Cpu, paced.Wall,
              100 * paced.Cpu / paced.Wall);
  std::printf("| zot-update-cli, unpaced run: CPU / wall | %.2f s / %.1f s = %.2f %% |\n", unpaced.Cpu,
              unpaced.Wall, 100 * unpaced.Cpu / unpaced.Wall);
  std::printf("| zot-update-cli peak resident memory | %.1f MiB |\n", paced.PeakKiB / 1024.0);
  std::printf("| zot-update (offscreen), unpaced: CPU / wall | %.2f s / %.1f s = %.2f %% |\n", gui.Cpu, gui.Wall,
              100 * gui.Cpu / gui.Wall);
  std::printf("| zot-update peak resident memory | %.1f MiB |\n", gui.PeakKiB / 1024.0);
  double shownAfter = 0;
  long shownKiB = 0;
  std::sscanf(windowStart.c_str(), "%lf s %ld KiB", &shownAfter, &shownKiB);
  std::printf("| zot-update (offscreen): start to window shown, resident memory then | %.3f s, %.1f MiB |\n",
              shownAfter, shownKiB / 1024.0);
  {
    const TFlashPhase n = FlashPhase(network.Trace);
    const TLoggerPhase local = LoggerPhase(paced.Trace), far = LoggerPhase(network.Trace);
    const double roundTrip = 2 * cDelayMs / 1000.0;
    // Every request of the flash phase waits for its answer: begin, the
    // writes and end.
    const double flashLimit = wire + (cWriteRequests + 2) * roundTrip;
    const double loggerLimit = local.Seconds + far.Frames * roundTrip;
    std::printf("| over ser2net, %d ms each way: exit status, baud-rate requests | %d, %d |\n", cDelayMs,
                network.Exit, far.Opens);
    std::printf("| over ser2net: flash phase / (wire limit + a round trip per acknowledged frame) | "
                "%.2f s / %.2f s = %.3f |\n",
                n.Seconds, flashLimit, n.Found ? n.Seconds / flashLimit : 0.0);
    std::printf("| over ser2net: logger's part / (local + a round trip per logger frame, %d frames) | "
                "%.2f s / %.2f s = %.3f |\n",
                far.Frames, far.Seconds, loggerLimit, loggerLimit > 0 ? far.Seconds / loggerLimit : 0.0);
  }
  for (const auto& [name, run] : {std::pair<const char*, const TRun&>{"ser2net", viaSer2net}, {"sredird", viaSredird}}) {
    const TFlashPhase f = FlashPhase(run.Trace);
    std::printf("| through %s on the loopback, paced: exit status, flash phase / wire limit, whole run | "
                "%d, %.2f s / %.2f s = %.3f, %.1f s |\n",
                name, run.Exit, f.Seconds, wire, f.Found && wire > 0 ? f.Seconds / wire : 0.0, run.Wall);
  }
  if (rig.Exit >= 0) {
    const TFlashPhase r = FlashPhase(rig.Trace);
    const double rigWire = WireLimit(r.Bytes);
    std::printf("| in the rig (ftdi_sio, QEMU's FT232), paced: exit status | %d |\n", rig.Exit);
    std::printf("| in the rig: paced flash phase / wire limit | %.2f s / %.2f s = %.3f |\n", r.Seconds, rigWire,
                r.Found && rigWire > 0 ? r.Seconds / rigWire : 0.0);
  } else {
    std::printf("| in the rig | not built: ./dev rig makes it |\n");
  }
  for (const auto& [n, bench] : benches) {
    std::printf("| bench mode, %d paced loggers: exit status | %d |\n", n, bench.Exit);
    std::printf("| bench mode, %d paced loggers: wall / one paced run | %.1f s / %.1f s = %.3f |\n", n, bench.Wall,
                paced.Wall, bench.Wall / paced.Wall);
    std::printf("| bench mode, %d paced loggers: the bench process's CPU / wall | %.2f s / %.1f s = %.2f %% |\n", n,
                bench.ParentCpu, bench.Wall, 100 * bench.ParentCpu / bench.Wall);
    std::printf("| bench mode, %d paced loggers: CPU of the bench and its runs, per logger | %.2f s / %d = %.3f s |\n",
                n, bench.AllCpu, n, bench.AllCpu / n);
    std::printf("| bench mode, %d paced loggers: largest peak resident memory, the bench or one run | %.1f MiB |\n", n,
                bench.PeakKiB / 1024.0);
  }
  if (argc == 4) {
    const TFlashPhase w = FlashPhase(wine.Trace);
    const double wineWire = WireLimit(w.Bytes);
    std::printf("| Windows CLI under Wine, paced: exit status | %d |\n", wine.Exit);
    std::printf("| Windows CLI under Wine: paced flash phase / wire limit | %.2f s / %.2f s = %.3f |\n", w.Seconds,
                wineWire, w.Found && wineWire > 0 ? w.Seconds / wineWire : 0.0);
    std::printf("| Windows CLI under Wine: CPU / wall | %.2f s / %.1f s = %.2f %% |\n", wine.Cpu, wine.Wall,
                100 * wine.Cpu / wine.Wall);
    std::printf("| wineserver meanwhile: CPU / wall | %.2f s / %.1f s = %.2f %% |\n", wineServerCpu, wine.Wall,
                100 * wineServerCpu / wine.Wall);
  }
  std::remove((dir + "/ready").c_str());
  std::remove((dir + "/err").c_str());
  std::remove((dir + "/out").c_str());
  std::remove((dir + "/start").c_str());
  rmdir(dir.c_str());
  return 0;
}
