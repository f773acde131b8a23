/*
 * Serves a recorded cassette back to tills in place of the service. Impl reads the cassette once
 * and indexes the request exchanges by a key built from a few fields, plus the references their
 * responses handed out; only then does it accept connections. Each Session decodes requests, gets
 * from Impl::match the first unused recorded exchange with the same key and the same referred
 * exchange, and sends the answers that Impl::plan prepares. plan rewrites sequence numbers,
 * freshens response fields and times each answer at the recorded pace divided by speed. Requests
 * on one connection are served one at a time, and a cancel carrying the current request's seq
 * switches to what the service sent after its recorded cancel.
 */
#include "zenthor/record/replay.h"

#include <asio.hpp>
#include <atomic>
#include <deque>
#include <iostream>
#include <map>
#include <thread>
#include <unordered_set>

#include "listening.h"
#include "names.h"
#include "volatile.h"
#include "zenthor/record/cassette.h"

namespace zenthor::record {

namespace kp = kestlink::protocol;
using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kMatchFields[] = {kp::field::kOperationCode, kp::field::kCRMID, kp::field::kAmount};
// Response fields whose values a later request may carry to point back at the exchange that handed
// them out.
constexpr int kReferences[] = {kp::field::kAuthorizationCode, kp::field::kReferenceNumber};

// Reads bytes 4 to 7 as a big-endian number, so 00 00 01 02 gives 258. The caller must make sure
// there are at least 8 bytes.
std::uint32_t seqIn(const std::string& bytes) {
  std::uint32_t seq = 0;
  for (std::size_t i = 4; i < 8; ++i) seq = seq << 8 | static_cast<unsigned char>(bytes[i]);
  return seq;
}

// Writes seq back into the same four bytes, big-endian, under the same size precondition.
void setSeq(std::string& bytes, std::uint32_t seq) {
  for (std::size_t i = 0; i < 4; ++i) bytes[4 + i] = static_cast<char>(seq >> (24 - 8 * i));
}

std::string peerOf(const tcp::socket& socket) {
  asio::error_code ec;
  const tcp::endpoint peer = socket.remote_endpoint(ec);
  return ec ? "?" : peer.address().to_string() + ":" + std::to_string(peer.port());
}

std::string clockText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

// What to send, and when, for one live exchange: the steps before a cancel timed from the
// request, those after it from the cancel.
struct Step {
  // The offset from the request, or from the cancel, already divided by speed.
  Clock::duration at;
  std::string bytes;
  // Set for a recorded service hang-up: the session closes after its pending writes instead of
  // sending bytes.
  bool close = false;
};
struct Plan {
  // The live request's seq; a cancel must carry it to start afterCancel.
  std::uint32_t seq = 0;
  std::vector<Step> before, afterCancel;
};

class Session;
using Sessions = std::unordered_set<std::shared_ptr<Session>>;

}  // namespace

struct Replay::Impl {
  ReplayOptions options;
  Recording recording;
  // Match key -> its exchanges in order, and how many of them from the start are used up.
  std::map<std::string, std::pair<std::vector<std::size_t>, std::size_t>> byKey;
  std::map<std::pair<int, std::string>, std::size_t> handedOut;  // recorded reference -> its exchange's number
  // Indexed by exchange number minus one; each exchange is handed out at most once.
  std::vector<bool> used;
  Freshener freshener;
  asio::io_context io;
  tcp::acceptor acceptor{io};
  asio::signal_set signals{io};
  Sessions sessions;
  std::thread thread;
  // Atomic so that counts() can read them from a thread other than the io thread.
  std::atomic<std::size_t> replayed{0}, unmatched{0};

  // Exchange numbers start at 1, as the number - 1 index shows. Only request exchanges are indexed
  // by key, and references are collected only from Response frames that are not empty. emplace
  // keeps the first exchange that handed out a given value.
  explicit Impl(ReplayOptions o) : options(std::move(o)), recording(readCassette(options.cassette)) {
    if (!options.log) options.log = [](const std::string& line) { std::cout << line << std::endl; };
    used.resize(recording.exchanges.size());
    for (const Exchange& x : recording.exchanges) {
      if (!x.isRequest()) continue;
      byKey[key(x.request.frame.fields)].first.push_back(x.number - 1);
      for (const Event& e : x.answers)
        if (e.what == What::Frame && e.frame.kind == kp::Kind::Response)
          for (int id : kReferences)
            if (const auto* v = kp::valueOf<std::string>(e.frame.fields, id); v && !v->empty())
              handedOut.emplace(std::pair{id, *v}, x.number);
    }
    acceptor = listening(io, options.address, options.port);
    accept();
    if (options.stopOnSignals) stopOnSignals(signals, [this] { shutDown(); });
  }

