// Recording a Zenthor with rules and a journal through the proxy, replaying the cassette
// and comparing the two runs; the programs' commands on good and hostile cassettes; a
// service that closes mid-frame; a late answer after a cancel; the pace of the replay.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <regex>

#include "TempDir.h"
#include "names.h"
#include "raw_client.h"
#include "volatile.h"
#include "zenthor/record/cassette.h"
#include "zenthor/record/proxy.h"
#include "zenthor/record/replay.h"
#include "zenthor/testing.h"

using namespace std::chrono_literals;
using namespace std::string_literals;
namespace kp = kestlink::protocol;
namespace field = kp::field;
using host::testing::TempDir;
using zenthor::testing::RawClient;
using zenthor::testing::Simulator;
using namespace zenthor::record;

namespace {

// What one run of the program left behind: its exit status, or -1 when it did not exit normally
// (killed by a signal, say), and everything it wrote to standard output and standard error.
struct Outcome {
  int status = -1;
  std::string out, err;
};

// The zenthor program with `args`, to its end; its output through files.
Outcome program(const TempDir& dir, const std::vector<std::string>& args) {
  // Both files sit in the test's directory and are reopened with "w" in each child, so every call
  // starts them empty and overwrites what an earlier call left.
  const std::string out = (dir / "out.txt").string(), err = (dir / "err.txt").string();
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The redirection happens in the child before execv, so the program inherits the files as its
    // stdout and stderr. Exit codes 126 (redirection failed) and 127 (execv failed) lie outside
    // the 0, 1 and 2 the tests expect, so such a failure cannot pass as a result.
    if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen(err.c_str(), "w", stderr)) ::_exit(126);
    // argv[0] is the program's own path, followed by the arguments, then the null pointer that
    // execv requires to end the list; the const_cast only fits execv's signature.
    std::vector<char*> argv{const_cast<char*>(ZENTHOR_EXE)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(ZENTHOR_EXE, argv.data());
    ::_exit(127);
  }
  // waitpid blocks until the child has ended, so both files are complete by the time they are read
  // below.
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Reads a whole file into a string; a file that cannot be opened reads as empty.
  auto read = [](const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  };
  // WEXITSTATUS means something only when WIFEXITED holds, hence the -1 otherwise.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read(out), read(err)};
}

// One rule that declines payments (operation 1) whose Amount lies between the two bounds, with
// response code "51" and its text. Amounts are compared as the requests carry them, in the
// smallest unit, so 500 and 599 cover the payments sent as "500" to "599".
zenthor::Rules rules(std::int64_t declineFrom, std::int64_t declineTo) {
  auto parsed = zenthor::parseRules("[[rule]]\noperation = 1\namount_min = " + std::to_string(declineFrom) +
                                    "\namount_max = " + std::to_string(declineTo) +
                                    "\naction = \"decline\"\nresponse_code = \"51\"\ntext = \"НЕДОСТАТОЧНО СРЕДСТВ\"\n");
  // EXPECT rather than ASSERT, so a parse error is reported while the test goes on with whatever
  // rules were parsed.
  EXPECT_EQ(parsed.error, "");
  return parsed.rules;
}

// A till's suite of 1000 exchanges on two terminals: payments, every tenth exchange a cancel
// (by authorisation code) or a refund (by reference number) of the latest approved payment
// not yet taken back, with the numbers of the answers this run got.
struct Suite {
  static constexpr int kExchanges = 1000;
  std::vector<kp::Frame> requests, answers;
  // Indices into requests: the cancel or refund first, then the payment it took back.
  std::vector<std::pair<std::size_t, std::size_t>> takenBack;  // each cancel or refund and its payment

