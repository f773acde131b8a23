// A soak of the simulator program: for a while (10 minutes unless told otherwise), valid
// clients and hostile ones against one `zenthor`, and a checker that counts every valid
// request's one reply and holds the log against the wire, connection by connection. The
// simulator keeps its journal in a temporary file, removed at the end. Not a
// test (it runs for minutes); run by hand:
//
//   build/release/bench/zenthor_soak [--seconds N]
//
// Valid clients: one exchange after another (approved, declined, delayed), bursts of
// pipelined requests, requests at the protocol's limits, cancels during a delay, a second
// request during a delay (refused with an error frame: its one reply). Hostile clients:
// garbage, broken headers, half frames left hanging, connections reset mid-frame, clients
// that send without reading, frames a client must not send. Exit status 0 when every check
// held, 1 otherwise.
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kestlink/protocol.h"
#include "zenthor/loopback.h"

namespace {

namespace fs = std::filesystem;
namespace kp = kestlink::protocol;
using namespace std::string_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kRules = R"([default]
action = "approve"

[[rule]]
amount_min = 5000
amount_max = 9999
action = "decline"

[[rule]]
amount_min = 20000
amount_max = 20999
delay_ms = 20
)";
constexpr int kIdleMs = 2000;

std::int32_t statusFor(long amount) {
  if (amount >= 5000 && amount <= 9999) return 16;
  return 1;
}

// What the valid clients saw, and what went wrong.
struct Tally {
  std::atomic<long> requests{0}, replies{0}, cancels{0}, refusals{0}, atLimits{0}, pipelined{0};
  std::atomic<long> hostile{0};
  std::mutex mutex;
  std::vector<std::string> faults;
  std::map<std::string, long> linesExpected;  // peer -> lines its exchanges must leave

  void fault(const std::string& what) {
    std::lock_guard lock(mutex);
    if (faults.size() < 50) faults.push_back(what);
  }
  void expectLines(const std::string& peer, long n) {
    std::lock_guard lock(mutex);
    linesExpected[peer] += n;
  }
};

// A client connection with frame reading under a hang guard.
class Connection {
 public:
  explicit Connection(std::uint16_t port) : fd_(zenthor::testing::connectLoopback(port)) {
    if (fd_ < 0) return;
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    peer_ = zenthor::testing::localPeer(fd_);
  }
  ~Connection() { close(); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool ok() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  const std::string& peer() const { return peer_; }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  // Closes with a reset instead of a goodbye.
  void reset() {
    linger l{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    close();
  }
  bool send(const std::string& bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
      const ssize_t n = ::send(fd_, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
      if (n <= 0) return false;
      at += static_cast<std::size_t>(n);
    }
    return true;
  }
  // The next frame, or Bad (with a reason) when the connection ends or nothing comes.
  kp::DecodeResult frame(int guardMs = 30000) {
    for (;;) {
      kp::DecodeResult r = kp::decode(inbox_);
      if (r.state == kp::DecodeResult::State::Complete) inbox_.erase(0, r.size);
      if (r.state != kp::DecodeResult::State::NeedMore) return r;
      if (!receive(guardMs)) {
        r.state = kp::DecodeResult::State::Bad;
        r.error.message = "no reply";
        return r;
      }
    }
  }
  // Reads until the service closes (true) or the guard passes (false).
  bool drainToClose(int guardMs) {
    while (receive(guardMs)) {
    }
    return closed_;
  }
  // True when another frame or byte is already there: a reply too many.
  bool moreWithin(int ms) { return !inbox_.empty() || receive(ms); }

 private:
  bool receive(int guardMs) {
    char buffer[64 * 1024];
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, guardMs) != 1) return false;
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) {
      closed_ = true;
      return false;
    }
    inbox_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  int fd_ = -1;
  std::string peer_;
  std::string inbox_;
  bool closed_ = false;
};

kp::Fields payment(long amount) { return {{0, std::to_string(amount)}, {4, "643"s}, {25, 1}, {27, "00000001"s}}; }

// Checks one reply to request `seq` of `amount`.
bool checkReply(Tally& tally, const kp::DecodeResult& r, std::uint32_t seq, std::int32_t status, const std::string& what) {
  if (r.state != kp::DecodeResult::State::Complete) {
    tally.fault(what + ": no reply to #" + std::to_string(seq) + " (" + r.error.message + ")");
    return false;
  }
  const auto s = r.frame.fields.find(39);
  if (r.frame.seq != seq || r.frame.kind != kp::Kind::Response || s == r.frame.fields.end() ||
      std::get<std::int32_t>(s->second) != status) {
    tally.fault(what + ": reply to #" + std::to_string(r.frame.seq) + " kind " +
                std::to_string(int(r.frame.kind)) + " where #" + std::to_string(seq) + " status " +
                std::to_string(status) + " was due");
    return false;
  }
  ++tally.replies;
  return true;
}

