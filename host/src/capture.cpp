#include "host/capture.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "host/process.h"

namespace host {
namespace {

using Clock = std::chrono::steady_clock;

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// A started child; killed with its group and reaped unless it was reaped already.
class Child {
 public:
  explicit Child(pid_t pid) : pid_(pid) {}
  ~Child() {
    if (!reaped_) stop();
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  bool tryReap() {
    int status = 0;
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_ || (r < 0 && errno == ECHILD)) reaped_ = true;
    return reaped_;
  }
  void stop() {
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);  // in case it had not reached its own group yet
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
  }

 private:
  pid_t pid_;
  bool reaped_ = false;
};

// In the forked child: only calls that are safe between fork and exec.
[[noreturn]] void execChild(char* const* argv, pid_t parent, int out, int devnull, int status) {
  ::setpgid(0, 0);
  // Ends the child with the caller even when the caller is killed outright.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) ::_exit(127);
  ::dup2(devnull, 0);
  ::dup2(out, 1);
  ::dup2(devnull, 2);
  // Descriptors the caller opened without close-on-exec must not reach the child; the
  // status pipe still closes only on a successful exec.
  ::syscall(SYS_close_range, 3U, ~0U, 4U /* CLOSE_RANGE_CLOEXEC */);
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::signal(SIGPIPE, SIG_DFL);
  ::execv(argv[0], argv);
  int err = errno;
  [[maybe_unused]] auto n = ::write(status, &err, sizeof err);
  ::_exit(127);
}

// Reads what is there now; false once the pipe is at its end (or broken).
bool readAvailable(int fd, std::vector<char>& buffer, std::size_t maxPiece,
                   const std::function<void(std::string_view)>& onPiece, Clock::time_point until) {
  for (;;) {
    ssize_t n = ::read(fd, buffer.data(), maxPiece);
    if (n > 0) {
      onPiece(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
      // A short read emptied the pipe: back to waiting, without a read that would only
      // say so. A child that writes without pause must not keep the caller's idle work
      // waiting either.
      if (static_cast<std::size_t>(n) < maxPiece || Clock::now() >= until) return true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

}  // namespace

CaptureEnd runCaptured(std::string_view commandLine, std::size_t maxPiece, std::chrono::milliseconds slice,
                       const std::function<void(std::string_view)>& onPiece, const std::function<bool()>& idle) {
  if (maxPiece == 0) maxPiece = 1;
  std::vector<std::string> words = resolveCommandLine(commandLine);
  if (words.empty()) return CaptureEnd::NotStarted;
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  int pipeFds[2], statusFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return CaptureEnd::NotStarted;
  Fd readEnd(pipeFds[0]), writeEnd(pipeFds[1]);
  if (::pipe2(statusFds, O_CLOEXEC) != 0) return CaptureEnd::NotStarted;
  Fd statusRead(statusFds[0]), statusWrite(statusFds[1]);
  Fd devnull(::open("/dev/null", O_RDWR | O_CLOEXEC));
  if (devnull.get() < 0) return CaptureEnd::NotStarted;

  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) return CaptureEnd::NotStarted;
  if (pid == 0) execChild(argv.data(), parent, writeEnd.get(), devnull.get(), statusWrite.get());
  Child child(pid);
  ::setpgid(pid, pid);  // also here, so that a kill right away reaches the group
  // Our copy of the write end must go, or the pipe never reports its end.
  writeEnd.reset();
  statusWrite.reset();
  devnull.reset();

  int execError = 0;
  ssize_t n;
  while ((n = ::read(statusRead.get(), &execError, sizeof execError)) < 0 && errno == EINTR) {
  }
  if (n != 0) return CaptureEnd::NotStarted;  // ~Child reaps it
  statusRead.reset();

  ::fcntl(readEnd.get(), F_SETFL, ::fcntl(readEnd.get(), F_GETFL) | O_NONBLOCK);
  // Wakes the wait the moment the child ends, even while a descendant keeps the pipe open.
  Fd exitFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));

  std::vector<char> buffer(maxPiece);
  bool pipeOpen = true;
  auto nextIdle = Clock::now() + slice;
  for (;;) {
    const auto now = Clock::now();
    if (now >= nextIdle) {
      if (!idle()) {
        child.stop();
        return CaptureEnd::Stopped;
      }
      nextIdle = Clock::now() + slice;
    }
    pollfd fds[2] = {{pipeOpen ? readEnd.get() : -1, POLLIN, 0}, {exitFd.get(), POLLIN, 0}};
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(nextIdle - Clock::now()).count();
    if (::poll(fds, 2, static_cast<int>(std::max<decltype(wait)>(wait, 0))) < 0 && errno != EINTR) {
      child.stop();
      return CaptureEnd::Stopped;
    }
    if (pipeOpen && fds[0].revents != 0) pipeOpen = readAvailable(readEnd.get(), buffer, maxPiece, onPiece, nextIdle);
    // Without a pidfd the end of the pipe or the next slice tells when to look.
    if ((exitFd.get() >= 0 && fds[1].revents != 0) || !pipeOpen || exitFd.get() < 0) {
      if (child.tryReap()) break;
    }
  }
  // What the child wrote before it ended is all in the pipe now; a descendant that
  // keeps writing gets one slice at most.
  if (pipeOpen) readAvailable(readEnd.get(), buffer, maxPiece, onPiece, Clock::now() + slice);
  idle();
  return CaptureEnd::Ended;
}

}  // namespace host
