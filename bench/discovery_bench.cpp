// The console process runner against the least any runner must do.
//
// CaptureVersusCat: `cat` of a 100 MB text through ExecAndCapture, against the same
// `cat` started with fork and exec and read through a plain pipe into a string. The
// "ratio" counter is runner / baseline (goal: at most 1.2).
//
// ReturnAfterChildEnd: a child prints the clock as its very last act and ends; the time
// from there to the runner's return, against the 100 ms slice in which the runner lets
// the user interface work (goal: far below one slice), and against the same child run
// with a blocking read and wait.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "discovery/ExecAndCapture.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct TempFolder {
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "discovery-bench-XXXXXX").string();
    path = ::mkdtemp(pattern.data());
  }
  ~TempFolder() { fs::remove_all(path); }
  fs::path path;
};

// The baseline: fork, exec, read the pipe to its end into a string, wait.
std::string plainRun(const char* program, const char* argument) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], 1);
    ::execl(program, program, argument, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  std::string output;
  char buffer[32768];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) != 0;)
    if (n > 0) output.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  ::waitpid(pid, nullptr, 0);
  return output;
}

double millisSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void CaptureVersusCat(benchmark::State& state) {
  TempFolder folder;
  const fs::path text = folder.path / "text.txt";
  {
    std::string line(99, 'x');
    line += '\n';
    std::ofstream out(text, std::ios::binary);
    for (int i = 0; i < 1024 * 1024; ++i) out << line;  // 100 MiB
  }
  const std::string commandLine = "/bin/cat " + text.string();
  double runnerMs = 0, baselineMs = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    std::string plain = plainRun("/bin/cat", text.c_str());
    baselineMs += millisSince(start);
    start = Clock::now();
    std::string captured;
    velcor::ExecAndCapture(commandLine, captured);
    runnerMs += millisSince(start);
    if (captured.size() != plain.size() || captured.size() != fs::file_size(text)) state.SkipWithError("output lost");
  }
  state.counters["runner_ms"] = runnerMs / state.iterations();
  state.counters["baseline_ms"] = baselineMs / state.iterations();
  state.counters["ratio"] = runnerMs / baselineMs;
}

// Nanoseconds of the realtime clock, as `date +%s%N` prints them.
long long realtimeNs() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec * 1000000000LL + now.tv_nsec;
}

void ReturnAfterChildEnd(benchmark::State& state) {
  TempFolder folder;
  const fs::path child = folder.path / "child";
  std::ofstream(child) << "#!/bin/sh\nsleep 0.25\nexec date +%s%N\n";
  ::chmod(child.c_str(), 0755);
  double runnerMs = 0, baselineMs = 0;
  for (auto _ : state) {
    std::string output;
    velcor::ExecAndCapture(child.string(), output);
    runnerMs += static_cast<double>(realtimeNs() - std::stoll(output)) / 1e6;
    output = plainRun(child.c_str(), nullptr);
    baselineMs += static_cast<double>(realtimeNs() - std::stoll(output)) / 1e6;
  }
  state.counters["after_end_ms"] = runnerMs / state.iterations();
  state.counters["baseline_ms"] = baselineMs / state.iterations();
  state.counters["of_slice"] = runnerMs / state.iterations() / 100.0;
}

BENCHMARK(CaptureVersusCat)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ReturnAfterChildEnd)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);  // the runner processes events while it waits
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