// One connection's run of a valid client; returns when `stop` is set or a check fails.
void validClient(std::uint16_t port, Tally& tally, const std::atomic<bool>& stop, unsigned seed) {
  std::mt19937 random(seed);
  while (!stop) {
    Connection c(port);
    if (!c.ok()) {
      tally.fault("connect failed");
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      continue;
    }
    long lines = 0;
    std::uint32_t seq = 0;
    const int exchanges = 20 + static_cast<int>(random() % 200);
    for (int n = 0; n < exchanges && !stop; ++n) {
      const int kind = static_cast<int>(random() % 100);
      if (kind < 70) {  // one exchange
        const long amount = kind < 55 ? 100 + random() % 4900 : 5000 + random() % 5000;
        ++tally.requests;
        ++lines;
        if (!c.send(kp::encode({kp::Kind::Request, ++seq, payment(amount)})) ||
            !checkReply(tally, c.frame(), seq, statusFor(amount), "exchange"))
          break;
      } else if (kind < 80) {  // a burst of pipelined requests, then their replies
        const int burst = 10 + static_cast<int>(random() % 300);
        std::string bytes;
        for (int i = 0; i < burst; ++i) bytes += kp::encode({kp::Kind::Request, seq + 1 + i, payment(100 + i)});
        tally.requests += burst;
        tally.pipelined += burst;
        lines += burst;
        if (!c.send(bytes)) break;
        bool good = true;
        for (int i = 0; i < burst && good; ++i) good = checkReply(tally, c.frame(), ++seq, 1, "burst");
        if (!good) break;
      } else if (kind < 88) {  // a cancel during the delay: Status 53 and nothing else
        ++tally.requests;
        ++tally.cancels;
        ++lines;
        ++seq;
        if (!c.send(kp::encode({kp::Kind::Request, seq, payment(20000)}) + kp::encode({kp::Kind::Cancel, seq, {}})) ||
            !checkReply(tally, c.frame(), seq, 53, "cancel"))
          break;
      } else if (kind < 94) {  // a second request while the first is delayed: refused
        tally.requests += 2;
        ++tally.refusals;
        lines += 2;
        const std::uint32_t first = ++seq, second = ++seq;
        if (!c.send(kp::encode({kp::Kind::Request, first, payment(20001)}) +
                    kp::encode({kp::Kind::Request, second, payment(100)})))
          break;
        const kp::DecodeResult refusal = c.frame();
        if (refusal.state != kp::DecodeResult::State::Complete || refusal.frame.kind != kp::Kind::Error ||
            refusal.frame.seq != second) {
          tally.fault("refusal: no error frame for #" + std::to_string(second));
          break;
        }
        ++tally.replies;
        if (!checkReply(tally, c.frame(), first, 1, "delayed")) break;
      } else {  // a request at the limits: the longest texts, the largest body
        // Its card is its own, with the longest number a card has (19 digits) and no limit.
        kp::Fields big = payment(2);
        for (int id : {80, 81, 82, 89, 92, 93, 21}) big[id] = std::string(kp::kMaxText, char('a' + id % 26));
        big[10] = std::string(19, '4');
        ++tally.requests;
        ++tally.atLimits;
        ++lines;
        if (!c.send(kp::encode({kp::Kind::Request, ++seq, big})) ||
            !checkReply(tally, c.frame(), seq, statusFor(std::stol(std::get<std::string>(big[0]))), "at limits"))
          break;
      }
    }
    if (c.moreWithin(0)) tally.fault("a reply too many on " + c.peer());
    tally.expectLines(c.peer(), lines);
  }
}

// One hostile connection after another.
void hostileClient(std::uint16_t port, Tally& tally, const std::atomic<bool>& stop, unsigned seed) {
  std::mt19937 random(seed);
  const std::string request = kp::encode({kp::Kind::Request, 1, payment(100)});
  while (!stop) {
    Connection c(port);
    if (!c.ok()) continue;
    ++tally.hostile;
    switch (random() % 7) {
      case 0: {  // garbage
        std::string junk(1 + random() % 4096, '\0');
        for (char& b : junk) b = static_cast<char>(random());
        c.send(junk);
        c.drainToClose(kIdleMs * 3);
        break;
      }
      case 1:  // a header announcing a body over the limit
        c.send("KL\x01\x01\x00\x00\x00\x01\x7F\xFF\xFF\xFF"s);
        c.drainToClose(kIdleMs * 3);
        break;
      case 2:  // half a frame, then nothing until the idle deadline
        c.send(request.substr(0, request.size() / 2));
        c.drainToClose(kIdleMs * 3);
        break;
      case 3:  // reset in the middle of a frame
        c.send(request.substr(0, 5));
        c.reset();
        break;
      case 4: {  // sends for a while without reading, then resets
        ::fcntl(c.fd(), F_SETFL, O_NONBLOCK);
        std::string flood;  // amount 1, which no valid client sends
        for (std::uint32_t i = 1; i <= 2000; ++i) flood += kp::encode({kp::Kind::Request, i, payment(1)});
        const auto until = Clock::now() + std::chrono::milliseconds(300);
        while (Clock::now() < until && ::send(c.fd(), flood.data(), flood.size(), MSG_NOSIGNAL) > 0) {
        }
        c.reset();
        break;
      }
      case 5:  // a frame a client must not send
        c.send(kp::encode({kp::Kind::Response, 1, {{39, 1}}}));
        c.drainToClose(kIdleMs * 3);
        break;
      case 6:  // connects and leaves
        break;
    }
  }
}

