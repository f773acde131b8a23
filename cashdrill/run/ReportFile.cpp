#include "run/ReportFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>

#include "host/files.h"

namespace cashdrill {

namespace {

// Temporary files the signal handler removes: fixed buffers, since a handler may only call
// async-signal-safe functions (unlink, raise) and must not allocate.
constexpr std::size_t kSlots = 8;
std::array<std::array<char, 4096>, kSlots> pending;
std::array<std::atomic<bool>, kSlots> used;
std::once_flag handlersInstalled;

void removePending(int signal) {
  for (std::size_t i = 0; i < kSlots; ++i)
    if (used[i]) ::unlink(pending[i].data());
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

int remember(const std::string& path) {
  std::call_once(handlersInstalled, [] {
    std::signal(SIGINT, removePending);
    std::signal(SIGTERM, removePending);
  });
  if (path.size() >= pending[0].size()) return -1;
  for (std::size_t i = 0; i < kSlots; ++i) {
    bool expected = false;
    if (used[i].load() || !used[i].compare_exchange_strong(expected, true)) continue;
    std::memcpy(pending[i].data(), path.c_str(), path.size() + 1);
    return static_cast<int>(i);
  }
  return -1;
}

void forget(int slot) {
  if (slot >= 0) used[static_cast<std::size_t>(slot)] = false;
}

std::string why(const char* what, const std::filesystem::path& path, int error) {
  return std::string(what) + " " + path.string() + ": " + std::strerror(error);
}

}  // namespace

ReportFile::ReportFile(std::filesystem::path target) : target_(std::move(target)) {
  temporary_ = target_.string() + ".XXXXXX";
  fd_ = ::mkstemp(temporary_.data());
  if (fd_ < 0) throw host::FileError(why("Cannot write", target_, errno));
  // mkstemp makes the file private; a report gets the mode of any other new file.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd_, 0666 & ~mask);
  slot_ = remember(temporary_);
}

ReportFile::~ReportFile() {
  if (fd_ < 0) return;
  ::close(fd_);
  ::unlink(temporary_.c_str());
  forget(slot_);
}

void ReportFile::write(std::string_view bytes) {
  while (!bytes.empty() && failure_.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failure_ = why("Cannot write", target_, errno);
    else bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void ReportFile::commit() {
  if (failure_.empty() && ::fsync(fd_) != 0) failure_ = why("Cannot write", target_, errno);
  if (failure_.empty() && ::rename(temporary_.c_str(), target_.c_str()) != 0) failure_ = why("Cannot replace", target_, errno);
  if (!failure_.empty()) throw host::FileError(failure_);
  ::close(fd_);
  fd_ = -1;
  forget(slot_);
}

}  // namespace cashdrill
