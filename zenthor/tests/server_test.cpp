// The simulator as clients meet it: malformed, silent, pipelining and non-reading clients,
// exchanges that end before their answer is written, and many clients at once.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <regex>
#include <set>
#include <thread>

#include "kestlink/link.h"
#include "kestlink/protocol.h"
#include "raw_client.h"
#include "zenthor/testing.h"

using namespace std::chrono_literals;
using namespace std::string_literals;
namespace kp = kestlink::protocol;
using zenthor::testing::RawClient;
using zenthor::testing::rulesOf;
using zenthor::testing::Simulator;

namespace {

// A payment of 1001 in currency 643; with no rules the simulator approves it with status 1.
const kp::Fields kPayment = {{kp::field::kAmount, "1001"s},
                             {kp::field::kCurrencyCode, "643"s},
                             {kp::field::kOperationCode, kp::operation::kPayment}};

// A fresh connection for one exchange. connect reports a failure as a true value, hence
// EXPECT_FALSE; the outcome is returned whether or not it connected.
kestlink::Outcome pay(const Simulator& sim) {
  kestlink::Link link;
  EXPECT_FALSE(link.connect("127.0.0.1", sim.portText()));
  return link.exchange(kPayment, 20s);
}

// The exchange lines of the log: sequence number -> the line.
std::multimap<std::uint32_t, std::string> exchangeLines(Simulator& sim) {
  std::multimap<std::uint32_t, std::string> lines;
  // Any " #N " in a line gives its sequence number, and lines without one are skipped. The
  // multimap keeps a number seen twice, so tests can count lines per number.
  static const std::regex seq(" #([0-9]+) ");
  for (const std::string& line : sim.lines())
    if (std::smatch m; std::regex_search(line, m, seq)) lines.emplace(std::stoul(m[1]), line);
  return lines;
}

}  // namespace

// Each case sends its bytes on a connection of its own and reads until the simulator closes it.
// The last frame must be an Error with a positive code and a text naming the fault, and a normal
// payment right after must still be approved.
TEST(Server, MalformedClientsGetAnErrorFrameAndOthersGoOn) {
  Simulator sim;
  const std::string request = kp::encode({kp::Kind::Request, 1, kPayment});
  struct Case {
    const char* name;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"garbage", "GET / HTTP/1.0\r\n\r\n", "bad magic at byte 0"},
      {"newer version", "KL\x07\x01"s, "unsupported version 7 at byte 2"},
      {"body over the limit", "KL\x01\x01\x00\x00\x00\x01\x7F\xFF\xFF\xFF"s, "over the limit"},
      {"unknown field", "KL\x01\x01\x00\x00\x00\x01\x00\x00\x00\x02\x05\x00"s, "unknown field 5"},
      {"response from a client", kp::encode({kp::Kind::Response, 1, {}}), "requests and cancels"},
      {"request, then garbage", request + "XX", "bad magic"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawClient client(sim.port());
    ASSERT_TRUE(client.connected());
    client.send(c.bytes);
    std::string reply = client.readToClose();
    // Answers to well-formed frames come first; the error frame is the last.
    kp::DecodeResult last;
    // Peels off whole frames one by one, so a reply that was answered before the error is skipped;
    // no trailing bytes may remain.
    for (auto r = kp::decode(reply); r.state == kp::DecodeResult::State::Complete; r = kp::decode(reply)) {
      last = r;
      reply.erase(0, r.size);
    }
    EXPECT_TRUE(reply.empty());
    ASSERT_EQ(last.state, kp::DecodeResult::State::Complete);
    EXPECT_EQ(last.frame.kind, kp::Kind::Error);
    EXPECT_GT(std::get<std::int32_t>(last.frame.fields.at(kp::kErrorCode)), 0);
    const std::string text = std::get<std::string>(last.frame.fields.at(kp::kErrorText));
    EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    EXPECT_EQ(pay(sim).status, 1);
  }
}

// The second argument is the idle deadline. A client that sends nothing, and one that sends 7
// bytes, less than a whole frame, are both closed with nothing written, while a full client is
// served in the meantime.
TEST(Server, SilentAndHalfSpokenClientsAreClosedAtTheirDeadlineOnly) {
  Simulator sim({}, 300ms);
  RawClient silent(sim.port());
  RawClient halfFrame(sim.port());
  halfFrame.send(kp::encode({kp::Kind::Request, 1, kPayment}).substr(0, 7));
  EXPECT_EQ(pay(sim).status, 1);  // served while the two hold their connections
  EXPECT_EQ(silent.readToClose(), "");
  EXPECT_EQ(halfFrame.readToClose(), "");
  EXPECT_TRUE(sim.waitForLine("idle, closed"));

  // A delayed answer longer than the deadline is still given.
  Simulator slow(rulesOf("approve", 1, 600ms), 300ms);
  // Its answer is delayed 600 ms, past the 300 ms deadline, and the exchange still ends with
  // approval.
  EXPECT_EQ(pay(slow).status, 1);
}