// The program as a child, its output read line by line into counts.
struct Zenthor {
  pid_t pid = -1;
  int out = -1;
  std::uint16_t port = 0;
  std::mutex mutex;
  std::map<std::string, long> linesByPeer;  // lines of exchanges that ended (answered or cancelled)
  std::map<std::string, long> counts;       // by kind of line

  Zenthor(const std::string& exe, const std::string& rules, const std::string& journal) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) throw std::runtime_error("pipe");
    pid = ::fork();
    if (pid == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives a run that failed
      ::dup2(pipeFds[1], 1);
      ::close(pipeFds[0]);
      ::close(pipeFds[1]);
      ::execl(exe.c_str(), exe.c_str(), "--port", "0", "--rules", rules.c_str(), "--journal", journal.c_str(),
              "--idle-timeout-ms", std::to_string(kIdleMs).c_str(), nullptr);
      ::_exit(127);
    }
    ::close(pipeFds[1]);
    out = pipeFds[0];
  }

  bool readLine(std::string& line) {
    for (;;) {
      if (const std::size_t end = pending.find('\n'); end != std::string::npos) {
        line.assign(pending, 0, end);
        pending.erase(0, end + 1);
        return true;
      }
      char buffer[64 * 1024];
      const ssize_t n = ::read(out, buffer, sizeof buffer);
      if (n <= 0) return false;
      pending.append(buffer, static_cast<std::size_t>(n));
    }
  }
  std::string pending;

  void count(const std::string& line) {
    std::lock_guard lock(mutex);
    const std::size_t peerStart = 20, peerEnd = line.find(' ', peerStart);
    if (peerEnd == std::string::npos) return void(++counts[line]);  // "zenthor stopped"
    const std::string peer = line.substr(peerStart, peerEnd - peerStart);
    auto has = [&](const char* text) { return line.find(text) != std::string::npos; };
    if (has(" amount=1 -> ")) {
      ++counts[has(" answered ") ? "flood: answered" : "flood: undelivered"];
    } else if (has(" answered ")) {
      ++counts["answered"];
      ++linesByPeer[peer];
    } else if (has("status=53 cancelled, undelivered")) {
      ++counts["cancelled"];
      ++linesByPeer[peer];
    } else if (has("refused: exchange already in progress")) {
      ++counts["refused"];
      ++linesByPeer[peer];
    } else if (has(" undelivered: ")) {
      ++counts[line.substr(line.find(" undelivered: ") + 1, line.rfind(' ') - line.find(" undelivered: ") - 1)];
    } else if (has(" bad frame: ")) {
      ++counts["bad frame"];
    } else if (has("idle, closed")) {
      ++counts["idle, closed"];
    } else if (has("unexpected frame kind")) {
      ++counts["unexpected frame kind"];
    } else {
      ++counts["other: " + line.substr(peerEnd + 1, 40)];
    }
  }

  // CPU seconds and the peak resident set (KiB) from /proc.
  std::pair<double, long> usage() const {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    unsigned long long ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
      if (i == 14 || i == 15) ticks += std::stoull(field);
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    long rss = 0;
    for (std::string line; std::getline(status, line);)
      if (line.rfind("VmRSS:", 0) == 0) rss = std::stol(line.substr(6));
    return {double(ticks) / double(::sysconf(_SC_CLK_TCK)), rss};
  }

  std::size_t openFiles() const {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) ++n;
    return n;
  }
};

}  // namespace

