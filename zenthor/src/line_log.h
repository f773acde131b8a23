#pragma once
// The simulator's log: a line per transaction and per event of a connection. Each line is
// formatted into one reused buffer; it then goes at once to a callback (tests), or joins a
// batch that flush() writes to a file (standard output) in one call.
#include <functional>
#include <string>
#include <string_view>

namespace zenthor {

class LineLog {
 public:
  // With `callback` set every line goes to it; otherwise lines are batched for `fd`.
  LineLog(std::function<void(const std::string&)> callback, int fd);
  ~LineLog();  // flushes
  LineLog(const LineLog&) = delete;
  LineLog& operator=(const LineLog&) = delete;

  // Starts a line with `time`, a blank, `peer` and a blank; the caller appends the rest to
  // the buffer returned and calls end().
  std::string& begin(std::string_view time, std::string_view peer);
  // Ends the line begun. True when it started a batch, which then waits for flush().
  bool end();
  // Writes the batch. A file that takes no more (a closed pipe) loses the lines.
  void flush();

  static constexpr std::size_t kBatchLimit = 64 * 1024;  // flushed at once from this size

 private:
  std::function<void(const std::string&)> callback_;
  int fd_;
  std::string line_;   // the line for the callback
  std::string batch_;  // lines for the file
  std::size_t lineStart_ = 0;
};

}  // namespace zenthor
