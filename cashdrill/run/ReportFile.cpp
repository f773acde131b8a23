/*
 * Wraps host's atomic writer and lists each open temporary file in one of eight fixed slots, which
 * a SIGINT or SIGTERM handler unlinks before re-raising the signal. The constructor claims a slot;
 * commit and the destructor release it.
 */
#include "run/ReportFile.h"

#include <unistd.h>

#include <array>
#include <atomic>
#include <csignal>
#include <cstring>
#include <mutex>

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
  // Restoring the default action before re-raising lets the signal end the process as it would
  // without the handler.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

int remember(const std::string& path) {
  std::call_once(handlersInstalled, [] {
    std::signal(SIGINT, removePending);
    std::signal(SIGTERM, removePending);
  });
  // A path too long for a slot, or no free slot, gives -1: the report still works but is not
  // removed on a signal.
  if (path.size() >= pending[0].size()) return -1;
  for (std::size_t i = 0; i < kSlots; ++i) {
    bool expected = false;
    // The compare-exchange lets only one of several concurrent callers claim a slot.
    if (used[i].load() || !used[i].compare_exchange_strong(expected, true)) continue;
    std::memcpy(pending[i].data(), path.c_str(), path.size() + 1);
    return static_cast<int>(i);
  }
  return -1;
}

void forget(int slot) {
  if (slot >= 0) used[static_cast<std::size_t>(slot)] = false;
}

}  // namespace

ReportFile::ReportFile(std::filesystem::path target) : file_(target) { slot_ = remember(file_.temporaryPath().string()); }

ReportFile::~ReportFile() { forget(slot_); }

void ReportFile::write(std::string_view bytes) {
  if (!failure_.empty()) return;
  try {
    file_.write(bytes);
  } catch (const host::FileError& e) {
    failure_ = e.what();
  }
}

void ReportFile::commit() {
  if (!failure_.empty()) throw host::FileError(failure_);
  file_.commit();
  forget(slot_);
}

}  // namespace cashdrill
