// The control API against the real program: each route, the order staged -> rules ->
// journal, each fault as the payment link sees it, the reads and the state, why a row was
// answered, tills that stage for themselves, and HTTP clients that misbehave while payments go on.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <atomic>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "TempDir.h"
#include "host/codec.h"
#include "kestlink/link.h"
#include "program.h"
#include "raw_client.h"
#include "zenthor/control/control.h"

using namespace std::chrono_literals;
using namespace std::string_literals;
using nlohmann::json;
namespace kp = kestlink::protocol;
using host::testing::TempDir;
using zenthor::testing::Program;
using zenthor::testing::RawClient;

namespace {

// Builds a payment request in which field 27 carries the terminal, which is what Staging::take
// matches staged terminals against. The amount is a string of whole units, and 1001 is the
// default.
kp::Fields payment(const std::string& terminal, const std::string& amount = "1001", std::int32_t operation = 1) {
  return {{0, amount}, {4, "643"s}, {25, operation}, {27, terminal}};
}

// A missing field gives an empty string. A present field must hold a string, or std::get throws,
// and its cp1251 bytes are returned as UTF-8 so they compare with the literals in the tests.
std::string text(const kp::Fields& response, int id) {
  const auto it = response.find(id);
  return it == response.end() ? "" : host::cp1251::toUtf8(std::get<std::string>(it->second));
}

// The program with its control API on a free loopback port, and an HTTP client of it.
class Controlled {
 public:
  // Both ports are 0, so the OS picks them. The control port is parsed from the program's first
  // output line. If that line lacks the prefix, controlPort_ stays 0 and every later call fails
  // with status 0.
  explicit Controlled(std::vector<std::string> extra = {}) : program_(args(std::move(extra))) {
    wirePort_ = program_.port();
    std::string line;
    const std::string prefix = "zenthor control on http://127.0.0.1:";
    if (program_.readLine(line) && line.rfind(prefix, 0) == 0) controlPort_ = std::stoi(line.substr(prefix.size()));
    http_ = std::make_unique<httplib::Client>("127.0.0.1", controlPort_);
    http_->set_read_timeout(20, 0);
    // The lines of the exchanges are read and dropped, so the program never waits on a full pipe.
    drain_ = std::thread([this] {
      for (std::string ignored; !stopping_;) program_.readLine(ignored);
    });
  }
  // stopping_ is set before the kill. Once the program's output ends, the drain thread's pending
  // readLine returns, the thread sees the flag and exits, and join does not hang.
  ~Controlled() {
    stopping_ = true;
    ::kill(program_.pid(), SIGKILL);
    drain_.join();
  }

  std::uint16_t wirePort() const { return wirePort_; }
  std::uint16_t controlPort() const { return controlPort_; }
  Program& program() { return program_; }
  httplib::Client& http() { return *http_; }

  struct Reply {
    int status = 0;
    json body;
  };
  // Any method other than GET, POST or PUT is sent as DELETE. A failed connection gives status 0
  // and a null body. A body that is not JSON parses to a discarded value instead of throwing.
  Reply call(const std::string& method, const std::string& path, const std::string& body = {}) {
    httplib::Result r = method == "GET"    ? http_->Get(path)
                        : method == "POST" ? http_->Post(path, body, "application/json")
                        : method == "PUT"  ? http_->Put(path, body, "application/json")
                                           : http_->Delete(path);
    if (!r) return {};
    return {r->status, json::parse(r->body, nullptr, false)};
  }
  json get(const std::string& path) { return call("GET", path).body; }
  // Any status other than 201 fails the calling test but still returns the body, so the test
  // carries on.
  json stage(const json& body) {
    const Reply r = call("POST", "/staged", body.dump());
    EXPECT_EQ(r.status, 201) << r.body;
    return r.body;
  }
  // The journal's rows that fit `query`.
  json rows(const std::string& query = {}) { return get("/journal/rows" + query)["rows"]; }