// 1000 requests go out in one write. Each reply must come back in sequence order with status 1,
// and the log must hold one answered line per sequence number.
TEST(Server, PipelinedBurstIsAnsweredOnceEachAndLoggedLineForLine) {
  Simulator sim;
  constexpr std::uint32_t kBurst = 1000;
  RawClient client(sim.port());
  std::string burst;
  for (std::uint32_t seq = 1; seq <= kBurst; ++seq) burst += kp::encode({kp::Kind::Request, seq, kPayment});
  client.send(burst);  // all of it before reading a single reply
  for (std::uint32_t seq = 1; seq <= kBurst; ++seq) {
    const kp::DecodeResult r = client.frame();
    ASSERT_EQ(r.state, kp::DecodeResult::State::Complete) << "reply " << seq << ": " << r.error.message;
    ASSERT_EQ(r.frame.kind, kp::Kind::Response);
    ASSERT_EQ(r.frame.seq, seq);
    ASSERT_EQ(std::get<std::int32_t>(r.frame.fields.at(kp::field::kStatus)), 1);
  }
  // Replies can arrive before their log lines, so the last number's line is awaited before
  // counting.
  ASSERT_TRUE(sim.waitForLine(" #" + std::to_string(kBurst) + " "));
  const auto lines = exchangeLines(sim);
  ASSERT_EQ(lines.size(), kBurst);
  for (std::uint32_t seq = 1; seq <= kBurst; ++seq) {
    ASSERT_EQ(lines.count(seq), 1u) << seq;
    EXPECT_NE(lines.find(seq)->second.find("-> status=1 rrn="), std::string::npos);
    EXPECT_NE(lines.find(seq)->second.find(" answered "), std::string::npos) << lines.find(seq)->second;
  }
}