int main(int argc, char** argv) {
  long seconds = 600;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::stol(argv[++i]);
  ::signal(SIGPIPE, SIG_IGN);

  const fs::path rules = fs::temp_directory_path() / ("zenthor-soak-" + std::to_string(::getpid()) + ".toml");
  const fs::path journal = fs::temp_directory_path() / ("zenthor-soak-" + std::to_string(::getpid()) + ".sqlite");
  std::ofstream(rules) << kRules;
  Zenthor zenthor(ZENTHOR_EXE, rules.string(), journal.string());
  std::string line;
  const std::string prefix = "zenthor listening on 127.0.0.1:";
  if (!zenthor.readLine(line) || line.rfind(prefix, 0) != 0) {
    std::fprintf(stderr, "soak: the simulator did not start: %s\n", line.c_str());
    return 1;
  }
  zenthor.port = static_cast<std::uint16_t>(std::stoi(line.substr(prefix.size())));
  zenthor.readLine(line);  // where the journal is
  std::thread reader([&] {
    for (std::string l; zenthor.readLine(l);) zenthor.count(l);
  });
  const std::size_t filesAtStart = zenthor.openFiles();

  Tally tally;
  std::atomic<bool> stop{false};
  std::vector<std::thread> clients;
  for (unsigned i = 0; i < 12; ++i) clients.emplace_back(validClient, zenthor.port, std::ref(tally), std::cref(stop), i + 1);
  for (unsigned i = 0; i < 6; ++i) clients.emplace_back(hostileClient, zenthor.port, std::ref(tally), std::cref(stop), 100 + i);

  const auto start = Clock::now();
  long peakRss = 0;
  std::vector<long> rssByMinute;
  bool exitedEarly = false;
  while (Clock::now() - start < std::chrono::seconds(seconds)) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    int status = 0;
    if (::waitpid(zenthor.pid, &status, WNOHANG) == zenthor.pid) {
      exitedEarly = true;
      break;
    }
    const long rss = zenthor.usage().second;
    peakRss = std::max(peakRss, rss);
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count();
    if (elapsed % 60 == 0 && rssByMinute.size() < std::size_t(elapsed / 60)) rssByMinute.push_back(rss);
  }
  stop = true;
  for (auto& t : clients) t.join();
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();

  // Every connection is gone: the simulator is back to its own descriptors once it has seen
  // each end (the idle deadline bounds the slowest).
  std::size_t filesAtEnd = zenthor.openFiles();
  for (int i = 0; i < 4 * kIdleMs / 100 && filesAtEnd > filesAtStart; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    filesAtEnd = zenthor.openFiles();
  }
  const auto [cpu, rss] = zenthor.usage();
  int exitStatus = -1;
  if (!exitedEarly) {
    ::kill(zenthor.pid, SIGTERM);
    int status = 0;
    ::waitpid(zenthor.pid, &status, 0);
    exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  reader.join();
  fs::remove(rules);
  const auto journalBytes = fs::file_size(journal);
  for (const char* end : {"", "-wal", "-shm"}) fs::remove(journal.string() + end);

  // The log against the wire: each valid connection's exchanges left one line each.
  long linesMissing = 0, linesExtra = 0;
  for (const auto& [peer, expected] : tally.linesExpected) {
    const auto it = zenthor.linesByPeer.find(peer);
    const long logged = it == zenthor.linesByPeer.end() ? 0 : it->second;
    linesMissing += std::max(0L, expected - logged);
    linesExtra += std::max(0L, logged - expected);
  }

  std::printf("soak: %.0f s, simulator %s\n", wall,
              exitedEarly ? "EXITED DURING THE RUN" : ("stopped with status " + std::to_string(exitStatus)).c_str());
  std::printf("valid requests %ld, replies %ld (pipelined %ld, cancels %ld, refusals %ld, at the limits %ld)\n",
              tally.requests.load(), tally.replies.load(), tally.pipelined.load(), tally.cancels.load(),
              tally.refusals.load(), tally.atLimits.load());
  std::printf("valid exchanges per second %.0f, hostile connections %ld\n", tally.replies / wall, tally.hostile.load());
  std::printf("log: lines of valid connections missing %ld, extra %ld\n", linesMissing, linesExtra);
  for (const auto& [kind, n] : zenthor.counts) std::printf("log: %-40s %ld\n", kind.c_str(), n);
  std::printf("simulator: CPU %.1f s (%.0f%% of the run), resident %ld KiB at the end, peak %ld KiB; by minute:",
              cpu, 100 * cpu / wall, rss, peakRss);
  for (long r : rssByMinute) std::printf(" %ld", r);
  std::printf("\nsimulator: open files %zu at start, %zu after the clients left; journal %ju bytes\n", filesAtStart,
              filesAtEnd, static_cast<std::uintmax_t>(journalBytes));
  for (const std::string& f : tally.faults) std::printf("FAULT: %s\n", f.c_str());

  const bool good = !exitedEarly && exitStatus == 0 && tally.faults.empty() && tally.requests == tally.replies &&
                    linesMissing == 0 && linesExtra == 0 && filesAtEnd <= filesAtStart;
  std::printf("soak: %s\n", good ? "every check held" : "FAILED");
  return good ? 0 : 1;
}
