// The link against the real simulator on a loopback port.
#include "kestlink/link.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <thread>

#include "host/codec.h"
#include "zenthor/loopback.h"
#include "zenthor/testing.h"

using namespace std::chrono_literals;
using namespace std::string_literals;
using kestlink::Link;
using kestlink::Outcome;
namespace kp = kestlink::protocol;
namespace field = kp::field;
namespace status = kp::status;
using zenthor::testing::rulesOf;
using zenthor::testing::Simulator;
using Clock = std::chrono::steady_clock;

namespace {

// A payment request whose types match fieldType: amount, currency and CRM ID as text, entry mode
// and operation code as integers. The statuses test expects the amount back unchanged as "1001",
// and the receipt test expects the simulator to print it as "10.01 RUB".
const kp::Fields kPayment = {{field::kAmount, "1001"s},
                             {field::kCurrencyCode, "643"s},
                             {field::kCardEntryMode, 3},
                             {field::kOperationCode, kp::operation::kPayment},
                             {field::kCRMID, "00000001"s}};

// Returns a text field converted from Windows-1251 to UTF-8, so it compares with the tests' UTF-8
// literals; an absent field and one held as an integer both give "", so a size check of 0 cannot
// tell them apart.
std::string text(const Outcome& o, int id) {
  const std::string* value = kp::valueOf<std::string>(o.response, id);
  return value ? host::cp1251::toUtf8(*value) : "";
}

// Uses a fresh link for each call; connect() returns an error that converts to false on success.
// EXPECT is used rather than ASSERT because gtest's ASSERT macros need a function returning void.
Outcome exchangeWith(Simulator& sim, std::chrono::milliseconds limit = 20s) {
  Link link;
  EXPECT_FALSE(link.connect("127.0.0.1", sim.portText()));
  return link.exchange(kPayment, limit);
}

std::string closedPort() { return std::to_string(zenthor::testing::closedLoopbackPort()); }

// A one-connection service that answers the first request with `reply`.
class ScriptedService {
 public:
  // bindLoopback fills `port`, which starts at 0. listener_ and port_ are set before the thread
  // starts, because the thread reads listener_.
  explicit ScriptedService(std::string reply) {
    std::uint16_t port = 0;
    listener_ = zenthor::testing::bindLoopback(port, true);
    port_ = std::to_string(port);
    // The thread accepts exactly one connection and sends `reply` whatever the request held.
    thread_ = std::thread([this, reply = std::move(reply)] {
      const int fd = ::accept(listener_, nullptr, nullptr);
      std::string in;
      char buffer[4096];
      ssize_t n;
      // Reads until decode() stops asking for more bytes, either for a whole frame or for an
      // error. If recv() reports end of stream or failure first, the loop ends and the reply is
      // still sent; MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE.
      while (kp::decode(in).state == kp::DecodeResult::State::NeedMore &&
             (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
        in.append(buffer, n);
      ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
      // Drains until the link closes its end, so the reply is never cut off by an early close on
      // this side.
      while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
      }
      ::close(fd);
    });
  }
  ~ScriptedService() {
    // Blocks until the client closes the connection, which ends the drain loop; a test must close
    // its link before the service goes out of scope.
    thread_.join();
    ::close(listener_);
  }
  const std::string& port() const { return port_; }

 private:
  int listener_;
  std::string port_;
  std::thread thread_;
};

}  // namespace

// Error frames and frames of a kind the link does not expect as replies. The expected text only
// needs to occur somewhere in the outcome's error text.
TEST(Link, ErrorFramesAndFramesOfTheWrongKind) {
  struct Case {
    const char* name;
    kp::Frame reply;
    std::int32_t status;
    std::int32_t errorCode;
    const char* text;
  } cases[] = {
      {"error with code and status",
       {kp::Kind::Error,
        1,
        {{field::kStatus, status::kNoConnection}, {kp::kErrorCode, 9}, {kp::kErrorText, "busy"s}}},
       status::kNoConnection, 9, "busy"},
      {"error for the connection", {kp::Kind::Error, 0, {{kp::kErrorText, "bad magic at byte 0"s}}},
       0, kestlink::kErrService, "bad magic at byte 0"},
      {"error without anything", {kp::Kind::Error, 1, {}}, 0, kestlink::kErrService, "Сервер отклонил запрос"},
      {"a request", {kp::Kind::Request, 1, {}}, 0, kestlink::kErrMalformedReply, "кадр вида 1"},
  };
  // Each case gets its own service, because a service answers just one connection.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedService service(kp::encode(c.reply));
    Link link;
    ASSERT_FALSE(link.connect("127.0.0.1", service.port()));
    const Outcome o = link.exchange(kPayment, 20s);
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.errorCode, c.errorCode);
    const std::string message = host::cp1251::toUtf8(o.errorText);
    EXPECT_NE(message.find(c.text), std::string::npos) << message;
    // Ends the service thread's drain loop so the destructor's join can return.
    link.close();
  }
}