  // Each unignored match field adds its value as describeValue writes it, or "-" when absent, and
  // then a 0x1f separator. For example, OperationCode 1 and CRMID "A" with no Amount give 1,"A",-
  // joined and ended by 0x1f.
  std::string key(const kp::Fields& fields) const {
    std::string k;
    for (int id : kMatchFields) {
      if (options.ignore.count(id)) continue;
      const auto it = fields.find(id);
      k += it == fields.end() ? "-" : describeValue(it->second);
      k += '\x1f';
    }
    return k;
  }

  // The recorded exchange for a live request, marked used; null for none.
  const Exchange* match(const kp::Fields& request) {
    const auto candidates = byKey.find(key(request));
    if (candidates == byKey.end()) return nullptr;
    // original stays 0 when the live request quotes no known reference, and then only exchanges
    // that refer to nothing match. The first reference field that resolves wins, and a value the
    // freshener replaced is translated back to its recorded form before the lookup.
    std::size_t original = 0;
    for (int id : kReferences)
      if (const auto* sent = kp::valueOf<std::string>(request, id); sent && !original) {
        const std::string recorded = freshener.recorded(id, *sent);
        const auto found = handedOut.find({id, recorded.empty() ? *sent : recorded});
        if (found != handedOut.end()) original = found->second;
      }
    auto& [exchanges, usedUp] = candidates->second;
    while (usedUp < exchanges.size() && used[exchanges[usedUp]]) ++usedUp;
    for (std::size_t n = usedUp; n < exchanges.size(); ++n)
      if (const std::size_t i = exchanges[n]; !used[i] && recording.exchanges[i].refersTo == original) {
        used[i] = true;
        return &recording.exchanges[i];
      }
    return nullptr;
  }

  Plan plan(const Exchange& x, const kp::Frame& live) {
    Plan p;
    p.seq = live.seq;
    const double speed = options.speed;
    auto scaled = [speed](std::int64_t micros) {
      // A speed of 0 or below sends everything at once. Speed 2 halves each delay, so an answer
      // recorded 800000 µs after the request waits 400 ms. Negative offsets are clamped to zero.
      return speed <= 0 ? Clock::duration::zero()
                        : std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::micro>(
                              static_cast<double>(std::max<std::int64_t>(micros, 0)) / speed));
    };
    auto place = [&](std::int64_t time, std::string bytes, bool close) {
      // Events at or after the recorded cancel go to afterCancel and are timed from the cancel;
      // earlier events are timed from the request.
      if (x.cancelled && time >= *x.cancelled)
        p.afterCancel.push_back({scaled(time - *x.cancelled), std::move(bytes), close});
      else
        p.before.push_back({scaled(time - x.request.time), std::move(bytes), close});
    };
    for (const Event& e : x.answers) {
      std::string bytes = e.bytes;
      if (e.what == What::Frame) {
        kp::Frame frame = e.frame;
        // Only frames that carry the recorded request's seq are renumbered; other frames keep
        // their own seq.
        if (frame.seq == x.request.frame.seq) frame.seq = live.seq;
        if (frame.kind == kp::Kind::Response)
          frame.fields = freshener.freshen(frame.fields, x.request.frame.fields, live.fields);
        try {
          bytes = kp::encode(frame);
        } catch (const std::invalid_argument&) {
          setSeq(bytes, frame.seq);
        }
      } else if (bytes.size() >= 8 && seqIn(bytes) == x.request.frame.seq) {
        setSeq(bytes, live.seq);
      }
      place(e.time, std::move(bytes), false);
    }
    if (x.serviceHungUp) place(*x.serviceClosed, {}, true);  // not the close that answered the till's
    return p;
  }

  void accept();
  // Sessions are not closed here; the destructor closes them.
  void shutDown() {
    asio::error_code ignored;
    acceptor.close(ignored);
    signals.cancel(ignored);
    io.stop();
  }
};