  // connect returns true on failure, and then a default Outcome comes back. Each call opens its
  // own link, so successive pays never share a connection.
  kestlink::Outcome pay(const kp::Fields& request, std::chrono::milliseconds limit = 20s) {
    kestlink::Link link;
    if (link.connect("127.0.0.1", std::to_string(wirePort_))) return {};
    return link.exchange(request, limit);
  }

 private:
  static std::vector<std::string> args(std::vector<std::string> extra) {
    // An in-memory journal starts each Controlled with no rows, so row numbers in the tests start
    // at 1.
    std::vector<std::string> all = {"--port", "0", "--journal", ":memory:", "--control", "127.0.0.1:0"};
    all.insert(all.end(), extra.begin(), extra.end());
    return all;
  }
  Program program_;
  std::uint16_t wirePort_ = 0;
  std::uint16_t controlPort_ = 0;
  std::unique_ptr<httplib::Client> http_;
  std::atomic<bool> stopping_{false};
  std::thread drain_;
};

// The TOML text is written to rules.toml in the temporary directory, and the path is returned for
// --rules.
std::string rulesFile(const TempDir& dir, const std::string& toml) {
  const std::string path = (dir / "rules.toml").string();
  std::ofstream(path) << toml;
  return path;
}

// The set of method-and-path pairs in the OpenAPI document must equal the router's list exactly.
// The document's lowercase methods are uppercased to match Route::method.
TEST(ControlApi, EveryRouteIsInTheDocumentAndEveryDocumentedRouteIsAnswered) {
  Controlled zenthor;
  const json document = zenthor.get("/openapi.json");
  ASSERT_TRUE(document.contains("paths")) << document;
  std::set<std::string> documented, served;
  for (const auto& [path, operations] : document["paths"].items())
    for (const auto& [method, operation] : operations.items()) {
      std::string upper = method;
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      documented.insert(upper + " " + path);
    }
  for (const zenthor::control::Route& route : zenthor::control::routes())
    served.insert(std::string(route.method) + " " + route.path);
  EXPECT_EQ(documented, served);

  // Each documented route answers with something of its own, not the router's refusal.
  const std::map<std::string, std::string> values = {
      {"{id}", "1"}, {"{row}", "1"}, {"{terminal}", "00000001"}, {"{pan}", "4276000000000009"}};
  // One approved payment first creates row 1, the terminal's open batch and the card's state, so
  // the routes with {row}, {terminal} and {pan} have something to find.
  ASSERT_EQ(zenthor.pay(payment("00000001")).status, 1);
  for (const std::string& route : documented) {
    const std::size_t space = route.find(' ');
    std::string path = route.substr(space + 1);
    for (const auto& [name, value] : values)
      if (const std::size_t at = path.find(name); at != std::string::npos) path.replace(at, name.size(), value);
    // Every route gets the same small body; only the routes that read one look at it. Status 0
    // means no answer at all, and 405 or "no such route" means the router refused.
    const Controlled::Reply r = zenthor.call(route.substr(0, space), path, R"({"balance": 1})");
    EXPECT_NE(r.status, 0) << route;
    EXPECT_NE(r.body.value("error", ""), "no such route") << route;
    EXPECT_NE(r.status, 405) << route;
  }
}

TEST(ControlApi, StagedAnswersComeBeforeTheRulesAndTheRulesBeforeTheJournal) {
  TempDir dir;
  // Rule 0 declines operation 2, and rule 1 sends amount 777 offline, which the link sees as
  // status 17. Any payment that passes both reaches the journal.
  Controlled zenthor({"--rules", rulesFile(dir, "[[rule]]\noperation = 2\naction = \"decline\"\n"
                                                "[[rule]]\namount = 777\naction = \"offline\"\n")});
  // Declines 51 for terminal 3 only, for two of its payments.
  const json staged = zenthor.stage({{"terminal", "00000003"}, {"operation", 1}, {"count", 2}, {"action", "decline"},
                                     {"response_code", "51"}, {"text", "НЕДОСТАТОЧНО СРЕДСТВ"}});
  // Terminal 3 with operation 1 matches the staged entry before any rule, so the answer is status
  // 16 with response code 51 and the staged text.
  kestlink::Outcome first = zenthor.pay(payment("00000003", "777"));
  EXPECT_EQ(first.status, 16);
  EXPECT_EQ(text(first.response, 15), "51");
  EXPECT_EQ(text(first.response, 19), "НЕДОСТАТОЧНО СРЕДСТВ");
  EXPECT_EQ(zenthor.pay(payment("00000004", "777")).status, 17) << "another terminal: the rule";
  EXPECT_EQ(zenthor.pay(payment("00000003", "1001", 2)).status, 16) << "another operation: the rule";
  EXPECT_EQ(zenthor.pay(payment("00000003", "777")).status, 16) << "the second of the count";
  EXPECT_EQ(zenthor.pay(payment("00000003", "777")).status, 17) << "used up: the rule";
  EXPECT_EQ(zenthor.pay(payment("00000003", "1001")).status, 1) << "no rule: the journal";
  // Both uses of count 2 were consumed by rows 1 and 4, so the entry is gone.
  EXPECT_EQ(zenthor.get("/staged")["staged"].size(), 0u);

  const json rows = zenthor.rows();
  ASSERT_EQ(rows.size(), 6u) << rows;
  struct Case {
    int row;
    const char* decidedBy;
    std::vector<std::string> failed;  // the conditions of the rules tried before, in order
  };
  // Row 2 fails rule 0's operation and is taken by rule 1. Row 3 is taken by rule 0 with nothing
  // tried before it. Row 6 has amount 1001 and operation 1, so it fails rule 0 on operation and
  // rule 1 on amount_max, which shows that amount = 777 sets both bounds.
  const Case cases[] = {
      {1, "staged", {}},
      {2, "rule", {"operation"}},
      {3, "rule", {}},
      {4, "staged", {}},
      {5, "rule", {"operation"}},
      {6, "journal", {"operation", "amount_max"}},
  };
  for (const Case& c : cases) {
    const json why = zenthor.get("/journal/rows/" + std::to_string(c.row) + "/why");
    EXPECT_EQ(why["decided_by"], c.decidedBy) << why;
    std::vector<std::string> failed;
    for (const json& f : why["rules_not_matched"]) failed.push_back(f["condition"]);
    EXPECT_EQ(failed, c.failed) << why;
    if (std::string(c.decidedBy) == "staged") {
      EXPECT_EQ(why["staged_id"], staged["id"]);
    }
  }
  EXPECT_EQ(zenthor.get("/journal/rows/6/why")["journal"]["kind"], "debit");
  // A row that was never written gives 404, not an explanation with decided_by unknown.
  EXPECT_EQ(zenthor.call("GET", "/journal/rows/99/why").status, 404);
}

TEST(ControlApi, StagedAnswersMatchAmountsExpireAndAreListedAndRemoved) {
  Controlled zenthor;
  // inRange sets no count, and the 150 payment below uses it up, which DELETE /staged later
  // confirms by dropping only one entry.
  const json inRange = zenthor.stage({{"amount_min", 100}, {"amount_max", 200}, {"action", "decline"}});
  const json expiring = zenthor.stage({{"terminal", "00000009"}, {"expires_in_ms", 1}, {"action", "decline"}});
  const json removed = zenthor.stage({{"terminal", "00000008"}, {"action", "decline"}});
  // The second DELETE of the same id finds nothing, so it gives 404.
  EXPECT_EQ(zenthor.call("DELETE", "/staged/" + std::to_string(removed["id"].get<int>())).status, 200);
  EXPECT_EQ(zenthor.call("DELETE", "/staged/" + std::to_string(removed["id"].get<int>())).status, 404);
  std::this_thread::sleep_for(20ms);  // past the 1 ms expiry
  const json listed = zenthor.get("/staged")["staged"];
  // The expired entry is dropped by the listing itself, and the removed one is already gone, so
  // only inRange remains.
  ASSERT_EQ(listed.size(), 1u) << listed;
  EXPECT_EQ(listed[0]["id"], inRange["id"]);

  // These payments carry the default amount 1001, which is above inRange's 200, so only the
  // missing entries could have declined them.
  EXPECT_EQ(zenthor.pay(payment("00000009")).status, 1) << "expired";
  EXPECT_EQ(zenthor.pay(payment("00000008")).status, 1) << "removed";
  // 99 is below amount_min 100, so the journal approves it. 150 is inside the range and gets the
  // staged decline.
  EXPECT_EQ(zenthor.pay(payment("00000001", "99")).status, 1) << "below the range";
  EXPECT_EQ(zenthor.pay(payment("00000001", "150")).status, 16);

  zenthor.stage({{"count", 5}, {"action", "decline"}});
  // The count-5 entry is cleared unused, so the next payment reaches the journal and is approved.
  EXPECT_EQ(zenthor.call("DELETE", "/staged").body["dropped"], 1);
  EXPECT_EQ(zenthor.pay(payment("00000001")).status, 1);
}

TEST(ControlApi, AStagedApprovalMovesTheBatchAndTheCard) {
  Controlled zenthor;
  const std::string card = "/cards/4276000000000009/balance";
  EXPECT_EQ(zenthor.call("PUT", card, R"({"balance": 500})").body["balance"], 500);
  // With a balance of 500, the journal itself declines 1001.
  EXPECT_EQ(zenthor.pay(payment("00000001", "1001")).status, 16) << "beyond the balance: the journal declines";
  zenthor.stage({{"terminal", "00000001"}, {"action", "approve"}});
  // A staged approval bypasses the balance check, so the balance goes to 500 - 1001 = -501. The
  // earlier decline is absent from the batch, which shows one debit.
  EXPECT_EQ(zenthor.pay(payment("00000001", "1001")).status, 1);
  EXPECT_EQ(zenthor.get(card)["balance"], 500 - 1001);
  const json batch = zenthor.get("/terminals/00000001/batch");
  EXPECT_EQ(batch["debit_count"], 1) << batch;
  EXPECT_EQ(batch["net"], 1001);

  // Settling closes batch 1, so no batch is open until the next approved payment opens batch 2.
  const json settled = zenthor.call("POST", "/terminals/00000001/settle").body;
  EXPECT_EQ(settled["debit_sum"], 1001);
  EXPECT_FALSE(settled["closed"].is_null());
  EXPECT_EQ(zenthor.call("GET", "/terminals/00000001/batch").status, 404) << "settled: none open";
  zenthor.call("PUT", card, R"({"balance": 100000})");
  EXPECT_EQ(zenthor.pay(payment("00000001", "100")).status, 1);
  EXPECT_EQ(zenthor.get("/terminals/00000001/batch")["batch"], 2);
}

TEST(ControlApi, FaultsAsThePaymentLinkSeesThem) {
  struct Case {
    const char* name;
    json stage;
    std::chrono::milliseconds limit;
    std::int32_t status;
    std::int32_t errorCode;
    const char* state;  // of the journal's row
    bool counts;        // in the batch's totals
  };
  // Each case sets a limit for the client. A late answer with delay 1500 ms against a 300 ms
  // limit, and silence, both end in a timeout with status 0. Only "twice" leaves an answered row
  // counted in the batch and charged to the card.
  const Case cases[] = {
      {"lost after commit", {{"fault", "lose-after-commit"}}, 20s, 34, kestlink::kErrConnectionLost, "reversed", false},
      {"late", {{"fault", "late"}, {"delay_ms", 1500}}, 300ms, 0, kestlink::kErrTimeout, "reversed", false},
      {"half then reset", {{"fault", "half-then-reset"}}, 20s, 34, kestlink::kErrConnectionLost, "undelivered", false},
      {"silence", {{"action", "silent"}}, 300ms, 0, kestlink::kErrTimeout, "undelivered", false},
      {"twice", {{"fault", "twice"}}, 20s, 1, kestlink::kErrNone, "answered", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Controlled zenthor;
    // The balance is far above 1001, so without a fault the journal would approve and debit the
    // card.
    zenthor.call("PUT", "/cards/4276000000000009/balance", R"({"balance": 1234500})");
    zenthor.stage(c.stage);
    const kestlink::Outcome outcome = zenthor.pay(payment("00000001"), c.limit);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.errorCode, c.errorCode);
    // The row's fate follows once the connection has ended.
    json row;
    // The state is polled for up to 200 × 25 ms = 5 s, because the row settles only after the
    // connection ends.
    for (int i = 0; i < 200; ++i) {
      row = zenthor.rows();
      if (!row.empty() && row[0]["state"] == c.state) break;
      std::this_thread::sleep_for(25ms);
    }
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(row[0]["state"], c.state);
    EXPECT_EQ(zenthor.get("/terminals/00000001/batch")["debit_count"], c.counts ? 1 : 0);
    EXPECT_EQ(zenthor.get("/cards/4276000000000009/balance")["balance"], 1234500 - (c.counts ? 1001 : 0));
  }
}

TEST(ControlApi, ReadsRowsByTheirNumbers) {
  Controlled zenthor;
  kp::Fields first = payment("00000001");
  // Only the first payment carries 41 in field 26, so ?trx_id_crm=41 must pick out that payment
  // alone.
  first[26] = 41;
  const kestlink::Outcome paid = zenthor.pay(first);
  ASSERT_EQ(paid.status, 1);
  ASSERT_EQ(zenthor.pay(payment("00000002")).status, 1);
  // The rrn and the auth code are read from fields 14 and 13 of the first answer. Each query below
  // must return that row and no other.
  const std::string rrn = text(paid.response, 14), auth = text(paid.response, 13);
  for (const std::string& query : {"?rrn=" + rrn, "?auth_code=" + auth, "?trx_id_crm=41"s, "?terminal=00000001"s,
                                   "?terminal=00000001&batch=1"s}) {
    const json rows = zenthor.rows(query);
    ASSERT_EQ(rows.size(), 1u) << query;
    EXPECT_EQ(rows[0]["rrn"], rrn) << query;
    // The journal shows the card's first six and last four digits with the middle masked.
    EXPECT_EQ(rows[0]["card"], "427600******0009");
  }
  EXPECT_EQ(zenthor.rows().size(), 2u);
  // Both payments fell in batch 1 of their terminals, so batch 2 is empty.
  EXPECT_EQ(zenthor.rows("?batch=2").size(), 0u);
  // A query value that cannot be read is refused, and the reply names the parameter at fault.
  EXPECT_EQ(zenthor.call("GET", "/journal/rows?batch=x").body["field"], "batch");
  EXPECT_EQ(zenthor.call("GET", "/journal/rows?card=1").body["field"], "card");
}

TEST(ControlApi, RefusesBadBodiesNamingTheField) {
  Controlled zenthor;
  struct Case {
    const char* body;
    const char* field;
  };
  // Each body must be refused with 400. The field named is the one at fault: delay_ms when "late"
  // lacks it, amount_max when it is below amount_min, and the key itself when it is unknown.
  // Bodies that are not an object, or not JSON, or hold a number out of range, name no field.
  const Case cases[] = {
      {R"({"terminal": 3})", "terminal"},
      {R"({"count": 0})", "count"},
      {R"({"action": "maybe"})", "action"},
      {R"({"fault": "sometimes"})", "fault"},
      {R"({"fault": "late"})", "delay_ms"},
      {R"({"fault": "twice", "action": "drop"})", "fault"},
      {R"({"amount_min": 10, "amount_max": 5})", "amount_max"},
      {R"({"colour": "red"})", "colour"},
      {R"({"text": 12})", "text"},
      {R"([1, 2])", ""},
      {R"({"terminal": )", ""},
      {R"({"balance": 500000e500})", ""},
  };
  for (const Case& c : cases) {
    const Controlled::Reply r = zenthor.call("POST", "/staged", c.body);
    EXPECT_EQ(r.status, 400) << c.body;
    EXPECT_EQ(r.body.value("field", ""), c.field) << c.body << " " << r.body;
    EXPECT_FALSE(r.body.value("error", "").empty()) << c.body;
  }
  EXPECT_EQ(zenthor.call("PUT", "/cards/4276000000000009/balance", R"({"balance": -1})").body["field"], "balance");
  EXPECT_EQ(zenthor.call("GET", "/cards/12ab/balance").body["field"], "pan");
  // None of the refused bodies left a staged entry behind.
  EXPECT_EQ(zenthor.get("/staged")["staged"].size(), 0u);
}

TEST(ControlApi, HealthAndReadiness) {
  Controlled zenthor;
  EXPECT_EQ(zenthor.call("GET", "/healthz").status, 200);
  const Controlled::Reply ready = zenthor.call("GET", "/readyz");
  EXPECT_EQ(ready.status, 200);
  // Readiness reports the payment port, which matches the one Program found.
  EXPECT_EQ(ready.body["wire_port"], zenthor.wirePort());
}

TEST(ControlApi, SafeByDefault) {
  TempDir dir;
  {
    // Listening on all interfaces without a token file makes the program exit with code 2 and a
    // message that names --control-token.
    Program refused({"--port", "0", "--control", "0.0.0.0:0"});
    EXPECT_EQ(refused.wait(), 2);
    EXPECT_NE(refused.errors().find("--control-token"), std::string::npos);
  }
  const std::string token = (dir / "token").string();
  // The file ends in a newline, yet the token without it is accepted below, so the trailing
  // newline is evidently stripped.
  std::ofstream(token) << "s3cret\n";
  Controlled zenthor({"--control-token", token});
  EXPECT_EQ(zenthor.call("GET", "/healthz").status, 401);
  zenthor.http().set_bearer_token_auth("s3creT");
  // The token differs only in the case of one letter and is still refused, so the comparison is
  // case-sensitive.
  EXPECT_EQ(zenthor.call("GET", "/healthz").status, 401);
  zenthor.http().set_bearer_token_auth("s3cret");
  EXPECT_EQ(zenthor.call("GET", "/healthz").status, 200);

  // Another Host (a name of another site pointed at this address) is refused.
  httplib::Headers rebound = {{"Host", "attacker.example:" + std::to_string(zenthor.controlPort())}};
  // The request carries the right token; only the Host header differs, and the answer is 421.
  httplib::Result r = zenthor.http().Get("/healthz", rebound);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 421);

