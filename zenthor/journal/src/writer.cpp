#include "zenthor/journal/writer.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

namespace zenthor::journal {

namespace {

// At most this many requests share a commit, so the first of them never waits long.
constexpr std::size_t kMaxGroup = 256;

struct Job {
  enum class Type { Decide, Record, Undelivered, Call } type;
  Request request{};
  std::string client{};
  RuleAnswer answer{};
  std::int64_t row = 0;
  Writer::Decided decided{};
  Writer::Settled settled{};
  std::function<void(Ledger&, Store&)> work{};
  std::function<void(const std::string&)> called{};
  // Filled on the journal's thread.
  Decision decision{};
  State state = State::Answered;
  std::string error{};
};

// A failure's text naming the file once: the store's own errors name it already, SQLite's
// do not.
std::string describe(const Store& store, const std::exception& e) {
  const std::string what = e.what();
  return what.rfind(store.path() + ": ", 0) == 0 ? what : store.path() + ": " + what;
}

// A transaction or a savepoint of the store: opened on construction, undone unless kept. An
// undo that fails leaves a connection beyond use, whose next transaction reports it.
template <void (Store::*Open)(), void (Store::*Keep)(), void (Store::*Undo)()>
class Scope {
 public:
  explicit Scope(Store& store) : store_(store) { (store_.*Open)(); }
  ~Scope() {
    if (open_) try {
        (store_.*Undo)();
      } catch (const std::exception&) {
      }
  }
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;
  void keep() {
    open_ = false;
    (store_.*Keep)();
  }

 private:
  Store& store_;
  bool open_ = true;
};
using Transaction = Scope<&Store::begin, &Store::commit, &Store::rollback>;
using Savepoint = Scope<&Store::savepoint, &Store::release, &Store::rollbackToSavepoint>;

}  // namespace

struct Writer::Impl {
  Store store;
  Ledger ledger;
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<Job> queue;
  bool stopping = false;
  std::atomic<std::uint64_t> commits{0};
  std::thread thread;

  Impl(Store s, const std::vector<Card>& cards) : store(std::move(s)), ledger(store, cards) {
    thread = std::thread([this] { run(); });
  }

  void push(Job job) {
    std::lock_guard lock(mutex);
    queue.push_back(std::move(job));
    if (queue.size() == 1) ready.notify_one();
  }

  void run() {
    std::vector<Job> group;
    for (;;) {
      {
        std::unique_lock lock(mutex);
        ready.wait(lock, [&] { return !queue.empty() || stopping; });
        if (queue.empty()) return;
        const auto n = static_cast<std::ptrdiff_t>(std::min(queue.size(), kMaxGroup));
        group.assign(std::make_move_iterator(queue.begin()), std::make_move_iterator(queue.begin() + n));
        queue.erase(queue.begin(), queue.begin() + n);
      }
      commitGroup(group);
      group.clear();
    }
  }

  void perform(Job& job) {
    switch (job.type) {
      case Job::Type::Decide:
        job.decision = ledger.decide(job.request, job.client);
        break;
      case Job::Type::Record:
        job.decision = ledger.record(job.request, job.client, job.answer);
        break;
      case Job::Type::Undelivered:
        job.state = ledger.undelivered(job.row);
        break;
      case Job::Type::Call:
        job.work(ledger, store);
        break;
    }
  }

  // The group in one transaction. A job that fails must fail alone: then the group is done
  // again with a savepoint around each job (two statements more per job, so only then).
  // A commit that fails fails them all.
  void commitGroup(std::vector<Job>& group) {
    std::string failed;
    try {
      if (!runGroup(group, false)) runGroup(group, true);
    } catch (const std::exception& e) {
      failed = describe(store, e);  // the transaction is rolled back by now
    }
    for (Job& job : group) {
      if (!failed.empty()) job.error = failed;
      report(job);
    }
  }

  // Decides the group's jobs and commits them. Without savepoints a job that fails rolls the
  // whole group back: false, nothing kept.
  bool runGroup(std::vector<Job>& group, bool savepoints) {
    Transaction transaction(store);
    for (Job& job : group) {
      job.error.clear();
      if (!savepoints) {
        try {
          perform(job);
        } catch (const std::exception&) {
          return false;
        }
        continue;
      }
      Savepoint savepoint(store);
      try {
        perform(job);
        savepoint.keep();
      } catch (const std::exception& e) {
        job.error = describe(store, e);
      }
    }
    transaction.keep();
    ++commits;
    return true;
  }

  static void report(Job& job) {
    if (job.type == Job::Type::Call) {
      if (job.called) job.called(job.error);
      return;
    }
    if (job.type == Job::Type::Undelivered) {
      if (!job.error.empty()) job.state = State::Answered;
      if (job.settled) job.settled(job.state, job.error);
      return;
    }
    if (!job.error.empty()) job.decision = failure(job.error);
    if (job.decided) job.decided(std::move(job.decision));
  }

  static Decision failure(const std::string& why) {
    Decision d;
    d.status = 16;
    d.responseCode = "96";
    d.text = "СБОЙ ЖУРНАЛА ХОСТА";
    d.when = std::chrono::system_clock::now();
    d.note = "declined 96: the journal failed: " + why;
    d.error = why;
    return d;
  }
};

Writer::Writer(Store store, std::vector<Card> cards) : impl_(std::make_unique<Impl>(std::move(store), cards)) {}

Writer::~Writer() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
  }
  impl_->ready.notify_one();
  impl_->thread.join();
}

void Writer::decide(Request request, std::string client, Decided done) {
  impl_->push({.type = Job::Type::Decide,
               .request = std::move(request),
               .client = std::move(client),
               .decided = std::move(done)});
}

void Writer::record(Request request, std::string client, RuleAnswer answer, Decided done) {
  impl_->push({.type = Job::Type::Record,
               .request = std::move(request),
               .client = std::move(client),
               .answer = std::move(answer),
               .decided = std::move(done)});
}

void Writer::undelivered(std::int64_t row, Settled done) {
  impl_->push({.type = Job::Type::Undelivered, .row = row, .settled = std::move(done)});
}

void Writer::call(std::function<void(Ledger&, Store&)> work, std::function<void(const std::string&)> done) {
  impl_->push({.type = Job::Type::Call, .work = std::move(work), .called = std::move(done)});
}

std::uint64_t Writer::commits() const { return impl_->commits.load(); }

}  // namespace zenthor::journal