  // Sends one request at a time on one connection and waits for its answer before the next, so
  // answers[i] always belongs to requests[i].
  void run(std::uint16_t port) {
    RawClient client(port);
    ASSERT_TRUE(client.connected());
    // Used as a stack: each take-back takes the most recent approved payment still open.
    std::vector<std::size_t> open;  // approved payments not taken back
    for (int i = 0; i < kExchanges; ++i) {
      // Exchanges 1, 4, 7, … (i divisible by 3) go out on terminal "00000002" and the rest on
      // "00000001", carried in CRMID.
      const std::string terminal = i % 3 == 0 ? "00000002" : "00000001";
      kp::Fields fields{{field::kCurrencyCode, "643"s}};
      // Every tenth slot (i = 9, 19, …) takes back a payment when one is open; with none open it
      // falls through to an ordinary payment. That is why the test below can expect exactly 100
      // take-backs from 1000 exchanges.
      if (i % 10 == 9 && !open.empty()) {
        const std::size_t original = open.back();
        open.pop_back();
        takenBack.emplace_back(requests.size(), original);
        const kp::Fields& paid = answers[original].fields;
        // Take-backs alternate: the 1st, 3rd, 5th, … are cancels and the 2nd, 4th, … are refunds.
        const bool cancel = takenBack.size() % 2 == 1;
        fields[field::kOperationCode] = cancel ? kp::operation::kCancel : kp::operation::kRefund;
        // A take-back repeats its payment's CRMID and Amount and carries the answer's
        // authorisation code (cancel) or reference number (refund). The replay can only answer it
        // if it finds its original by that value.
        fields[field::kCRMID] = requests[original].fields.at(field::kCRMID);
        fields[field::kAmount] = requests[original].fields.at(field::kAmount);
        const int reference = cancel ? field::kAuthorizationCode : field::kReferenceNumber;
        // at() throws when the approved answer lacks the field, which fails the test.
        fields[reference] = paid.at(reference);
      } else {
        fields[field::kOperationCode] = kp::operation::kPayment;
        fields[field::kCRMID] = terminal;
        fields[field::kAmount] = std::to_string(100 + i);
      }
      requests.push_back({kp::Kind::Request, static_cast<std::uint32_t>(i + 1), fields});
      client.send(requests.back());
      kp::DecodeResult r = client.frame();
      // A failed ASSERT returns from run only, leaving the suite short; the callers' checks on
      // sizes catch that.
      ASSERT_EQ(r.state, kp::DecodeResult::State::Complete) << "exchange " << i + 1 << ": " << r.error.message;
      answers.push_back(r.frame);
      // Only a payment answered with status 1 becomes open, so payments the decline rule refused
      // are never taken back.
      const auto* status = kp::valueOf<std::int32_t>(r.frame.fields, field::kStatus);
      if (fields[field::kOperationCode] == kp::Value(kp::operation::kPayment) && status && *status == 1)
        open.push_back(requests.size() - 1);
    }
  }
};

// A Zenthor with rules and a journal of its own, and a proxy in front of it recording to
// `cassette`.
struct Recorded {
  // With a servicePort the proxy fronts that port (a replay, below) and no Simulator is made.
  // Otherwise a Simulator with the rules and a journal named after the cassette is made first.
  // service is declared before proxy, so it is built before options() reads service->port().
  Recorded(const TempDir& dir, const std::string& cassette, zenthor::Rules rules, std::uint16_t servicePort = 0)
      : service(servicePort ? std::nullopt : std::make_optional<Simulator>(std::move(rules), 60s, (dir / (cassette + ".journal")).string())),
        proxy(options((dir / cassette).string(), servicePort ? servicePort : service->port())) {
    // The tests read a cassette only once its Recorded has gone out of scope.
    proxy.start();
  }
  // Port 0 lets the proxy choose its own port, which the tests read back through port(); log lines
  // are discarded.
  static ProxyOptions options(const std::string& cassette, std::uint16_t servicePort) {
    ProxyOptions o;
    o.port = 0;
    o.serviceHost = "127.0.0.1";
    o.servicePort = servicePort;
    o.cassette = cassette;
    o.log = [](const std::string&) {};
    return o;
  }
  std::optional<Simulator> service;
  Proxy proxy;
};

