#include "zenthor/server.h"

#include <asio.hpp>
#include <atomic>
#include <deque>
#include <optional>
#include <thread>
#include <unordered_map>

#include "listening.h"
#include "service.h"

namespace zenthor {

namespace kp = kestlink::protocol;
using asio::ip::tcp;

namespace {

// Unwritten reply bytes at which the frames already received wait: a pipelining client's
// replies never pile up beyond this.
constexpr std::size_t kOutboxLimit = 64 * 1024;
constexpr std::size_t kReadSize = 16 * 1024;
// Log lines are written out in batches, at most this long after the first of a batch.
constexpr auto kLogFlushDelay = std::chrono::milliseconds(5);
// How long the acceptor rests when the process has no descriptor left for a new client.
constexpr auto kAcceptRetry = std::chrono::milliseconds(50);

class Session;
using Sessions = std::unordered_map<Session*, std::weak_ptr<Session>>;

std::string peerOf(const tcp::socket& socket) {
  asio::error_code ec;
  const tcp::endpoint peer = socket.remote_endpoint(ec);
  return ec ? "?" : peer.address().to_string() + ":" + std::to_string(peer.port());
}

// One client connection. It keeps itself alive through its pending handlers; all of it runs
// on the server's one I/O thread, so a client that is silent, slow or hostile only ever
// holds its own connection.
//
// Frames are handled in order as they arrive; each reply joins the outbox and counts as
// answered once written in full. An exchange is carried out once it is decided (with a
// journal, once its row is committed) and its rule's delay has run out; the frames after it
// wait meanwhile. While a rule's delay runs the connection is still read, so a cancel can
// end the exchange; while replies wait to be written, or the journal is awaited, it is
// not. A client that takes no reply and sends no frame for the idle time is disconnected.
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(Service& service, Sessions& sessions, tcp::socket socket)
      : service_(service), sessions_(sessions), socket_(std::move(socket)), peer_(peerOf(socket_)),
        idle_(socket_.get_executor()), delay_(socket_.get_executor()) {}

  void start() {
    sessions_.emplace(this, weak_from_this());
    stamp();
    armIdle(lastActivity_ + service_.options().idleTimeout);
    read();
  }

  // Ends the connection; every exchange still open is undelivered for `why`.
  void close(Undelivered why) {
    if (closed_) return;
    closed_ = true;
    sessions_.erase(this);
    asio::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
    idle_.cancel();
    delay_.cancel();
    if (current_) end(std::move(current_), why);
    for (const Reply& reply : replies_)
      if (reply.exchange) service_.undelivered(peer_, *reply.exchange, why);
    replies_.clear();
  }

 private:
  // A reply in the outgoing stream, ending at byte `end` of all the connection ever queued.
  struct Reply {
    std::uint64_t end;
    std::optional<Exchange> exchange;  // none for error frames and the Status 53 of a cancel
  };

  // The request read whose answer is not yet carried out. The journal's answer refers to it
  // after the connection may have moved on or closed.
  struct Flight {
    Exchange exchange;
    bool decided = false;
    bool due = true;                  // its rule's delay, if any, has run out
    std::optional<Undelivered> lost;  // ended before it was decided: undelivered once it is
  };

  void stamp() { lastActivity_ = Clock::now(); }
  std::uint64_t unwritten() const { return queued_ + outbox_.size() - written_; }
  bool backedUp() const { return unwritten() >= kOutboxLimit; }

  // The connection is read while none of its replies waits to be written: a client that
  // sends without reading is held back by its own socket, and one that sends its next
  // request after its reply is read with a single call more often than not. While the
  // journal decides, it is read up to a buffer's worth, so a client that leaves is seen.
  void read() {
    if (reading_ || closed_ || (finishing_ && !lingering_) || writing_ || unwritten() > 0 ||
        (awaitingJournal() && inbox_.size() >= kReadSize))
      return;
    reading_ = true;
    socket_.async_read_some(asio::buffer(buffer_), [self = shared_from_this()](asio::error_code ec, std::size_t n) {
      self->reading_ = false;
      if (self->closed_) return;
      if (ec) {
        // Gone, or done sending: what is already queued still goes out if it can.
        self->peerDone_ = true;
        if (self->lingering_) return self->close(Undelivered::Closed);
        self->finish();
        return self->pump();
      }
      if (self->lingering_) return self->read();  // bytes after the end are dropped
      self->inbox_.append(self->buffer_.data(), n);
      self->process();
    });
  }

