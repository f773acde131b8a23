/*
 * Collects log lines, each begun with begin(), appended to through the returned string and
 * finished with end(). With a callback, each finished line is handed to it at once. Without one,
 * lines pile up in batch_ and are written to the descriptor when kBatchLimit is reached, on
 * flush(), or on destruction.
 */
#include "line_log.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace zenthor {

LineLog::LineLog(std::function<void(const std::string&)> callback, int fd) : callback_(std::move(callback)), fd_(fd) {}

LineLog::~LineLog() { flush(); }

// lineStart_ records where this line starts in the buffer; in callback mode it is always 0,
// because line_ is cleared first.
std::string& LineLog::begin(std::string_view time, std::string_view peer) {
  std::string& out = callback_ ? line_ : batch_;
  if (callback_) line_.clear();
  lineStart_ = out.size();
  out += time;
  out += ' ';
  out += peer;
  out += ' ';
  return out;
}

// Returns true only in batch mode, when this line is the first one held in a batch that was not
// flushed.
bool LineLog::end() {
  if (callback_) {
    callback_(line_);
    return false;
  }
  batch_ += '\n';
  if (batch_.size() >= kBatchLimit) {
    flush();
    return false;
  }
  return lineStart_ == 0;
}

// Partial writes continue, EAGAIN waits for POLLOUT, and EINTR retries. Any other error, or a
// write of 0, drops the rest, and the batch is cleared either way.
void LineLog::flush() {
  std::string_view rest = batch_;
  while (!rest.empty()) {
    const ssize_t n = ::write(fd_, rest.data(), rest.size());
    if (n > 0) {
      rest.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p{fd_, POLLOUT, 0};  // standard output inherited in non-blocking mode
      ::poll(&p, 1, -1);
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  batch_.clear();
}

}  // namespace zenthor