// The log pointer is captured by value and may be null, in which case lines are dropped. Otherwise
// every line is appended, so the vector must outlive the replay.
ReplayOptions replayOptions(const std::string& cassette, double speed, std::vector<std::string>* log = nullptr) {
  ReplayOptions o;
  o.port = 0;
  o.cassette = cassette;
  o.speed = speed;
  o.log = [log](const std::string& line) {
    if (log) log->push_back(line);
  };
  return o;
}

// Fields of two answers, volatile ones and their traces in texts aside.
kp::Fields steady(const kp::Fields& fields) {
  // Keeps only the non-volatile fields. In their texts (a receipt, say) every value a volatile
  // field of the same answer holds is masked, so two runs with different dates, codes and
  // references compare equal.
  kp::Fields out;
  for (const auto& [id, value] : fields)
    if (!isVolatile(id)) {
      out[id] = value;
      // maskVolatile is given the whole answer, not the one field, because the values it masks
      // come from the volatile fields.
      if (auto* text = std::get_if<std::string>(&out[id])) *text = maskVolatile(fields, *text);
    }
  return out;
}

TEST(RecordTest, ASuiteRecordedReplaysWithItsStateAndDiffsClean) {
  TempDir dir;
  Suite recorded;
  {
    Recorded a(dir, "a.cassette", rules(500, 599));
    recorded.run(a.proxy.port());
  }
  // 100 means every one of the 100 take-back slots found an open payment in the recorded run.
  ASSERT_EQ(recorded.takenBack.size(), 100u);

  Suite replayed;
  std::vector<std::string> log;
  {
    Replay replay(replayOptions((dir / "a.cassette").string(), 0, &log));
    replay.start();
    // A second proxy stands between the till and the replay and records b.cassette, so the
    // replayed run can be diffed against the recorded one.
    Recorded b(dir, "b.cassette", {}, replay.port());
    replayed.run(b.proxy.port());
    b.proxy.stop();
    replay.stop();
    EXPECT_EQ(replay.counts().replayed, 1000u);
    EXPECT_EQ(replay.counts().unmatched, 0u);
  }
  ASSERT_EQ(replayed.answers.size(), recorded.answers.size());
  // Each replayed authorisation code, cancels' answers included, may appear only once;
  // insert(...).second is false for a repeat.
  std::set<std::string> references;
  for (std::size_t i = 0; i < recorded.answers.size(); ++i) {
    EXPECT_EQ(steady(replayed.answers[i].fields), steady(recorded.answers[i].fields)) << "exchange " << i + 1;
    if (const auto* auth = kp::valueOf<std::string>(replayed.answers[i].fields, field::kAuthorizationCode)) {
      EXPECT_EQ(auth->size(), 6u);
      EXPECT_TRUE(references.insert(*auth).second) << "auth code " << *auth << " handed out twice";
    }
    if (const auto* rrn = kp::valueOf<std::string>(replayed.answers[i].fields, field::kReferenceNumber)) {
      // A replayed reference number must be exactly 12 digits.
      EXPECT_TRUE(std::regex_match(*rrn, std::regex("[0-9]{12}"))) << *rrn;
    }
  }
  // Every cancel and refund was approved in both runs and matched the recorded exchange of
  // its own original.
  const Recording a = readCassette((dir / "a.cassette").string());
  const Recording b = readCassette((dir / "b.cassette").string());
  ASSERT_EQ(a.exchanges.size(), 1000u);
  for (const auto& [i, original] : recorded.takenBack) {
    // Every take-back must be approved in the replay too, which needs its reference or code to
    // lead back to the right recorded payment.
    EXPECT_EQ(replayed.answers[i].fields.at(field::kStatus), kp::Value(kp::status::kApproved)) << "exchange " << i + 1;
    // refersTo counts exchanges from 1, hence original + 1 for an index.
    EXPECT_EQ(a.exchanges[i].refersTo, original + 1) << "exchange " << i + 1;
    EXPECT_EQ(b.exchanges[i].refersTo, a.exchanges[i].refersTo) << "exchange " << i + 1;
    // The replay logs one line per answered request in order, so log[i] belongs to exchange i + 1
    // and names the recorded exchange it answered with.
    EXPECT_NE(log[i].find("-> exchange " + std::to_string(i + 1) + " (of exchange " +
                          std::to_string(a.exchanges[i].refersTo) + ")"),
              std::string::npos)
        << log[i];
  }
  const Outcome same = program(dir, {"cassette", "diff", (dir / "a.cassette").string(), (dir / "b.cassette").string()});
  EXPECT_EQ(same.status, 0) << same.out << same.err;
  // Exit status 0 and this one line mean the diff found nothing once volatile values were set
  // aside.
  EXPECT_EQ(same.out, "no differences in 1000 exchanges\n");

  // The service's rule changes: payments from 5.50 to 5.99 are approved now. The first of
  // them is exchange 452 (amount 551, exchange 450 being a cancel and 451 a refund slot).
  {
    Suite changed;
    Recorded c(dir, "c.cassette", rules(500, 549));
    changed.run(c.proxy.port());
  }
  // Exit status 1 from the diff means differences were found.
  const Outcome differ = program(dir, {"cassette", "diff", (dir / "a.cassette").string(), (dir / "c.cassette").string()});
  EXPECT_EQ(differ.status, 1) << differ.err;
  // first becomes the index of the first recorded request with Amount "550", the lowest amount the
  // changed rule no longer declines. The diff's first line must name that exchange, its response
  // code going from "51" to "00".
  std::size_t first = 0;
  while (first < recorded.requests.size() &&
         recorded.requests[first].fields.at(field::kAmount) != kp::Value("550"s))
    ++first;
  EXPECT_EQ(differ.out.substr(0, differ.out.find('\n')),
            "exchange " + std::to_string(first + 1) + ": answer ResponseCodeHost: \"51\" | \"00\"");
}