// Runs one simulator per action and status. Only no-connection (34) is expected to set errorCode,
// to that same status, with a non-empty text; every other case expects errorCode 0 and no text.
// Status 2 is not named in the status namespace and is passed through as it stands.
TEST(Link, StatusesOfTheService) {
  struct Case {
    const char* action;
    std::int32_t status;
    bool authorised;     // RRN and authorisation code filled
    std::int32_t errorCode;
  } cases[] = {
      {"approve", 1, true, 0},  {"reversal", 13, false, 0}, {"decline", 16, false, 0},
      {"offline", 17, true, 0}, {"no-connection", 34, false, 34}, {"status", 2, false, 0},
      {"status", 0, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.action) + " " + std::to_string(c.status));
    Simulator sim(rulesOf(c.action, c.status));
    const Outcome o = exchangeWith(sim);
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(std::get<std::int32_t>(o.response.at(field::kStatus)), c.status);
    EXPECT_EQ(o.errorCode, c.errorCode);
    EXPECT_EQ(o.errorText.empty(), c.errorCode == 0) << o.errorText;
    EXPECT_EQ(text(o, field::kAmount), "1001");  // the request comes back
    // Approve and offline carry a 6-character authorisation code. A size of 0 here also covers a
    // field that is absent.
    EXPECT_EQ(text(o, field::kAuthorizationCode).size(), c.authorised ? 6u : 0u);
    // A 12-character RRN is expected for every status except no-connection.
    EXPECT_EQ(text(o, field::kReferenceNumber).size(), c.status == status::kNoConnection ? 0u : 12u) << "RRN";
  }
}

// Field 90 is the receipt. A set receipt must come back byte for byte with its "~" marks, and the
// default one must contain the amount line and end in "~".
TEST(Link, ReceiptTextKeepsItsLineMarks) {
  zenthor::Rules rules = rulesOf("approve");
  rules.fallback.receipt = "ИТОГ 10.01~СПАСИБО~";
  Simulator sim(rules);
  EXPECT_EQ(text(exchangeWith(sim), 90), "ИТОГ 10.01~СПАСИБО~");

  Simulator plain(rulesOf("approve"));
  const std::string receipt = text(exchangeWith(plain), 90);
  EXPECT_NE(receipt.find("СУММА 10.01 RUB~"), std::string::npos) << receipt;
  EXPECT_EQ(receipt.back(), '~');
}

// The simulator delays its answer by 60 s and the limit is 300 ms. The expected result is status 0
// with a timeout code and an empty response, a cancel logged on the service with status 53, and a
// link left disconnected.
TEST(Link, TimeLimitEndsTheWaitAndTellsTheService) {
  Simulator sim(rulesOf("approve", 1, 60s));
  Link link;
  ASSERT_FALSE(link.connect("127.0.0.1", sim.portText()));
  const auto start = Clock::now();
  const Outcome o = link.exchange(kPayment, 300ms);
  // Lies far above 300 ms to absorb scheduling delays, and far below the 60 s delay.
  EXPECT_LT(Clock::now() - start, 30s);  // hang guard: far below the service's delay
  EXPECT_EQ(o.status, status::kUndetermined);
  EXPECT_EQ(o.errorCode, kestlink::kErrTimeout);
  EXPECT_FALSE(o.errorText.empty());
  EXPECT_TRUE(o.response.empty());
  EXPECT_TRUE(sim.waitForLine("status=53 cancelled"));
  EXPECT_FALSE(link.connected());
}