  // One byte over 64 KiB gives 413, and the next request still gives 201.
  const Controlled::Reply big = zenthor.call("POST", "/staged", std::string(64 * 1024 + 1, ' '));
  EXPECT_EQ(big.status, 413);
  EXPECT_EQ(zenthor.call("POST", "/staged", R"({"action": "decline"})").status, 201) << "still serving";
}

// Eight tills, each staging declines for its own terminal and paying, 1 000 exchanges in
// all: every staged answer reaches the till that staged it, and no other.
TEST(ControlApi, TillsStagingForThemselvesNeverSeeEachOthersAnswers) {
  Controlled zenthor;
  constexpr int kTills = 8, kRounds = 25;  // 8 x 25 x (2 staged + 3 others) = 1 000
  std::atomic<int> wrong{0}, exchanges{0};
  std::vector<std::thread> tills;
  for (int t = 0; t < kTills; ++t)
    tills.emplace_back([&, t] {
      // Each till gets its own eight-digit terminal, 00000001 to 00000008, and its own decline
      // text. A text seen by the wrong till counts as wrong.
      const std::string terminal = "0000000" + std::to_string(t + 1), mine = "ОТКАЗ КАССЕ " + terminal;
      httplib::Client http("127.0.0.1", zenthor.controlPort());
      kestlink::Link link;
      // One link per till carries all of its 125 exchanges. A till that cannot connect returns
      // early, and the exchange count then misses 1 000.
      if (link.connect("127.0.0.1", std::to_string(zenthor.wirePort()))) return;
      for (int round = 0; round < kRounds; ++round) {
        // Staging and paying happen in order on one thread. With count 2, the first two exchanges
        // of each round must get this till's decline and the next three the journal's approval.
        const json body = {{"terminal", terminal}, {"count", 2}, {"action", "decline"}, {"text", mine}};
        // A failed POST counts as wrong, since the two declines that follow would then be missing.
        if (!http.Post("/staged", body.dump(), "application/json")) ++wrong;
        for (int n = 0; n < 5; ++n) {
          const kestlink::Outcome o = link.exchange(payment(terminal, "100"), 20s);
          ++exchanges;
          const bool staged = n < 2;
          if (o.status != (staged ? 16 : 1) || (staged && text(o.response, 19) != mine)) ++wrong;
        }
      }
    });
  for (std::thread& t : tills) t.join();
  EXPECT_EQ(exchanges, 1000);
  EXPECT_EQ(wrong, 0);
}