// Two payments of one amount, cancelled in one order when recorded and in the other when
// replayed: each cancel gets the recorded cancel of its own payment, not the next in order.
TEST(RecordTest, ACancelFindsItsOriginalWhateverTheOrder) {
  TempDir dir;
  // Both payments are the same request, so only the authorisation codes in their answers tell them
  // apart.
  const kp::Fields pay{{field::kAmount, "1001"s}, {field::kOperationCode, kp::operation::kPayment}};
  auto cancelOf = [](const kp::Frame& answer) {
    return kp::Fields{{field::kAmount, "1001"s},
                      {field::kAuthorizationCode, answer.fields.at(field::kAuthorizationCode)},
                      {field::kOperationCode, kp::operation::kCancel}};
  };
  // Sequence numbers 1 and 2 are payments and 3 and 4 cancels. With secondFirst, seq 3 cancels
  // answers[1] and seq 4 cancels answers[0]; without it, the other way round. Recorded with true
  // and replayed with false, the third request cancels payment 1, which the recording did in
  // exchange 4, hence the log checks below.
  auto run = [&](std::uint16_t port, bool secondFirst) {
    RawClient client(port);
    std::vector<kp::Frame> answers;
    for (std::uint32_t seq = 1; seq <= 4; ++seq) {
      if (seq <= 2)
        client.send(kp::Frame{kp::Kind::Request, seq, pay});
      else
        client.send(kp::Frame{kp::Kind::Request, seq, cancelOf(answers[(seq == 3) == secondFirst ? 1 : 0])});
      answers.push_back(client.frame().frame);
    }
    return answers;
  };
  {
    Recorded a(dir, "order.cassette", {});
    run(a.proxy.port(), true);
  }
  std::vector<std::string> log;
  // This log gets one line per request the replay answers.
  Replay replay(replayOptions((dir / "order.cassette").string(), 0, &log));
  replay.start();
  const std::vector<kp::Frame> answers = run(replay.port(), false);
  replay.stop();
  for (const kp::Frame& answer : answers)
    EXPECT_EQ(answer.fields.at(field::kStatus), kp::Value(kp::status::kApproved));
  ASSERT_EQ(log.size(), 4u);
  EXPECT_NE(log[2].find("-> exchange 4 (of exchange 1)"), std::string::npos) << log[2];
  EXPECT_NE(log[3].find("-> exchange 3 (of exchange 2)"), std::string::npos) << log[3];
}

