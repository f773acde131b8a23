// The zenthor program itself: its first lines, its exit statuses, a clean stop on a signal,
// a process that has run out of descriptors, and its journal: killed in the middle of a
// load, or of another schema version.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "TempDir.h"
#include "kestlink/link.h"
#include "program.h"
#include "raw_client.h"
#include "zenthor/loopback.h"
#include "zenthor/journal/store.h"

using namespace std::chrono_literals;
using namespace std::string_literals;
namespace fs = std::filesystem;
namespace kp = kestlink::protocol;
using host::testing::TempDir;
using zenthor::testing::Program;
using zenthor::testing::RawClient;

namespace {

const kp::Fields kPayment = {{kp::field::kAmount, "1001"s},
                             {kp::field::kCurrencyCode, "643"s},
                             {kp::field::kOperationCode, kp::operation::kPayment}};

// A file of `text` in `dir`; its path.
std::string written(const TempDir& dir, const std::string& name, const std::string& text) {
  host::testing::writeBytes(dir / name, text);
  return (dir / name).string();
}



}  // namespace

TEST(Program, PrintsItsPortAndJournalAnswersAndStopsOnSignal) {
  Program zenthor({"--port", "0", "--action", "decline", "--text", "НЕТ СРЕДСТВ"});
  std::string journal;
  const std::uint16_t port = zenthor.port(&journal);
  ASSERT_NE(port, 0);
  // By default in the user's data folder, made on first use, one per port.
  const fs::path file = zenthor.dataHome() / ("zenthor/journal-" + std::to_string(port) + ".sqlite");
  EXPECT_EQ(journal, "zenthor keeps its journal in " + file.string());
  EXPECT_TRUE(fs::exists(file));
  kestlink::Link link;
  ASSERT_FALSE(link.connect("127.0.0.1", std::to_string(port)));
  EXPECT_EQ(link.exchange(kPayment, 20s).status, 16);
  std::string line;
  ASSERT_TRUE(zenthor.readLine(line));
  EXPECT_NE(line.find("#1 op=1 amount=1001 -> status=16 rrn="), std::string::npos) << line;
  EXPECT_NE(line.find(" answered "), std::string::npos) << line;

  ::kill(zenthor.pid(), SIGTERM);
  EXPECT_EQ(zenthor.wait(), 0);
  EXPECT_TRUE(zenthor.readLineWith("zenthor stopped"));
}

// `clients` connections at once, each making `each` payments in turn; the statuses they got,
// by status.
std::map<std::int32_t, int> load(std::uint16_t port, int clients, int each) {
  std::mutex mutex;
  std::map<std::int32_t, int> statuses;
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c)
    threads.emplace_back([&] {
      kestlink::Link link;
      if (link.connect("127.0.0.1", std::to_string(port))) return;
      for (int i = 0; i < each; ++i) {
        const int status = link.exchange(kPayment, 20s).status;
        std::lock_guard lock(mutex);
        ++statuses[status];
      }
    });
  for (std::thread& t : threads) t.join();
  return statuses;
}

// Started as a new user starts it, the simulator approves the test card however often it is
// asked, and again after a restart on the same default journal.
TEST(Program, WithNoOptionsTheTestCardIsApprovedForEver) {
  TempDir data;
  const std::string port = std::to_string(zenthor::testing::closedLoopbackPort());
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    Program zenthor({"--port", port}, {}, data.path());
    std::string journal;
    ASSERT_EQ(std::to_string(zenthor.port(&journal)), port);
    EXPECT_EQ(journal, "zenthor keeps its journal in " + (data / ("zenthor/journal-" + port + ".sqlite")).string());
    zenthor.drainOutput();
    EXPECT_EQ(load(static_cast<std::uint16_t>(std::stoi(port)), 1, 3000), (std::map<std::int32_t, int>{{1, 3000}}));
    ::kill(zenthor.pid(), SIGTERM);
    EXPECT_EQ(zenthor.wait(), 0);
  }
}

// One journal, one simulator: a second on the same file is refused at start, naming the
// first; two on their own ports with no --journal each have their own default journal.
TEST(Program, OneJournalServesOneSimulator) {
  TempDir dir;
  const std::string journal = (dir.path() / "journal.sqlite").string();
  Program first({"--port", "0", "--journal", journal});
  ASSERT_NE(first.port(), 0);
  Program second({"--port", "0", "--journal", journal});
  EXPECT_EQ(second.wait(), 1);
  EXPECT_EQ(second.errors(), "zenthor: " + journal + ": in use by process " + std::to_string(first.pid()) + " (" +
                                 ZENTHOR_EXE + " --port 0 --journal " + journal +
                                 "); a journal serves one simulator at a time (give another file with --journal)\n");

  TempDir data;
  Program one({"--port", "0"}, {}, data.path()), two({"--port", "0"}, {}, data.path());
  std::string journalOne, journalTwo;
  const std::uint16_t portOne = one.port(&journalOne), portTwo = two.port(&journalTwo);
  ASSERT_NE(portOne, 0);
  ASSERT_NE(portTwo, 0);
  EXPECT_NE(journalOne, journalTwo);
  one.drainOutput();
  two.drainOutput();
  std::map<std::int32_t, int> got[2];
  std::thread other([&] { got[1] = load(portTwo, 20, 50); });
  got[0] = load(portOne, 20, 50);
  other.join();
  for (const auto& statuses : got) EXPECT_EQ(statuses, (std::map<std::int32_t, int>{{1, 1000}}));
}