// Only cash withdrawals are slow here. The timed-out exchange leaves the link disconnected, so the
// following payment must reconnect before it is approved.
TEST(Link, NextExchangeReconnectsAfterAFailedOne) {
  zenthor::Rules rules = rulesOf("approve");
  zenthor::Rule slow = rules.fallback;
  slow.operation = kp::operation::kCashWithdrawal;
  slow.delay = 60s;
  rules.rules.push_back(slow);
  Simulator sim(rules);
  Link link;
  ASSERT_FALSE(link.connect("127.0.0.1", sim.portText()));
  auto cash = kPayment;
  cash[field::kOperationCode] = kp::operation::kCashWithdrawal;
  EXPECT_EQ(link.exchange(cash, 200ms).errorCode, kestlink::kErrTimeout);
  const Outcome o = link.exchange(kPayment, 20s);
  EXPECT_EQ(o.status, status::kApproved);
  EXPECT_EQ(o.errorCode, 0);
  EXPECT_TRUE(link.connected());
  EXPECT_EQ(link.exchange(kPayment, 20s).status, status::kApproved);  // the connection carries on
}

// No exec() is called, so `ticks` can grow during exchange() only if the wait itself dispatches
// the application's timer events.
TEST(Link, CancelFromATimerWhileTheEventLoopRuns) {
  int argc = 1;
  char name[] = "link_tests";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  Simulator sim(rulesOf("approve", 1, 60s));
  Link link;
  ASSERT_FALSE(link.connect("127.0.0.1", sim.portText()));

  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  ticker.start(10);
  Outcome nested;
  // Fires inside the outer wait. The nested exchange must fail at once with kErrBusy, and cancel()
  // must end the outer exchange as status 53 with errorCode 0.
  QTimer::singleShot(150, [&] {
    nested = link.exchange(kPayment, 1s);  // a second run while the first waits
    link.cancel();
  });
  const Outcome o = link.exchange(kPayment, 60s);
  EXPECT_EQ(o.status, status::kCancelled);
  EXPECT_EQ(o.errorCode, 0);
  EXPECT_GT(ticks, 0);  // the host's own timer went on during the wait
  EXPECT_EQ(nested.errorCode, kestlink::kErrBusy);
  EXPECT_TRUE(sim.waitForLine("status=53 cancelled"));

  // close() from a handler ends the wait the same way and leaves the link closed.
  ASSERT_FALSE(link.connect("127.0.0.1", sim.portText()));
  // close() from a timer handler ends the pending exchange as cancelled and leaves the link
  // disconnected.
  QTimer::singleShot(50, [&] { link.close(); });
  EXPECT_EQ(link.exchange(kPayment, 60s).status, status::kCancelled);
  EXPECT_FALSE(link.connected());
}

// A cancel() made while no exchange waits is not remembered. The 50 ms delay gives each exchange a
// real wait that a stored cancel would have ended.
TEST(Link, CancelWithoutAWaitingExchangeDoesNothing) {
  Simulator sim(rulesOf("approve", 1, 50ms));
  Link link;
  ASSERT_FALSE(link.connect("127.0.0.1", sim.portText()));
  link.cancel();
  link.cancel();
  EXPECT_EQ(link.exchange(kPayment, 20s).status, status::kApproved);
  EXPECT_EQ(link.exchange(kPayment, 20s).status, status::kApproved);
}

// No QCoreApplication exists here, so the waiting thread runs no event loop. The canceller first
// waits for the simulator's "silent" line, so cancel() arrives during the wait rather than before
// it, where it would do nothing.
TEST(Link, CancelFromAnotherThreadWithoutEventLoop) {
  Simulator sim(rulesOf("silent"));
  Link link;
  ASSERT_FALSE(link.connect("127.0.0.1", sim.portText()));
  std::thread canceller([&] {
    ASSERT_TRUE(sim.waitForLine("silent"));
    link.cancel();
  });
  EXPECT_EQ(link.exchange(kPayment, 60s).status, status::kCancelled);
  canceller.join();
}

