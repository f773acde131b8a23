#pragma once
// The zenthor program as a child process of a test: its lines, its exit status, its CPU time
// and sockets.
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "TempDir.h"

namespace zenthor::testing {

// The program as a child process, its standard output and error read through pipes. Its
// data folder (XDG_DATA_HOME), where the journal is by default, is a temporary one, or
// `dataHome` when given.
class Program {
 public:
  explicit Program(const std::vector<std::string>& args, std::optional<rlimit> files = {},
                   std::optional<std::filesystem::path> dataHome = {})
      : shared_(std::move(dataHome)) {
    int out[2], err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives a run that failed
      ::dup2(out[1], 1);
      ::dup2(err[1], 2);
      for (int fd : {out[0], out[1], err[0], err[1]}) ::close(fd);
      if (files) ::setrlimit(RLIMIT_NOFILE, &*files);
      ::setenv("XDG_DATA_HOME", this->dataHome().c_str(), 1);
      std::vector<char*> argv{const_cast<char*>(ZENTHOR_EXE)};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(ZENTHOR_EXE, argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    out_ = out[0];
    err_ = err[0];
  }
  ~Program() {
    if (pid_ > 0 && status_ < 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (drain_.joinable()) drain_.join();
    ::close(out_);
    ::close(err_);
  }

  pid_t pid() const { return pid_; }
  const std::filesystem::path& dataHome() const { return shared_ ? *shared_ : dataHome_.path(); }

  // The next line of standard output without its end; false at its end (hang guard 20 s).
  bool readLine(std::string& line) {
    line.clear();
    char c;
    pollfd p{out_, POLLIN, 0};
    while (::poll(&p, 1, 20000) == 1 && ::read(out_, &c, 1) == 1) {
      if (c == '\n') return true;
      line += c;
    }
    return false;
  }
  bool readLineWith(const std::string& text) {
    for (std::string line; readLine(line);)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

  // The exit status once the program has ended, -1 for a signal.
  int wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return status_;
  }
  std::string errors() {
    std::string all;
    char buffer[4096];
    for (ssize_t n; (n = ::read(err_, buffer, sizeof buffer)) > 0;) all.append(buffer, n);
    return all;
  }

  // The port from the first line, "zenthor listening on 127.0.0.1:PORT"; the second, where
  // the journal is, goes to `journal`.
  std::uint16_t port(std::string* journal = nullptr) {
    std::string line, second;
    const std::string prefix = "zenthor listening on 127.0.0.1:";
    if (!readLine(line) || line.rfind(prefix, 0) != 0 || !readLine(second)) return 0;
    if (journal) *journal = second;
    return static_cast<std::uint16_t>(std::stoi(line.substr(prefix.size())));
  }

  // CPU time the process has used, from /proc.
  double cpuSeconds() const {
    std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
      if (i == 14) utime = std::stoull(field);
      if (i == 15) stime = std::stoull(field);
    }
    return double(utime + stime) / double(::sysconf(_SC_CLK_TCK));
  }

  // Reads and drops the rest of standard output, so a long load never fills the pipe.
  void drainOutput() {
    drain_ = std::thread([this] {
      for (std::string line; readLine(line);) {
      }
    });
  }

  // Waits for `count` lines that hold `text`; false when the output ends first.
  bool readLinesWith(const std::string& text, int count) {
    for (int i = 0; i < count; ++i)
      if (!readLineWith(text)) return false;
    return true;
  }

  std::size_t openSockets() const {
    std::size_t n = 0;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid_) + "/fd")) {
      std::error_code ec;
      n += std::filesystem::read_symlink(fd.path(), ec).string().rfind("socket:", 0) == 0;
    }
    return n;
  }

 private:
  host::testing::TempDir dataHome_;  // first: the child's environment names it
  std::optional<std::filesystem::path> shared_;
  std::thread drain_;
  pid_t pid_ = -1;
  int out_ = -1, err_ = -1;
  int status_ = -1;
};

}  // namespace zenthor::testing