// A client that leaves while its answer is delayed takes its connection with it: the
// simulator's descriptors are back where they were, whatever the answer.
TEST(Program, ClientsThatLeaveDuringADelayLeaveNoDescriptorBehind) {
  for (const char* action : {"approve", "decline"}) {
    SCOPED_TRACE(action);
    Program zenthor({"--port", "0", "--action", action, "--delay-ms", "600000"});
    const std::uint16_t port = zenthor.port();
    ASSERT_NE(port, 0);
    const std::size_t before = zenthor.openSockets();
    constexpr int kClients = 300;
    const std::string request = kp::encode({kp::Kind::Request, 1, kPayment});
    for (int i = 0; i < kClients; ++i) {
      RawClient client(port);
      client.send(request);
    }
    EXPECT_TRUE(zenthor.readLinesWith("undelivered: connection closed", kClients));
    for (int wait = 0; wait < 2000 && zenthor.openSockets() != before; ++wait) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(zenthor.openSockets(), before);
  }
}

TEST(Program, EveryBadOptionExitsWithStatus2AndOneLineNamingIt) {
  TempDir dir;
  std::string longText;
  while (longText.size() < 2 * (kp::kMaxText + 1)) longText += "Ж";
  struct Case {
    std::vector<std::string> args;
    const char* named;  // in the message
  } cases[] = {
      {{"--bogus"}, "--bogus"},
      {{"stray"}, "stray"},
      {{"--port", "abc"}, "--port"},
      {{"--port", "70000"}, "--port"},
      {{"--port"}, "--port"},
      {{"--port", "1", "--port", "2"}, "--port"},
      {{"--address", "nonsense"}, "--address"},
      {{"--status", "x"}, "--status"},
      {{"--delay-ms", "-1"}, "--delay-ms"},
      {{"--idle-timeout-ms", "0"}, "--idle-timeout-ms"},
      {{"--journal", ""}, "--journal"},
      {{"--action", "nope"}, "--action"},
      {{"--text", longText}, "--text"},
      {{"--rules", (dir / "none.missing").string()}, "--rules"},
      {{"--rules", written(dir, "bad.toml", "[[rule]]\nactoin = \"drop\"\n")}, "line 2: unknown key \"actoin\""},
      {{"--rules", written(dir, "long.toml", "[default]\nreceipt = \"" + longText + "\"\n")}, "receipt: a text of"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front() + (c.args.size() > 1 ? " " + c.args[1].substr(0, 20) : ""));
    Program zenthor(c.args);
    EXPECT_EQ(zenthor.wait(), 2);
    const std::string errors = zenthor.errors();
    EXPECT_EQ(errors.rfind("zenthor: ", 0), 0u) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    EXPECT_NE(errors.find(c.named), std::string::npos) << errors;
  }
  Program help({"--help"});
  EXPECT_EQ(help.wait(), 0);
}

