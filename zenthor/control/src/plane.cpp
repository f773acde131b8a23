/*
 * Holds the answers staged through the control API and a record of what decided each journal row,
 * and hands both to the server through callbacks. Staging keeps its entries in a mutex-guarded
 * vector, and size_ mirrors that vector's size so take can return early without locking. Deciders
 * keeps a window of recent rows indexed from first_. Plane::hook must run before the server uses
 * Options, because its lambdas are the only link between the server and these two stores.
 */
#include "zenthor/control/plane.h"

#include <algorithm>

#include "host/codec.h"

namespace zenthor::control {

namespace kp = kestlink::protocol;

std::uint64_t Staging::add(Stage stage) {
  std::lock_guard lock(mutex_);
  Entry entry;
  entry.id = nextId_++;
  // The terminal is converted from UTF-8 to cp1251 once here, so take compares it with the
  // request's field 27 directly on every payment.
  entry.terminal = stage.terminal ? host::cp1251::fromUtf8(*stage.terminal) : std::string();
  entry.left = stage.count;
  if (stage.expiresIn) entry.expires = Clock::now() + *stage.expiresIn;
  entry.stage = std::move(stage);
  entries_.push_back(std::move(entry));
  // Every change to entries_ is followed by this store, so the lock-free check in take sees zero
  // only when nothing is staged.
  size_ = entries_.size();
  return entries_.back().id;
}

// The caller must already hold mutex_. Entries without an expiry are never dropped here.
void Staging::dropExpired(Clock::time_point now) {
  std::erase_if(entries_, [&](const Entry& e) { return e.expires && *e.expires <= now; });
  size_ = entries_.size();
}

std::vector<Staging::Entry> Staging::list() {
  std::lock_guard lock(mutex_);
  dropExpired(Clock::now());
  return entries_;
}

bool Staging::remove(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  const std::size_t before = entries_.size();
  std::erase_if(entries_, [&](const Entry& e) { return e.id == id; });
  size_ = entries_.size();
  return entries_.size() < before;
}

std::size_t Staging::clear() {
  std::lock_guard lock(mutex_);
  const std::size_t dropped = entries_.size();
  entries_.clear();
  size_ = 0;
  return dropped;
}

std::shared_ptr<const StagedAnswer> Staging::take(const kp::Fields& request) {
  // When nothing is staged, a payment never takes the lock.
  if (size_.load(std::memory_order_relaxed) == 0) return nullptr;
  std::lock_guard lock(mutex_);
  dropExpired(Clock::now());
  const auto crmid = request.find(27);
  const std::string* terminal = crmid == request.end() ? nullptr : std::get_if<std::string>(&crmid->second);
  const auto match = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) {
    // An entry bound to a terminal matches only a request whose field 27 is a string equal to it;
    // an entry without one matches any terminal. The first match in insertion order wins.
    if (e.stage.terminal && (!terminal || *terminal != e.terminal)) return false;
    return e.stage.rule->matches(request);
  });
  if (match == entries_.end()) return nullptr;
  auto answer = std::make_shared<StagedAnswer>(StagedAnswer{match->id, match->stage.rule, match->stage.fault});
  // left counts down once per use, so an entry staged with count 2 answers twice and is erased on
  // the second use.
  if (--match->left == 0) entries_.erase(match);
  size_ = entries_.size();
  return answer;
}

void Deciders::record(std::int64_t row, Decider decider) {
  std::lock_guard lock(mutex_);
  // The window starts at the first row ever recorded, and rows below first_ are ignored. Recording
  // 10 and then 13 gives first_ 10 and four slots, with 11 and 12 left default-constructed.
  if (rows_.empty()) first_ = row;
  if (row < first_) return;
  const auto at = static_cast<std::size_t>(row - first_);
  if (at >= rows_.size()) rows_.resize(at + 1);
  rows_[at] = std::move(decider);
  // Past kLimit, the oldest slots are dropped and first_ advances, so old rows fall out of the
  // window.
  for (; rows_.size() > kLimit; ++first_) rows_.pop_front();
}

std::optional<Decider> Deciders::find(std::int64_t row) {
  std::lock_guard lock(mutex_);
  // Rows outside the window give nullopt, which explain reports as a row older than this run.
  if (row < first_ || row - first_ >= static_cast<std::int64_t>(rows_.size())) return std::nullopt;
  return rows_[static_cast<std::size_t>(row - first_)];
}

void Plane::hook(Options& options) {
  // Both lambdas capture this, so the Plane must outlive every use of these callbacks.
  options.staged = [this](const kp::Fields& request) { return staging.take(request); };
  options.decided = [this](std::int64_t row, Decider decider) { deciders.record(row, std::move(decider)); };
}

}  // namespace zenthor::control