namespace {

// One till's connection: its requests are answered one after another, each by the plan of
// its recorded exchange; a cancel starts what the recorded service sent after its cancel.
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(Replay::Impl& replay, tcp::socket socket)
      : replay_(replay), socket_(std::move(socket)), timer_(socket_.get_executor()), peer_(peerOf(socket_)) {}

  void start() {
    socket_.set_option(tcp::no_delay(true));
    read();
  }

  void close() {
    if (closed_) return;
    closed_ = true;
    asio::error_code ignored;
    socket_.close(ignored);
    timer_.cancel();
    replay_.sessions.erase(shared_from_this());
  }

 private:
  // Reading goes on while a request is being served, so a cancel can arrive in the middle of a
  // plan.
  void read() {
    socket_.async_read_some(asio::buffer(buffer_), [self = shared_from_this()](const asio::error_code& ec, std::size_t n) {
      if (self->closed_) return;
      if (ec) return self->close();
      self->inbox_.append(self->buffer_.data(), n);
      self->frames();
      if (!self->closed_) self->read();
    });
  }

  void frames() {
    for (;;) {
      kp::DecodeResult r = kp::decode(inbox_);
      if (r.state == kp::DecodeResult::State::NeedMore) return;
      if (r.state == kp::DecodeResult::State::Bad) {
        // After a bad frame the session replies with error 1 and closes once that reply is
        // written; nothing more in the inbox is decoded.
        replay_.options.log(clockText() + " " + peer_ + " bad frame: " + kp::describe(r.error));
        send(kp::encode({kp::Kind::Error, 0, {{kp::kErrorCode, 1}, {kp::kErrorText, kp::describe(r.error)}}}));
        closeAfterWriting_ = true;
        return;
      }
      inbox_.erase(0, r.size);
      if (r.frame.kind == kp::Kind::Request) {
        // The request is queued; next starts it only when no other request is being served.
        waiting_.push_back(std::move(r.frame));
        if (!busy_) next();
      } else if (r.frame.kind == kp::Kind::Cancel && cancellable_ && cancellable_->seq == r.frame.seq) {
        // The before-steps are replaced by the after-cancel steps, timed from now. Passing busy_
        // means the next queued request follows once those steps are sent. A cancel for any other
        // seq is dropped without a reply.
        Plan p = std::move(*cancellable_);
        cancellable_.reset();
        after(std::move(p.afterCancel), Clock::now(), busy_);
      } else if (r.frame.kind != kp::Kind::Cancel) {
        // Any other kind, such as a response or an error, gets error 3, and the session closes
        // after that reply is written.
        send(kp::encode({kp::Kind::Error, r.frame.seq,
                         {{kp::kErrorCode, 3}, {kp::kErrorText, "a client sends requests and cancels"}}}));
        closeAfterWriting_ = true;
        return;
      }
    }
  }

  void next() {
    if (waiting_.empty() || closed_) {
      busy_ = false;
      return;
    }
    busy_ = true;
    kp::Frame live = std::move(waiting_.front());
    waiting_.pop_front();
    std::string line = clockText() + " " + peer_ + " #" + std::to_string(live.seq);
    for (int id : kMatchFields)
      if (const auto it = live.fields.find(id); it != live.fields.end())
        line.append(" ").append(fieldName(id)).append("=").append(describeValue(it->second));
    const Exchange* x = replay_.match(live.fields);
    if (!x) {
      ++replay_.unmatched;
      replay_.options.log(line + " -> no recorded exchange");
      send(kp::encode({kp::Kind::Error, live.seq,
                       {{kp::kErrorCode, kNoRecordedExchange}, {kp::kErrorText, "no recorded exchange for this request"}}}));
      // The session moves straight on to the next queued request.
      return next();
    }
    ++replay_.replayed;
    line += " -> exchange " + std::to_string(x->number);
    if (x->refersTo) line += " (of exchange " + std::to_string(x->refersTo) + ")";
    replay_.options.log(line);
    Plan p = replay_.plan(*x, live);
    // Only the request being served can be cancelled, so the previous plan's after-cancel steps
    // are dropped here.
    cancellable_.reset();
    if (!p.afterCancel.empty()) cancellable_ = Plan{p.seq, {}, std::move(p.afterCancel)};
    after(std::move(p.before), Clock::now(), true);
  }