// Exchanges expected to time out get 300 ms. The others get 60 s, but must end far sooner because
// the link judges the bytes it received; an empty detail matches any message, and the message must
// still be non-empty.
TEST(Link, BrokenRepliesEndInAStatusWithText) {
  struct Case {
    const char* action;
    std::int32_t status;
    std::int32_t errorCode;
    const char* detail;  // in the error text
  } cases[] = {
      {"drop", status::kNoConnection, kestlink::kErrConnectionLost, ""},
      {"malformed:truncated", status::kNoConnection, kestlink::kErrConnectionLost, "посреди ответа"},
      {"malformed:bad-magic", status::kUndetermined, kestlink::kErrMalformedReply, "bad magic at byte 0"},
      {"malformed:oversize", status::kUndetermined, kestlink::kErrMalformedReply, "over the limit"},
      {"malformed:long-text", status::kUndetermined, kestlink::kErrMalformedReply, "field 19 text"},
      {"malformed:unknown-id", status::kUndetermined, kestlink::kErrMalformedReply, "unknown field 1"},
      {"malformed:bad-integer", status::kUndetermined, kestlink::kErrMalformedReply, "field 39 cut short"},
      {"malformed:partial", status::kUndetermined, kestlink::kErrTimeout, ""},
      {"malformed:wrong-seq", status::kUndetermined, kestlink::kErrTimeout, ""},
      {"silent", status::kUndetermined, kestlink::kErrTimeout, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    Simulator sim(rulesOf(c.action));
    const bool waitsOut = c.errorCode == kestlink::kErrTimeout;
    const auto start = Clock::now();
    const Outcome o = exchangeWith(sim, waitsOut ? 300ms : 60s);
    EXPECT_LT(Clock::now() - start, 30s);  // hang guard: no wait for the whole limit
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.errorCode, c.errorCode);
    const std::string message = host::cp1251::toUtf8(o.errorText);
    EXPECT_NE(message.find(c.detail), std::string::npos) << message;
    EXPECT_FALSE(message.empty());
  }
}

// Ports that are empty, non-numeric, 0, 65536 or contain a space are all refused. After a failed
// connect, exchange reports no-connection and carries the connect error's code.
TEST(Link, ConnectFailuresAreErrorsAndExchangeReportsThemAsNoConnection) {
  struct Case {
    const char* host;
    std::string port;
    std::int32_t code;
  } cases[] = {
      {"127.0.0.1", "abc", kestlink::kErrBadPort},   {"127.0.0.1", "", kestlink::kErrBadPort},
      {"127.0.0.1", "0", kestlink::kErrBadPort},     {"127.0.0.1", "65536", kestlink::kErrBadPort},
      {"127.0.0.1", "20 00", kestlink::kErrBadPort}, {"no-such-host.invalid", "2000", kestlink::kErrResolve},
      {"", "2000", kestlink::kErrResolve},           {"127.0.0.1", closedPort(), kestlink::kErrConnect},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.host) + " port '" + c.port + "'");
    Link link;
    const kestlink::Error e = link.connect(c.host, c.port);
    EXPECT_EQ(e.code, c.code);
    EXPECT_FALSE(e.text.empty());
    const Outcome o = link.exchange(kPayment, 5s);
    EXPECT_EQ(o.status, status::kNoConnection);
    EXPECT_EQ(o.errorCode, c.code);
    EXPECT_FALSE(o.errorText.empty());
  }
  // A link that never tried to connect gets its own code, kErrNotConnected.
  const Outcome never = Link().exchange(kPayment, 5s);
  EXPECT_EQ(never.status, status::kNoConnection);
  EXPECT_EQ(never.errorCode, kestlink::kErrNotConnected);
}

TEST(Link, HostNamesResolve) {
  Simulator sim;
  Link link;
  ASSERT_FALSE(link.connect("localhost", sim.portText()));
  EXPECT_EQ(link.exchange(kPayment, 20s).status, status::kApproved);
}

// Field 8, the card entry mode, is an integer field sent here as text, so it is refused with
// kErrBadRequest. The approved payment that follows shows the connection is still usable.
TEST(Link, RequestsThisVersionCannotCarryAreRefusedBeforeSending) {
  Simulator sim;
  Link link;
  ASSERT_FALSE(link.connect("127.0.0.1", sim.portText()));
  const Outcome o = link.exchange({{8, "3"s}}, 5s);
  EXPECT_EQ(o.errorCode, kestlink::kErrBadRequest);
  EXPECT_EQ(link.exchange(kPayment, 20s).status, status::kApproved);
}
