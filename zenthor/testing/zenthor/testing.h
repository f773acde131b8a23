#pragma once
// A simulator for tests: serves on a free loopback port from its own thread and keeps the
// lines it logs, so a test can wait for what the service saw. Its journal is in memory
// unless a file is given; "" runs it without one.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "zenthor/server.h"

namespace zenthor::testing {

class Simulator {
 public:
  explicit Simulator(Rules rules = {}, std::chrono::milliseconds idle = std::chrono::seconds(60),
                     std::string journal = ":memory:")
      : server_(std::in_place, options(std::move(rules), idle, std::move(journal))), port_(server_->port()) {
    server_->start();
  }

  std::uint16_t port() const { return port_; }
  std::string portText() const { return std::to_string(port()); }

  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

  // Waits (at most a generous hang guard) for a logged line containing `text`.
  bool waitForLine(const std::string& text, std::chrono::seconds guard = std::chrono::seconds(20)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, guard, [&] { return !find(text).empty(); });
  }

  // Waits (at most a generous hang guard) until `count` lines have been logged.
  bool waitForLines(std::size_t count, std::chrono::seconds guard = std::chrono::seconds(20)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, guard, [&] { return lines_.size() >= count; });
  }

  // The first logged line containing `text`, or an empty text.
  std::string lineWith(const std::string& text) {
    std::lock_guard lock(mutex_);
    return find(text);
  }

  // Stops serving (every connection ends) and keeps the lines logged.
  void stop() { server_.reset(); }

 private:
  std::string find(const std::string& text) const {
    for (const std::string& line : lines_)
      if (line.find(text) != std::string::npos) return line;
    return {};
  }

  Options options(Rules rules, std::chrono::milliseconds idle, std::string journal) {
    Options o;
    o.port = 0;
    o.rules = std::move(rules);
    o.idleTimeout = idle;
    o.journal = std::move(journal);
    o.log = [this](const std::string& line) {
      std::lock_guard lock(mutex_);
      lines_.push_back(line);
      changed_.notify_all();
    };
    return o;
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
  std::optional<Server> server_;  // last: stopped before the log it writes to goes
  std::uint16_t port_;
};

// A rules set whose fallback is `action` (setAction's names), with `status` and `delay`.
inline Rules rulesOf(std::string_view action, std::int32_t status = 1,
                     std::chrono::milliseconds delay = {}) {
  Rules rules;
  rules.fallback.status = status;
  setAction(rules.fallback, action);
  rules.fallback.delay = delay;
  return rules;
}

}  // namespace zenthor::testing