// Out of descriptors, the simulator rests between attempts to accept: the clients it has
// go on, a new one waits in the queue of the listening socket and is served as soon as a
// descriptor frees.
TEST(Program, OutOfDescriptorsNewClientsWaitWhileTheProcessRests) {
  // The soft limit is raised to the hard one at start.
  Program zenthor({"--port", "0"}, rlimit{24, 32});
  const std::uint16_t port = zenthor.port();
  ASSERT_NE(port, 0);
  std::ifstream limits("/proc/" + std::to_string(zenthor.pid()) + "/limits");
  std::string limitsText((std::istreambuf_iterator<char>(limits)), {});
  EXPECT_NE(limitsText.find("Max open files            32                   32"), std::string::npos) << limitsText;

  constexpr std::size_t kClients = 40;  // more than 32 descriptors hold
  const std::string request = kp::encode({kp::Kind::Request, 1, kPayment});
  std::vector<std::unique_ptr<RawClient>> clients;
  for (std::size_t i = 0; i < kClients; ++i) {
    clients.push_back(std::make_unique<RawClient>(port));
    ASSERT_TRUE(clients.back()->connected());  // the listening socket's queue takes it
    clients.back()->send(request);
  }
  ASSERT_TRUE(zenthor.readLineWith("cannot accept clients (Too many open files), new ones wait"));

  const double cpu = zenthor.cpuSeconds();
  std::this_thread::sleep_for(1s);
  EXPECT_LT(zenthor.cpuSeconds() - cpu, 0.3) << "it rests instead of trying again at once";

  // Clients are accepted in the order they came: the first ones are served.
  const std::size_t served = zenthor.openSockets() - 1;  // the listening socket aside
  ASSERT_GT(served, 0u);
  ASSERT_LT(served, kClients);
  for (std::size_t i = 0; i < served; ++i) {
    const kp::DecodeResult r = clients[i]->frame();
    ASSERT_EQ(r.state, kp::DecodeResult::State::Complete) << i;
    EXPECT_EQ(std::get<std::int32_t>(r.frame.fields.at(kp::field::kStatus)), 1);
  }
  // As descriptors free, one client leaving for each, the waiting clients are served.
  for (std::size_t i = served; i < kClients; ++i) {
    clients[i - served].reset();
    const kp::DecodeResult r = clients[i]->frame();
    ASSERT_EQ(r.state, kp::DecodeResult::State::Complete) << i;
    EXPECT_EQ(std::get<std::int32_t>(r.frame.fields.at(kp::field::kStatus)), 1);
  }
  EXPECT_TRUE(zenthor.readLineWith("accepting clients again"));
}

// The answers go out only once committed: whatever a client was told before the process
// died is in the journal, as it was told.
TEST(Program, KilledInTheMiddleOfALoadItsJournalHasEveryApprovalAClientGot) {
  TempDir dir;
  const std::string journal = (dir.path() / "journal.sqlite").string();
  Program zenthor({"--port", "0", "--journal", journal});
  const std::uint16_t port = zenthor.port();
  ASSERT_NE(port, 0);
  constexpr int kClients = 8;
  std::mutex mutex;
  std::map<std::string, std::string> approved;  // RRN -> authorisation code, as the clients got them
  std::atomic<int> count{0};
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c)
    clients.emplace_back([&] {
      kestlink::Link link;
      if (link.connect("127.0.0.1", std::to_string(port))) return;
      for (kp::Fields request = {{kp::field::kAmount, "1"s}, {kp::field::kCurrencyCode, "643"s},
                                 {kp::field::kOperationCode, kp::operation::kPayment}, {kp::field::kCRMID, "00000001"s}};;) {
        const kestlink::Outcome o = link.exchange(request, 20s);
        if (o.status != 1) return;  // the simulator is gone
        std::lock_guard lock(mutex);
        approved[std::get<std::string>(o.response.at(kp::field::kReferenceNumber))] =
            std::get<std::string>(o.response.at(kp::field::kAuthorizationCode));
        ++count;
      }
    });
  while (count < 300) std::this_thread::sleep_for(1ms);
  ::kill(zenthor.pid(), SIGKILL);
  EXPECT_EQ(zenthor.wait(), -1);
  for (std::thread& t : clients) t.join();

  zenthor::journal::Store reader(journal, zenthor::journal::Store::Access::Read);
  std::size_t rows = 0;
  reader.forEachRow({}, [&](const zenthor::journal::Row&) { ++rows; });
  EXPECT_GE(rows, approved.size());
  for (const auto& [rrn, auth] : approved) {
    const std::vector<zenthor::journal::Row> found = reader.originalsByRrn(rrn);
    ASSERT_EQ(found.size(), 1u) << rrn;
    EXPECT_EQ(found[0].authCode, auth);
    EXPECT_EQ(found[0].status, 1);
    EXPECT_EQ(found[0].state, zenthor::journal::State::Answered);
  }
  EXPECT_GE(reader.batches({}).at(0).totals.debits.count, static_cast<std::int64_t>(approved.size()));
}

TEST(Program, AJournalOfAnotherSchemaVersionIsRefusedAndLeftAsItIs) {
  TempDir dir;
  const fs::path journal = dir.path() / "journal.sqlite";
  { zenthor::journal::Store made(journal.string(), zenthor::journal::Store::Access::Write); }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(journal.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version = 2", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  auto files = [&] {
    std::map<std::string, std::string> all;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      std::ifstream in(entry.path(), std::ios::binary);
      all[entry.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return all;
  };
  const auto before = files();

  Program zenthor({"--port", "0", "--journal", journal.string()});
  EXPECT_EQ(zenthor.wait(), 1);
  EXPECT_EQ(zenthor.errors(), "zenthor: " + journal.string() +
                                  ": a journal of schema version 2, and this Zenthor reads and writes version 1 only; "
                                  "it is left as it is (give another file with --journal)\n");
  EXPECT_TRUE(files() == before);
}
