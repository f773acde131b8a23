#pragma once
// The control plane's state beside the simulator: the staged answers, consulted on the I/O
// thread before the rules, and what decided each row of the journal, recorded on the
// journal's thread. Both are taken and changed from the HTTP thread too, under a lock each.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "zenthor/control/body.h"
#include "zenthor/server.h"

namespace zenthor::control {

class Staging {
 public:
  using Clock = std::chrono::steady_clock;
  struct Entry {
    std::uint64_t id = 0;
    Stage stage;
    std::string terminal;  // CRMID in Windows-1251, as requests carry it
    std::int64_t left = 0;
    std::optional<Clock::time_point> expires;
  };

  std::uint64_t add(Stage stage);
  // The entries not yet used up or expired, oldest first.
  std::vector<Entry> list();
  bool remove(std::uint64_t id);
  std::size_t clear();
  // The first entry (oldest first) that matches `request`, one of its count used; null when none.
  std::shared_ptr<const StagedAnswer> take(const kestlink::protocol::Fields& request);

 private:
  void dropExpired(Clock::time_point now);

  std::mutex mutex_;
  std::vector<Entry> entries_;
  std::atomic<std::size_t> size_{0};  // read without the lock: most requests find nothing staged
  std::uint64_t nextId_ = 1;
};

// What decided each journal row of this run, the newest kLimit of them. Rows come in
// ascending order, so they are kept in a queue by their distance from the oldest.
class Deciders {
 public:
  static constexpr std::size_t kLimit = 1'000'000;
  void record(std::int64_t row, Decider decider);
  std::optional<Decider> find(std::int64_t row);

 private:
  std::mutex mutex_;
  std::int64_t first_ = 0;  // the row of rows_.front()
  std::deque<std::optional<Decider>> rows_;
};

// The staged answers and the deciders, and the hooks that tie them to a simulator's options.
struct Plane {
  Staging staging;
  Deciders deciders;
  void hook(Options& options);
};

}  // namespace zenthor::control