// A client that sends and never reads fills its connection; it is held back, then
// disconnected at the idle deadline, and what could not be written is logged undelivered.
TEST(Server, ClientThatNeverReadsIsDisconnectedAtTheIdleDeadline) {
  Simulator sim({}, 300ms);
  RawClient client(sim.port());
  ASSERT_TRUE(client.connected());
  // A small receive buffer and a non-blocking socket make the connection fill fast, and send
  // returns EAGAIN instead of blocking.
  int small = 4096;
  ::setsockopt(client.fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  ::fcntl(client.fd(), F_SETFL, O_NONBLOCK);
  kp::Fields bulky = kPayment;
  // Field 81 adds 8000 bytes to each request.
  bulky[81] = std::string(8000, 'p');  // echoed: every reply is as large
  std::uint32_t sent = 0;  // requests handed over in full
  std::string pending;
  // A zero wait only polls the log; requests keep being pushed until the simulator logs the idle
  // close.
  while (!sim.waitForLine("idle, closed", 0s)) {
    if (pending.empty()) pending = kp::encode({kp::Kind::Request, sent + 1, bulky});
    const ssize_t n = ::send(client.fd(), pending.data(), pending.size(), MSG_NOSIGNAL);
    if (n > 0) {
      pending.erase(0, static_cast<std::size_t>(n));
      // Counts a request only when its last byte has gone; a partly sent one stays in pending.
      sent += pending.empty();
      continue;
    }
    // Any error but EAGAIN means the simulator closed the connection.
    if (errno != EAGAIN) break;  // closed by the simulator
    pollfd p{client.fd(), POLLOUT, 0};
    ::poll(&p, 1, 100);
  }
  ASSERT_TRUE(sim.waitForLine("idle, closed"));
  EXPECT_EQ(pay(sim).status, 1);  // the simulator goes on

  const auto lines = exchangeLines(sim);
  std::size_t undelivered = 0;
  std::uint32_t next = 1;
  for (const auto& [seq, line] : lines) {
    // Only this client's approvals; the payment just made comes from another local port.
    if (line.find(" -> status=1 rrn=") == std::string::npos || line.find(client.peer()) == std::string::npos) continue;
    // Numbers must run 1, 2, 3 without gaps or repeats, one line for each request read.
    EXPECT_EQ(seq, next++) << "each request read has one line";
    const bool answered = line.find(" answered ") != std::string::npos;
    const bool lost = line.find(" undelivered: idle, reversed ") != std::string::npos;
    // Each exchange was either answered or logged undelivered and reversed, never both or neither.
    EXPECT_NE(answered, lost) << line;
    undelivered += lost;
  }
  EXPECT_GT(undelivered, 0u);
  // The number of exchanges logged may exceed the requests sent in full by at most one.
  EXPECT_LE(next - 1, sent + 1);
}

// An answer decided but not yet written when its exchange ends is logged undelivered, with
// the reason, and the approval reversed in the journal.
TEST(Server, AnswersThatCannotBeWrittenAreLoggedUndelivered) {
  const std::string request = kp::encode({kp::Kind::Request, 1, kPayment});
  struct Case {
    const char* name;
    std::function<void(Simulator&, RawClient&)> end;
    const char* line;
  } cases[] = {
      {"cancelled by the client",
       [](Simulator&, RawClient& client) {
         client.send({kp::Kind::Cancel, 1, {}});
         const kp::DecodeResult r = client.frame();
         ASSERT_EQ(r.state, kp::DecodeResult::State::Complete);
         EXPECT_EQ(std::get<std::int32_t>(r.frame.fields.at(kp::field::kStatus)), 53);
       },
       "#1 op=1 amount=1001 -> status=53 cancelled, undelivered rrn="},
      {"connection closed", [](Simulator&, RawClient& client) { client.close(); },
       "undelivered: connection closed, reversed "},
      {"simulator stopped",
       [](Simulator& sim, RawClient& client) {
         client.send({kp::Kind::Request, 2, kPayment});  // refused: the first was read
         ASSERT_TRUE(sim.waitForLine("#2 op=1 amount=1001 -> refused: exchange already in progress"));
         sim.stop();
       },
       "undelivered: simulator stopped, reversed "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Approval with status 1 after a 60 s delay, so the answer is still pending when each case
    // ends the exchange. A cancel gets status 53 back, a close leaves no reader, and a second
    // request is refused before the stop.
    Simulator sim(rulesOf("approve", 1, 60s));
    RawClient client(sim.port());
    client.send(request);
    c.end(sim, client);
    ASSERT_TRUE(sim.waitForLine(c.line));
    const std::string line = sim.lineWith(c.line);
    // The line keeps the decided answer, its authorisation and journal row 1, yet says it was not
    // answered and was reversed.
    EXPECT_NE(line.find("#1 op=1 amount=1001 -> status="), std::string::npos) << line;
    EXPECT_NE(line.find(" auth="), std::string::npos) << line;
    EXPECT_EQ(line.find(" answered"), std::string::npos) << line;
    EXPECT_NE(line.find(" row=1"), std::string::npos) << line;
    EXPECT_NE(line.find(", reversed "), std::string::npos) << line;
  }
}

// 50 clients make 20 exchanges each while a silent connection stays open; an approval counts only
// if the response echoes its own amount.
TEST(Server, ManyClientsAtOnceAllServed) {
  Simulator sim;
  constexpr int kClients = 50, kExchanges = 20;
  RawClient silent(sim.port());  // holds a connection throughout
  std::atomic<int> approved{0};
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i)
    clients.emplace_back([&, i] {
      kestlink::Link link;
      if (link.connect("127.0.0.1", sim.portText())) return;
      kp::Fields request = kPayment;
      for (int n = 0; n < kExchanges; ++n) {
        // Distinct amounts 1 to 1000, e.g. client 2, exchange 3: 1 + 20 × 2 + 3 = 44. Key 0 is
        // also the key the echoed amount is read from.
        request[0] = std::to_string(1 + kExchanges * i + n);  // all of them within the card's balance
        const kestlink::Outcome o = link.exchange(request, 60s);
        const auto amount = o.response.find(0);
        if (o.status == 1 && amount != o.response.end() && amount->second == request[0]) ++approved;
      }
    });
  for (auto& t : clients) t.join();
  EXPECT_EQ(approved, kClients * kExchanges);
  // Exactly 1000 lines: the silent connection never sent a request, so it adds none.
  EXPECT_TRUE(sim.waitForLines(kClients * kExchanges));  // each written before it is logged
  EXPECT_EQ(sim.lines().size(), std::size_t(kClients * kExchanges));
}