// Garbage, a body of 10 MiB, a slow sender and 500 connections at once on the control port
// while 50 payment clients run: every payment is answered and the API still serves.
TEST(ControlApi, HostileHttpClientsStopNothing) {
  Controlled zenthor;
  std::atomic<bool> done{false};
  std::vector<std::thread> hostile;
  // The connection is reopened as soon as the server closes it, until done is set.
  hostile.emplace_back([&] {  // garbage
    while (!done) {
      RawClient c(zenthor.controlPort());
      c.send("\x16\x03\x01 not http at all\r\n\r\n"s);
      c.readToClose();
    }
  });
  hostile.emplace_back([&] {  // 10 MiB, sent on while the server answers 413 and hangs up
    const std::string body(10 << 20, 'x');
    while (!done) {
      RawClient c(zenthor.controlPort());
      c.send("POST /staged HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(zenthor.controlPort()) +
             "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n");
      for (std::size_t at = 0; at < body.size();) {
        // MSG_NOSIGNAL keeps the test from being killed by SIGPIPE when the server hangs up
        // mid-body. The loop stops at the first failed send.
        const ssize_t n = ::send(c.fd(), body.data() + at, body.size() - at, MSG_NOSIGNAL);
        if (n <= 0) break;
        at += static_cast<std::size_t>(n);
      }
      const std::string answer = c.readToClose();
      // A reset may take the answer with it; what arrives is the refusal.
      if (!answer.empty()) {
        EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 413") << answer;
      }
    }
  });
  // The request is never finished, so the server must drop it or wait without stalling other
  // clients.
  hostile.emplace_back([&] {  // a slow sender: a byte at a time, never a whole request
    RawClient c(zenthor.controlPort());
    const std::string request = "POST /staged HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (std::size_t i = 0; i < request.size() && !done; ++i) {
      if (::send(c.fd(), &request[i], 1, MSG_NOSIGNAL) != 1) break;
      std::this_thread::sleep_for(100ms);
    }
  });
  // These 500 idle connections stay open until the test ends, while the payments and the final
  // health check run.
  std::vector<std::unique_ptr<RawClient>> idle;  // 500 at once, saying nothing
  for (int i = 0; i < 500; ++i) idle.push_back(std::make_unique<RawClient>(zenthor.controlPort()));

  std::atomic<int> approved{0};
  std::vector<std::thread> clients;
  for (int c = 0; c < 50; ++c)
    clients.emplace_back([&] {
      kestlink::Link link;
      if (link.connect("127.0.0.1", std::to_string(zenthor.wirePort()))) return;
      // Each of the 50 clients makes 40 exchanges on one link, and only approvals are counted.
      for (int n = 0; n < 40; ++n) approved += link.exchange(payment("00000001", "100"), 20s).status == 1;
    });
  for (std::thread& t : clients) t.join();
  // 50 × 40 = 2 000. Each payment must be approved despite the load on the control port.
  EXPECT_EQ(approved, 50 * 40);
  EXPECT_EQ(zenthor.call("GET", "/healthz").status, 200);
  done = true;
  for (std::thread& t : hostile) t.join();
  // Each payment leaves exactly one journal row.
  EXPECT_EQ(zenthor.rows().size(), 2000u);
}

}  // namespace