TEST(RecordTest, ServiceThatClosesMidFrameIsRecordedAndReplayedAsSuch) {
  TempDir dir;
  const kp::Frame request{kp::Kind::Request, 7, {{field::kAmount, "1001"s}, {field::kOperationCode, 1}}};
  std::string seen;
  {
    // The truncated malformation sends only the first half of a good answer's bytes (see
    // malformedReply), and the service closes after it.
    Recorded a(dir, "cut.cassette", zenthor::testing::rulesOf("malformed:truncated"));
    RawClient client(a.proxy.port());
    client.send(request);
    // The test keeps every byte the till got before the close to compare with the cassette and the
    // replay.
    seen = client.readToClose();
  }
  ASSERT_FALSE(seen.empty());
  const Recording r = readCassette((dir / "cut.cassette").string());
  ASSERT_EQ(r.exchanges.size(), 1u);
  ASSERT_EQ(r.exchanges[0].answers.size(), 1u);
  // The cut answer is kept as raw bytes marked Partial, not as a decoded frame, and the exchange
  // records that the service closed.
  EXPECT_EQ(r.exchanges[0].answers[0].what, What::Partial);
  EXPECT_EQ(r.exchanges[0].answers[0].bytes, seen);
  EXPECT_TRUE(r.exchanges[0].serviceClosed);
  const Outcome shown = program(dir, {"cassette", "show", (dir / "cut.cassette").string()});
  EXPECT_NE(shown.out.find("service a frame cut short by the close"), std::string::npos) << shown.out;

  Replay replay(replayOptions((dir / "cut.cassette").string(), 0));
  replay.start();
  RawClient client(replay.port());
  client.send(request);
  // The replay must send the same cut bytes and then close, as the service did.
  EXPECT_EQ(client.readToClose(), seen);
}

TEST(RecordTest, ALateAnswerAfterACancelComesOnlyAfterTheCancel) {
  TempDir dir;
  const kp::Frame request{kp::Kind::Request, 1, {{field::kAmount, "1001"s}, {field::kOperationCode, 1}}};
  const kp::Frame cancel{kp::Kind::Cancel, 1, {}};
  {
    // The cancel is sent straight after the request, and the recorded answer is the cancelled
    // status.
    Recorded a(dir, "late.cassette", zenthor::testing::rulesOf("approve", 1, 60s));
    RawClient client(a.proxy.port());
    client.send(request);
    client.send(cancel);
    const kp::DecodeResult r = client.frame();
    ASSERT_EQ(r.state, kp::DecodeResult::State::Complete);
    // The service answered the cancel with status kCancelled.
    ASSERT_EQ(*kp::valueOf<std::int32_t>(r.frame.fields, field::kStatus), kp::status::kCancelled);
  }
  std::vector<std::string> log;
  // Speed 1 paces the replay like the recording.
  Replay replay(replayOptions((dir / "late.cassette").string(), 1, &log));
  replay.start();
  RawClient client(replay.port());
  client.send(request);
  // No data may arrive within 200 ms of the request alone: the recorded answer came after a
  // cancel, so the replay holds it until the cancel is sent.
  pollfd p{client.fd(), POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 200), 0) << "answered before the cancel";
  client.send(cancel);
  const kp::DecodeResult r = client.frame();
  ASSERT_EQ(r.state, kp::DecodeResult::State::Complete);
  EXPECT_EQ(*kp::valueOf<std::int32_t>(r.frame.fields, field::kStatus), kp::status::kCancelled);
}