  // Handles the frames received as far as the outbox allows, then moves the I/O on.
  void process() {
    std::size_t at = 0;
    while (!closed_ && !finishing_ && !backedUp() && !awaitingJournal()) {
      kp::DecodeResult r = kp::decode(std::string_view(inbox_).substr(at));
      if (r.state == kp::DecodeResult::State::NeedMore) break;
      if (r.state == kp::DecodeResult::State::Bad) {
        // The stream has lost its frame boundaries: say why, then hang up.
        const std::string why = kp::describe(r.error);
        service_.note(peer_, "bad frame: " + why);
        reply(kp::encode({kp::Kind::Error, 0, {{kp::kErrorCode, 1}, {kp::kErrorText, why}}}));
        finish();
        break;
      }
      at += r.size;
      stamp();
      handle(r.frame);
    }
    inbox_.erase(0, at);
    pump();
  }

  void handle(kp::Frame& frame) {
    switch (frame.kind) {
      case kp::Kind::Request:
        return request(frame);
      case kp::Kind::Cancel:
        if (current_ && !current_->due && current_->exchange.seq == frame.seq &&
            current_->exchange.fault() != Fault::Late) {
          delay_.cancel();
          const std::shared_ptr<Flight> cancelled = std::move(current_);
          end(cancelled, Undelivered::Cancelled);
          service_.writeCancelled(cancelled->exchange, outbox_);
          queue(std::nullopt);
        }
        return;
      case kp::Kind::Response:
      case kp::Kind::Error:
        service_.note(peer_, "unexpected frame kind " + std::to_string(static_cast<int>(frame.kind)));
        reply(kp::encode({kp::Kind::Error, frame.seq,
                          {{kp::kErrorCode, 3}, {kp::kErrorText, "a client sends requests and cancels"}}}));
        return finish();
    }
  }

  void request(kp::Frame& frame) {
    if (current_) {  // in its delay: the frames after one that awaits the journal wait
      service_.refuse(peer_, frame.seq, frame.fields, outbox_);
      return queue(std::nullopt);
    }
    const auto flight = std::make_shared<Flight>();
    Exchange& exchange = flight->exchange;
    exchange.seq = frame.seq;
    exchange.started = Clock::now();
    exchange.request = std::move(frame.fields);
    current_ = flight;
    flight->decided =
        service_.decide(exchange, peer_, [self = shared_from_this(), flight](journal::Decision decision) {
          self->decided(flight, std::move(decision));
        });
    if (const std::chrono::milliseconds delay = exchange.rule->delay; delay.count() > 0) {
      flight->due = false;
      delay_.expires_after(delay);
      // A wait that had already ended when its exchange was cancelled still runs its
      // handler: the flight tells it from the wait of a later exchange.
      delay_.async_wait([self = shared_from_this(), flight](asio::error_code ec) {
        if (ec || self->closed_ || self->current_ != flight) return;
        flight->due = true;
        self->advance();
        self->process();
      });
    }
    advance();
  }

  // The journal's committed answer, on the I/O thread.
  void decided(const std::shared_ptr<Flight>& flight, journal::Decision decision) {
    flight->exchange.decision = std::move(decision);
    flight->decided = true;
    if (flight->lost) return service_.undelivered(peer_, flight->exchange, *flight->lost);
    advance();
    process();
  }

  // Carries out the current exchange once it is decided and its delay has run out.
  void advance() {
    if (!current_ || !current_->decided || !current_->due) return;
    const std::shared_ptr<Flight> flight = std::move(current_);
    service_.reply(flight->exchange, outbox_);
    stamp();  // the client's idle time starts when its answer is ready
    carryOut(std::move(flight->exchange));
  }

  // An exchange that will not be carried out: undelivered now, or once the journal has
  // decided it.
  // Takes the flight by value, so that `end(std::move(current_), ...)` leaves no current
  // exchange behind to keep the connection open.
  void end(std::shared_ptr<Flight> flight, Undelivered why) {
    if (flight->decided)
      service_.undelivered(peer_, flight->exchange, why);
    else
      flight->lost = why;
  }

  // The current exchange waits for the journal only, not for its delay.
  bool awaitingJournal() const { return current_ && current_->due; }

  // Does what the exchange's rule says; its reply, if any, is already at the end of the
  // outbox.
  void carryOut(Exchange exchange) {
    switch (exchange.rule->action) {
      case Action::Answer:
        if (exchange.fault() == Fault::LoseAfterCommit) {
          service_.undelivered(peer_, exchange, Undelivered::Lost);
          return finish();
        }
        resetting_ = exchange.fault() == Fault::HalfThenReset;
        queue(std::move(exchange));
        if (resetting_) finish();
        return;
      case Action::Malformed: {
        const bool hangUp = exchange.rule->malformation == Malformation::Truncated;
        queue(std::move(exchange));
        if (hangUp) finish();
        return;
      }
      case Action::Drop:
        service_.answered(peer_, exchange);
        return finish();
      case Action::Silent:
        return service_.answered(peer_, exchange);
    }
  }

