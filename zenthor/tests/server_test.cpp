// The simulator as clients meet it: the program itself, malformed and silent clients,
// and many clients at once.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "kestlink/link.h"
#include "kestlink/protocol.h"
#include "zenthor/loopback.h"
#include "zenthor/testing.h"

using namespace std::chrono_literals;
using namespace std::string_literals;
namespace kp = kestlink::protocol;
using zenthor::testing::rulesOf;
using zenthor::testing::Simulator;

namespace {

const kp::Fields kPayment = {{0, "1001"s}, {4, "643"s}, {25, 1}};

// A raw client socket, for what the link would never send.
class RawClient {
 public:
  explicit RawClient(std::uint16_t port) : fd_(zenthor::testing::connectLoopback(port)) {}
  ~RawClient() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool connected() const { return fd_ >= 0; }
  void send(const std::string& bytes) { ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size())); }

  // Everything until the service closes the connection (hang guard: 20 s).
  std::string readToClose() {
    std::string all;
    char buffer[4096];
    pollfd p{fd_, POLLIN, 0};
    while (::poll(&p, 1, 20000) == 1) {
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) return all;
      all.append(buffer, n);
    }
    ADD_FAILURE() << "the service kept the connection open";
    return all;
  }

 private:
  int fd_ = -1;
};

kestlink::Outcome pay(const Simulator& sim) {
  kestlink::Link link;
  EXPECT_FALSE(link.connect("127.0.0.1", sim.portText()));
  return link.exchange(kPayment, 20s);
}

}  // namespace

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
  EXPECT_EQ(pay(slow).status, 1);
}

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
        request[0] = std::to_string(1000 * i + n);
        const kestlink::Outcome o = link.exchange(request, 60s);
        const auto amount = o.response.find(0);
        if (o.status == 1 && amount != o.response.end() && amount->second == request[0]) ++approved;
      }
    });
  for (auto& t : clients) t.join();
  EXPECT_EQ(approved, kClients * kExchanges);
  EXPECT_EQ(sim.lines().size(), std::size_t(kClients * kExchanges));
}

TEST(Server, ProgramPrintsItsPortAnswersAndStopsOnSignal) {
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    ::execl(ZENTHOR_EXE, ZENTHOR_EXE, "--port", "0", "--action", "decline", "--text", "НЕТ СРЕДСТВ",
            nullptr);
    ::_exit(127);
  }
  ::close(out[1]);
  std::string printed;
  auto readLine = [&] {
    char c;
    pollfd p{out[0], POLLIN, 0};
    while (::poll(&p, 1, 20000) == 1 && ::read(out[0], &c, 1) == 1) {
      printed += c;
      if (c == '\n') return true;
    }
    return false;
  };
  ASSERT_TRUE(readLine()) << printed;
  const std::string prefix = "zenthor listening on 127.0.0.1:";
  ASSERT_EQ(printed.rfind(prefix, 0), 0u) << printed;
  const std::string port = printed.substr(prefix.size(), printed.size() - prefix.size() - 1);

  kestlink::Link link;
  ASSERT_FALSE(link.connect("127.0.0.1", port));
  const kestlink::Outcome o = link.exchange(kPayment, 20s);
  EXPECT_EQ(o.status, 16);
  ASSERT_TRUE(readLine());
  EXPECT_NE(printed.find("#1 op=1 amount=1001 -> status=16"), std::string::npos) << printed;

  ::kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  readLine();
  EXPECT_NE(printed.find("zenthor stopped"), std::string::npos);
  ::close(out[0]);
}