TEST(RecordTest, PacedReplayKeepsOrderAndWaitsTheRecordedGap) {
  TempDir dir;
  const auto payment = [](std::uint32_t seq, const char* amount) {
    return kp::Frame{kp::Kind::Request, seq, {{field::kAmount, std::string(amount)}, {field::kOperationCode, 1}}};
  };
  {
    Recorded a(dir, "paced.cassette", zenthor::testing::rulesOf("approve", 1, 120ms));
    RawClient client(a.proxy.port());
    for (std::uint32_t seq : {1u, 2u}) {
      client.send(payment(seq, seq == 1 ? "100" : "200"));
      ASSERT_EQ(client.frame().state, kp::DecodeResult::State::Complete);
    }
  }
  const Recording r = readCassette((dir / "paced.cassette").string());
  // Time from the second request to its first answer, with cassette times read as microseconds.
  const auto gap = std::chrono::microseconds(r.exchanges[1].answers[0].time - r.exchanges[1].request.time);
  for (double speed : {1.0, 10.0}) {
    Replay replay(replayOptions((dir / "paced.cassette").string(), speed));
    replay.start();
    RawClient client(replay.port());
    // Asked in the other order, each gets its own recorded answer; neither before its time.
    for (const char* amount : {"200", "100"}) {
      const auto start = std::chrono::steady_clock::now();
      client.send(payment(5, amount));
      const kp::DecodeResult answer = client.frame();
      ASSERT_EQ(answer.state, kp::DecodeResult::State::Complete);
      // The lower bound is half the recorded gap scaled by speed, leaving room for timing noise.
      // Were the gap 120 ms, that is at least 60 ms at speed 1 and 6 ms at speed 10.
      EXPECT_GE(std::chrono::steady_clock::now() - start, gap / speed / 2) << "speed " << speed;
      EXPECT_EQ(answer.frame.seq, 5u);
      // Amount is echoed in answers, so it shows which recorded answer was sent.
      EXPECT_EQ(answer.frame.fields.at(field::kAmount), kp::Value(std::string(amount)));
    }
  }
}

TEST(RecordTest, ARequestWithoutARecordedMatchGetsAnErrorFrameAndIsReported) {
  TempDir dir;
  {
    Recorded a(dir, "one.cassette", {});
    RawClient client(a.proxy.port());
    client.send(kp::Frame{kp::Kind::Request, 1, {{field::kAmount, "100"s}, {field::kOperationCode, 1}}});
    ASSERT_EQ(client.frame().state, kp::DecodeResult::State::Complete);
  }
  // The same unmatched request is tried twice: matched strictly, and with Amount ignored.
  for (const bool ignoreAmount : {false, true}) {
    std::vector<std::string> log;
    ReplayOptions o = replayOptions((dir / "one.cassette").string(), 0, &log);
    // Fields in ignore are left out of matching, so Amount "999" then matches the recorded "100".
    if (ignoreAmount) o.ignore = {field::kAmount};
    Replay replay(std::move(o));
    replay.start();
    RawClient client(replay.port());
    client.send(kp::Frame{kp::Kind::Request, 3, {{field::kAmount, "999"s}, {field::kOperationCode, 1}}});
    const kp::DecodeResult r = client.frame();
    ASSERT_EQ(r.state, kp::DecodeResult::State::Complete);
    // The counts are read only after stop.
    replay.stop();
    if (ignoreAmount) {
      EXPECT_EQ(r.frame.kind, kp::Kind::Response);
      EXPECT_EQ(replay.counts().replayed, 1u);
    } else {
      EXPECT_EQ(r.frame.kind, kp::Kind::Error);
      EXPECT_EQ(*kp::valueOf<std::int32_t>(r.frame.fields, kp::kErrorCode), kNoRecordedExchange);
      EXPECT_EQ(replay.counts().unmatched, 1u);
      ASSERT_EQ(log.size(), 1u);
      // The unmatched request's fields appear in the log line before the reason.
      EXPECT_NE(log[0].find("Amount=\"999\" -> no recorded exchange"), std::string::npos) << log[0];
    }
  }
}