  void reply(const std::string& bytes) {
    outbox_ += bytes;
    queue(std::nullopt);
  }

  // Marks the end of the reply just added to the outbox.
  void queue(std::optional<Exchange> exchange) {
    replies_.push_back({queued_ + outbox_.size(), std::move(exchange)});
  }

  // Takes no more frames; an exchange still delayed will not be answered, one that awaits
  // the journal still is. The connection closes once the outbox is written.
  void finish() {
    finishing_ = true;
    if (current_ && !current_->due) {
      delay_.cancel();
      end(std::move(current_), Undelivered::Closed);
    }
  }

  void pump() {
    write();
    read();
    if (!finishing_ || closed_ || writing_ || unwritten() > 0 || lingering_ || current_) return;
    if (resetting_) {
      // Closing with a zero linger time resets the connection instead of ending it.
      asio::error_code ignored;
      socket_.set_option(asio::socket_base::linger(true, 0), ignored);
      socket_.close(ignored);
    }
    if (peerDone_ || resetting_) return close(Undelivered::Closed);
    // Half-close and drain: closing with unread bytes would reset the connection and could
    // take the last replies with it.
    asio::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_send, ignored);
    lingering_ = true;
    read();
  }

  // The bytes being written are `sending_`; replies queued meanwhile gather in `outbox_`,
  // and the two swap roles, so a buffer is never touched while the socket writes from it.
  void write() {
    if (writing_ || closed_) return;
    if (sent_ == sending_.size()) {
      if (outbox_.empty()) return;
      queued_ += outbox_.size();
      sending_.swap(outbox_);
      outbox_.clear();
      sent_ = 0;
    }
    writing_ = true;
    socket_.async_write_some(asio::buffer(sending_.data() + sent_, sending_.size() - sent_),
                             [self = shared_from_this()](asio::error_code ec, std::size_t n) {
                               self->writing_ = false;
                               if (self->closed_) return;
                               if (ec) return self->close(Undelivered::Closed);
                               self->sent_ += n;
                               self->written_ += n;
                               self->stamp();
                               self->settle();
                               self->process();
                             });
  }

  // Every reply written in full is answered.
  void settle() {
    while (!replies_.empty() && replies_.front().end <= written_) {
      if (const auto& exchange = replies_.front().exchange) service_.answered(peer_, *exchange);
      replies_.pop_front();
    }
  }

  // The client has `idleTimeout` from each frame it sends and each part of a reply it
  // takes; the time the simulator delays an answer does not count.
  void armIdle(Clock::time_point at) {
    idle_.expires_at(at);
    idle_.async_wait([self = shared_from_this()](asio::error_code ec) {
      if (ec || self->closed_) return;
      const auto idle = self->service_.options().idleTimeout;
      if (self->current_) return self->armIdle(Clock::now() + idle);
      const Clock::time_point deadline = self->lastActivity_ + idle;
      if (Clock::now() < deadline) return self->armIdle(deadline);
      self->service_.note(self->peer_, "idle, closed");
      self->close(Undelivered::Idle);
    });
  }

  Service& service_;
  Sessions& sessions_;
  tcp::socket socket_;
  std::string peer_;
  asio::steady_timer idle_;
  asio::steady_timer delay_;
  Clock::time_point lastActivity_;
  std::array<char, kReadSize> buffer_;
  std::string inbox_;
  std::string outbox_;       // replies not yet handed to the socket
  std::string sending_;      // the replies the socket writes from
  std::size_t sent_ = 0;     // bytes of sending_ written
  std::uint64_t queued_ = 0;   // bytes ever moved from outbox_ to sending_
  std::uint64_t written_ = 0;  // bytes ever written
  std::deque<Reply> replies_;
  std::shared_ptr<Flight> current_;  // read, not yet carried out
  bool reading_ = false;
  bool writing_ = false;
  bool finishing_ = false;  // takes no more frames, closes once its replies are written
  bool lingering_ = false;  // half-closed, waiting for the client's end
  bool peerDone_ = false;   // the client closed or half-closed its side
  bool resetting_ = false;  // resets the connection once its replies are written
  bool closed_ = false;
};

