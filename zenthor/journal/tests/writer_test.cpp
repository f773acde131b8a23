// The journal's thread: many clients at once, answers only after their rows are committed,
// a journal that fails, and a stop that leaves nothing unanswered.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <thread>

#include "TempDir.h"
#include "requests.h"
#include "zenthor/journal/writer.h"

using namespace zenthor::journal;
using namespace zenthor::journal::testing;
namespace fs = std::filesystem;

namespace {

Decision decided(Writer& writer, const Request& request) {
  std::promise<Decision> done;
  writer.decide(request, "127.0.0.1:40000", [&](const Decision& d) { done.set_value(d); });
  return done.get_future().get();
}

}  // namespace

TEST(JournalWriter, ManyClientsAtOnceGetAnswersWhoseRowsAreAlreadyCommitted) {
  host::testing::TempDir dir;
  const std::string path = (dir / "journal.sqlite").string();
  constexpr int kClients = 50, kEach = 20;
  // Room for 600 of the 1000 payments: decisions in parallel must still see each other.
  Writer writer(Store(path, Store::Access::Write), {{"4111111111111111", "2512", 60'000, {"00000001"}}});
  Store reader(path, Store::Access::Read);  // used on the journal's thread only, in the callbacks
  std::atomic<int> approved{0}, declined{0}, uncommitted{0};
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c)
    clients.emplace_back([&] {
      for (int n = 0; n < kEach; ++n) {
        std::promise<void> answered;
        writer.decide(pay("100"), "127.0.0.1:40000", [&](const Decision& d) {
          if (!reader.row(d.row)) ++uncommitted;
          ++(d.responseCode == "00" ? approved : declined);
          answered.set_value();
        });
        answered.get_future().get();
      }
    });
  for (std::thread& t : clients) t.join();
  EXPECT_EQ(uncommitted, 0);
  EXPECT_EQ(approved, 600);
  EXPECT_EQ(declined, 400);
  EXPECT_EQ(decided(writer, request(13)).amount, 0);
}

// However long the simulator runs, its log is copied back into the file as it goes: the log
// stays within its bound, and a checkpoint from another connection finds nothing pinned.
TEST(JournalWriter, TheLogStaysBoundedAndCanBeCheckpointedFromOutside) {
  host::testing::TempDir dir;
  const std::string path = (dir / "journal.sqlite").string();
  constexpr int kRounds = 2000, kEach = 100;  // 200 000 exchanges, a commit or a few a round
  constexpr std::uintmax_t kBound = 8'000'000;  // docs/zenthor.md, "The journal"
  Writer writer(Store(path, Store::Access::Write), {{"4111111111111111", "2512", 1'000'000'000, {"00000002"}}});
  Store reader(path, Store::Access::Read);
  std::uintmax_t largestLog = 0;
  for (int round = 0; round < kRounds; ++round) {
    std::promise<void> done;
    std::atomic<int> left{kEach};
    for (int n = 0; n < kEach; ++n) {
      // Every kind of read the ledger makes: next id, batches, the card, a row, a settlement.
      const Request r = n == 0 ? request(59) : n % 10 == 0 ? request(13, "", "00000002") : pay("100", "0000000" + std::to_string(n % 3));
      writer.decide(r, "127.0.0.1:40000", [&](const Decision& d) {
        if (d.row > 0) reader.row(d.row);
        if (--left == 0) done.set_value();
      });
    }
    done.get_future().get();
    largestLog = std::max(largestLog, fs::file_size(path + "-wal"));
  }
  EXPECT_LE(largestLog, kBound);

  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
  int log = -1, copied = -1;
  EXPECT_EQ(sqlite3_wal_checkpoint_v2(other, nullptr, SQLITE_CHECKPOINT_PASSIVE, &log, &copied), SQLITE_OK);
  EXPECT_EQ(copied, log) << "frames pinned by a read left open";
  sqlite3_close(other);
  EXPECT_EQ(reader.summary().rows, kRounds * kEach);
}

TEST(JournalWriter, AnUndeliveredAnswerIsReversedOnTheJournalsThread) {
  Writer writer(Store(":memory:", Store::Access::Write), {});
  const Decision paid = decided(writer, pay("1001"));
  std::promise<std::pair<State, std::string>> settled;
  writer.undelivered(paid.row, [&](State s, const std::string& error) { settled.set_value({s, error}); });
  EXPECT_EQ(settled.get_future().get(), std::make_pair(State::Reversed, std::string()));
  EXPECT_EQ(decided(writer, cancel("1001", paid.authCode)).responseCode, "12");
  std::promise<std::string> unknown;
  writer.undelivered(999, [&](State, const std::string& error) { unknown.set_value(error); });
  EXPECT_NE(unknown.get_future().get().find("no row 999"), std::string::npos);
  EXPECT_EQ(decided(writer, pay("5")).responseCode, "00");  // a failed job fails alone
}

TEST(JournalWriter, AJournalThatCannotBeWrittenDeclinesWith96AndKeepsNothing) {
  host::testing::TempDir dir;
  const std::string path = (dir / "journal.sqlite").string();
  ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  std::vector<Decision> failed;
  int approved = 0;
  {
    Writer writer(Store(path, Store::Access::Write), {});
    auto payOne = [&] {
      const Decision d = decided(writer, pay("1"));
      approved += d.responseCode == "00";
      return d;
    };
    ASSERT_EQ(payOne().responseCode, "00");
    rlimit full = saved;
    full.rlim_cur = 64 * 1024;  // as if the disk were full
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &full), 0);
    for (int n = 0; n < 200 && failed.size() < 3; ++n)
      if (Decision d = payOne(); !d.error.empty()) failed.push_back(d);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(payOne().responseCode, "00");  // the journal goes on once it can
  }
  ASSERT_EQ(failed.size(), 3u);
  for (const Decision& d : failed) {
    EXPECT_EQ(d.status, 16);
    EXPECT_EQ(d.responseCode, "96");
    EXPECT_EQ(d.row, 0);
    EXPECT_EQ(d.authCode, "");
    EXPECT_EQ(d.error.rfind(path + ": ", 0), 0u) << d.error;
  }
  // Every approval the clients got is in the journal, and nothing else is.
  Store reader(path, Store::Access::Read);
  int rows = 0;
  reader.forEachRow({}, [&](const Row&) { ++rows; });
  EXPECT_EQ(rows, approved);
  EXPECT_EQ(reader.batches({}).at(0).totals.debits.count, approved);
}

TEST(JournalWriter, StoppingAnswersEverythingQueuedFirst) {
  host::testing::TempDir dir;
  const std::string path = (dir / "journal.sqlite").string();
  std::atomic<int> answered{0};
  {
    Writer writer(Store(path, Store::Access::Write), {});
    for (int n = 0; n < 300; ++n) writer.decide(pay("1"), "127.0.0.1:40000", [&](const Decision&) { ++answered; });
  }
  EXPECT_EQ(answered, 300);
  Store reader(path, Store::Access::Read);
  EXPECT_EQ(reader.batches({}).at(0).totals.debits, (Tally{300, 300}));
}