// Pipelined requests: each answer, cancel and late answer goes with the request of its
// sequence number; a close with the exchange it ended.
TEST(RecordTest, EventsPairIntoExchangesBySequenceNumber) {
  // An event carrying only a frame kind, sequence number and time.
  auto frame = [](Side side, kp::Kind kind, std::uint32_t seq, std::int64_t time) {
    Event e;
    e.connection = 1;
    e.side = side;
    e.time = time;
    e.frame = {kind, seq, {}};
    return e;
  };
  Event close;
  close.connection = 1;
  close.side = Side::Service;
  close.what = What::Close;
  close.time = 70;
  const std::vector<Connection> connections{{1, "127.0.0.1:1", "127.0.0.1:2", 0}};
  // Two pipelined requests; the answer to 1 at 30; a cancel of 2 at 40; the answer to 2 at 50; an
  // error frame with sequence number 0 at 60; the service's close at 70. As asserted below, the
  // error and the close both go to the second exchange.
  const std::vector<Exchange> x = exchangesOf(
      connections, {frame(Side::Till, kp::Kind::Request, 1, 10), frame(Side::Till, kp::Kind::Request, 2, 20),
                    frame(Side::Service, kp::Kind::Response, 1, 30), frame(Side::Till, kp::Kind::Cancel, 2, 40),
                    frame(Side::Service, kp::Kind::Response, 2, 50), frame(Side::Service, kp::Kind::Error, 0, 60), close});
  ASSERT_EQ(x.size(), 2u);
  ASSERT_EQ(x[0].answers.size(), 1u);
  EXPECT_EQ(x[0].answers[0].time, 30);
  EXPECT_FALSE(x[0].cancelled);
  // cancelled and serviceClosed hold the time of the cancel or the close, and compare false when
  // there was none.
  EXPECT_EQ(x[1].cancelled, 40);
  ASSERT_EQ(x[1].answers.size(), 2u);
  EXPECT_EQ(x[1].answers[1].frame.kind, kp::Kind::Error);
  EXPECT_EQ(x[1].serviceClosed, 70);
}

TEST(RecordTest, CassettesThatAreNoneOrOfAnotherVersionAreRefused) {
  TempDir dir;
  { CassetteWriter made((dir / "v2.cassette").string()); }
  {
    // A valid cassette is made by CassetteWriter, and only its SQLite user_version is raised to 2,
    // so the refusal rests on the version alone.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "v2.cassette").c_str(), &db), SQLITE_OK);
    sqlite3_exec(db, "PRAGMA user_version = 2", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  // Bytes that are no SQLite database at all.
  host::testing::writeBytes(dir / "garbage.cassette", std::string(3000, '\x5A'));
  // The SQLite header string followed by zeros, far too short to be a database.
  host::testing::writeBytes(dir / "truncated.cassette", "SQLite format 3\0"s + std::string(50, '\0'));
  const struct {
    const char* file;
    const char* message;
  } cases[] = {
      {"v2.cassette", "a cassette of version 2, and this Zenthor reads version 1 only"},
      {"garbage.cassette", "not a Zenthor cassette"},
      {"truncated.cassette", "not a Zenthor cassette"},
      {"missing.cassette", "no cassette there"},
  };
  // Each bad file is tried with "cassette show" and with "--replay": both must exit with status 1
  // and print the path followed by the message on stderr.
  for (const auto& c : cases) {
    const std::string path = (dir / c.file).string();
    for (const auto& args : {std::vector<std::string>{"cassette", "show", path},
                             std::vector<std::string>{"--replay", path, "--port", "0"}}) {
      const Outcome run = program(dir, args);
      EXPECT_EQ(run.status, 1) << c.file << " " << args[0];
      EXPECT_NE(run.err.find(path + ": " + c.message), std::string::npos) << run.err;
    }
    const Outcome diff = program(dir, {"cassette", "diff", path, path});
    // The diff exits with 2 when it cannot read its inputs, apart from 1 for differences found.
    EXPECT_EQ(diff.status, 2) << c.file;
  }
  EXPECT_THROW(CassetteWriter((dir / "v2.cassette").string()), CassetteError);  // never written over
}

}  // namespace