Options withJournalOf(Options options, std::uint16_t port) {
  if (options.journalByPort) options.journal = journal::defaultPath(port).string();
  return options;
}

}  // namespace

struct Server::Impl {
  explicit Impl(Options options)
      // Bound and listening before the journal opens, so that the journal can be named by the port.
      : acceptor(listening(io, options.address, options.port)),
        service(withJournalOf(std::move(options), acceptor.local_endpoint().port()),
                Loop{[this](std::function<void()> work) { asio::post(io, std::move(work)); },
                     [this](bool on) { hold(on); }}) {}

  asio::io_context io{1};  // one thread
  // Held while answers of the journal are awaited, so that a stopping server still takes
  // them in and logs their exchanges.
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> held;
  bool stopping = false;
  std::atomic<bool> ready{false};
  tcp::acceptor acceptor;
  // Declared after the loop, so destroyed before it: the journal hands what it still has
  // queued to a loop that is still there.
  Service service;
  Sessions sessions;
  std::uint16_t port = 0;
  std::string address;  // "127.0.0.1:2000", for the simulator's own lines
  asio::steady_timer acceptRetry{io};
  bool outOfDescriptors = false;
  asio::steady_timer logFlush{io};
  bool logFlushArmed = false;
  asio::signal_set signals{io};
  std::thread thread;

  void accept() {
    acceptor.async_accept([this](asio::error_code ec, tcp::socket socket) {
      if (!acceptor.is_open()) return;
      if (ec == asio::error::no_descriptors || ec == std::errc::too_many_files_open_in_system ||
          ec == asio::error::no_buffer_space || ec == asio::error::no_memory) {
        // Accepting again at once would fail at once, for ever: rest until a client leaves.
        if (!outOfDescriptors) service.note(address, "cannot accept clients (" + ec.message() + "), new ones wait");
        outOfDescriptors = true;
        acceptRetry.expires_after(kAcceptRetry);
        acceptRetry.async_wait([this](asio::error_code e) {
          if (!e) accept();
        });
        return;
      }
      if (!ec) {
        if (outOfDescriptors) service.note(address, "accepting clients again");
        outOfDescriptors = false;
        asio::error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);
        std::make_shared<Session>(service, sessions, std::move(socket))->start();
      }
      accept();
    });
  }

  void flushLogSoon() {
    if (logFlushArmed) return;
    logFlushArmed = true;
    logFlush.expires_after(kLogFlushDelay);
    logFlush.async_wait([this](asio::error_code) {
      logFlushArmed = false;
      service.flushLog();
    });
  }

  void hold(bool on) {
    if (on) {
      held.emplace(io.get_executor());
      return;
    }
    held.reset();
    if (stopping) endLoop();
  }

  // Stops accepting and ends every connection (their open exchanges undelivered); the loop
  // ends once the journal has answered what it was asked.
  void shutdown() {
    stopping = true;
    ready = false;
    asio::error_code ignored;
    acceptor.close(ignored);
    acceptRetry.cancel();
    signals.cancel(ignored);
    const Sessions open = std::move(sessions);
    sessions.clear();
    for (const auto& [raw, weak] : open)
      if (const auto session = weak.lock()) session->close(Undelivered::Stopped);
    if (service.awaited() == 0) endLoop();
  }

  void endLoop() {
    service.flushLog();
    io.stop();
  }
};

Server::Server(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {
  Impl& d = *impl_;
  d.service.onLogBatch([&d] { d.flushLogSoon(); });
  const tcp::endpoint bound = d.acceptor.local_endpoint();
  d.port = bound.port();
  d.address = bound.address().to_string() + ":" + std::to_string(bound.port());
  d.accept();
  d.ready = true;
  if (d.service.options().stopOnSignals) stopOnSignals(d.signals, [this] { stop(); });
}

Server::~Server() {
  stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

std::uint16_t Server::port() const { return impl_->port; }

const std::string& Server::journal() const { return impl_->service.options().journal; }

const Options& Server::options() const { return impl_->service.options(); }

bool Server::ready() const { return impl_->ready; }

bool Server::withJournal(JournalWork work, std::function<void(const std::string&)> done) {
  if (!impl_->service.hasJournal()) return false;
  impl_->service.withJournal(std::move(work), std::move(done));
  return true;
}

void Server::run() { impl_->io.run(); }

void Server::start() {
  impl_->thread = std::thread([this] { impl_->io.run(); });
}

void Server::stop() {
  asio::post(impl_->io, [impl = impl_.get()] { impl->shutdown(); });
}

}  // namespace zenthor