  // Sends `steps` at their times from `from`; then, when `thenNext`, the next request.
  void after(std::vector<Step> steps, Clock::time_point from, bool thenNext = false) {
    steps_ = std::move(steps);
    stepAt_ = 0;
    from_ = from;
    thenNext_ = thenNext;
    step();
  }

  void step() {
    if (closed_) return;
    if (stepAt_ == steps_.size()) {
      if (thenNext_) next();
      return;
    }
    // Times are absolute from from_, so time spent sending does not add up. Setting the expiry
    // also cancels any wait left from a replaced plan, and that handler sees an error and returns.
    timer_.expires_at(from_ + steps_[stepAt_].at);
    timer_.async_wait([self = shared_from_this()](const asio::error_code& ec) {
      if (ec || self->closed_) return;
      Step& s = self->steps_[self->stepAt_++];
      // A close step ends the plan without moving on to the next request; the session closes once
      // its pending bytes are written.
      if (s.close) {
        self->closeAfterWriting_ = true;
        self->flush();
        return;
      }
      self->send(std::move(s.bytes));
      self->step();
    });
  }

  void send(std::string bytes) {
    outbox_ += bytes;
    flush();
  }

  // Only one write is in flight at a time. Anything sent during a write gathers in outbox_ and
  // goes out as one write when it completes. writingNow_ keeps the bytes alive for the
  // asynchronous write.
  void flush() {
    if (writing_ || closed_) return;
    if (outbox_.empty()) {
      if (closeAfterWriting_) close();
      return;
    }
    writing_ = true;
    writingNow_ = std::move(outbox_);
    outbox_.clear();
    asio::async_write(socket_, asio::buffer(writingNow_), [self = shared_from_this()](const asio::error_code& ec, std::size_t) {
      self->writing_ = false;
      if (ec) return self->close();
      self->flush();
    });
  }

  Replay::Impl& replay_;
  tcp::socket socket_;
  asio::steady_timer timer_;
  std::string peer_;
  std::array<char, 16 * 1024> buffer_{};
  std::string inbox_, outbox_, writingNow_;
  std::deque<kp::Frame> waiting_;
  // The after-cancel steps of the request being served, kept until a matching cancel arrives or
  // the next request replaces them.
  std::optional<Plan> cancellable_;
  std::vector<Step> steps_;
  std::size_t stepAt_ = 0;
  Clock::time_point from_;
  bool thenNext_ = false, busy_ = false, writing_ = false, closeAfterWriting_ = false, closed_ = false;
};

}  // namespace

void Replay::Impl::accept() {
  // The same accept loop as the proxy's: it stops once the acceptor is closed and retries after 50
  // ms on an error.
  acceptor.async_accept([this](const asio::error_code& ec, tcp::socket socket) {
    if (!acceptor.is_open()) return;
    if (!ec) {
      auto session = std::make_shared<Session>(*this, std::move(socket));
      sessions.insert(session);
      session->start();
      accept();
    } else {
      auto timer = std::make_shared<asio::steady_timer>(io, std::chrono::milliseconds(50));
      timer->async_wait([this, timer](const asio::error_code&) { accept(); });
    }
  });
}

Replay::Replay(ReplayOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}

Replay::~Replay() {
  // Stopping and joining first means no handler is running while the sessions are closed from this
  // thread.
  stop();
  if (impl_->thread.joinable()) impl_->thread.join();
  // Sessions refer to the replay; they go before it.
  for (const auto& session : Sessions(impl_->sessions)) session->close();
}

std::uint16_t Replay::port() const { return impl_->acceptor.local_endpoint().port(); }
void Replay::run() { impl_->io.run(); }
void Replay::start() {
  impl_->thread = std::thread([this] { impl_->io.run(); });
}
void Replay::stop() {
  asio::post(impl_->io, [impl = impl_.get()] { impl->shutDown(); });
  if (impl_->thread.joinable() && impl_->thread.get_id() != std::this_thread::get_id()) impl_->thread.join();
}
// The two counters are loaded one after the other, not as one snapshot.
ReplayCounts Replay::counts() const { return {impl_->replayed, impl_->unmatched}; }

}  // namespace zenthor::record
