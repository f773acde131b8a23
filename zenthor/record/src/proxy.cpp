/*
 * Records the traffic between tills and a service by standing between them as a TCP proxy. Impl
 * owns one io_context and accepts till connections. For each one it creates a Session, which dials
 * the resolved service and then pumps bytes both ways, cutting each direction's chunks into
 * protocol frames that go to the cassette as events. Sessions stay alive through shared_ptr
 * captures in their handlers and through the shared set, and each leaves the set when it closes.
 * Proxy runs the context either on the caller's thread (run) or on its own thread (start). stop
 * posts shutDown to that context, which closes the acceptor, the signals and every session and
 * then stops the context.
 */
#include "zenthor/record/proxy.h"

#include <asio.hpp>
#include <iostream>
#include <thread>
#include <unordered_set>

#include "listening.h"
#include "zenthor/record/cassette.h"

namespace zenthor::record {

namespace kp = kestlink::protocol;
using asio::ip::tcp;

namespace {

// Each direction reads at most this many bytes before forwarding them, and its buffer has this
// size.
constexpr std::size_t kReadSize = 64 * 1024;

// Gives "?" when the socket has no peer address to report, for example once it has been reset.
std::string peerOf(const tcp::socket& socket) {
  asio::error_code ec;
  const tcp::endpoint peer = socket.remote_endpoint(ec);
  return ec ? "?" : peer.address().to_string() + ":" + std::to_string(peer.port());
}

class Session;
using Sessions = std::unordered_set<std::shared_ptr<Session>>;

// One till's connection and the proxy's own to the service. Each direction reads a chunk,
// writes it on unchanged, and only then reads the next, so a side that does not read holds
// the other back as it would without the proxy. The chunks are cut into frames for the
// cassette beside the forwarding, never in its way.
class Session : public std::enable_shared_from_this<Session> {
 public:
  // The service socket takes the till socket's executor, so both sides' handlers run on the same
  // io_context. log_ keeps a reference, so the function passed in must outlive the session; here
  // it is the proxy's options.log.
  Session(tcp::socket till, Sessions& sessions, CassetteWriter& cassette,
          const std::function<void(const std::string&)>& log)
      : till_(std::move(till)), service_(till_.get_executor()), sessions_(sessions), cassette_(cassette), log_(log),
        client_(peerOf(till_)) {}

  // Must be called once the session is owned by a shared_ptr, because shared_from_this keeps it
  // alive through the connect. The cassette connection is opened only after the service answers,
  // so a failed connect leaves nothing but a log line.
  void start(const tcp::resolver::results_type& endpoints, const std::string& serviceName) {
    asio::async_connect(service_, endpoints,
                        [self = shared_from_this(), serviceName](const asio::error_code& ec, const tcp::endpoint&) {
                          if (ec) {
                            self->log_(self->client_ + " cannot reach " + serviceName + ": " + ec.message());
                            self->close();
                            return;
                          }
                          self->connection_ = self->cassette_.open(self->client_, serviceName, nowMicros());
                          // Nagle is turned off on both sides, so small frames are passed on at
                          // once instead of being held back.
                          for (tcp::socket* s : {&self->till_, &self->service_}) s->set_option(tcp::no_delay(true));
                          self->pump(self->toService_);
                          self->pump(self->toTill_);
                        });
  }

  // Closing twice does nothing. shared_from_this makes a temporary owner, so the object survives
  // its own erase from the set until the call returns.
  void close() {
    if (closed_) return;
    closed_ = true;
    asio::error_code ignored;
    for (tcp::socket* s : {&till_, &service_}) s->close(ignored);
    sessions_.erase(shared_from_this());
  }

 private:
  struct Direction {
    Direction(Side side, tcp::socket& from, tcp::socket& to) : side(side), from(from), to(to) {}
    Side side;
    tcp::socket& from;
    tcp::socket& to;
    // The buffer is filled again only from the write's completion handler, so the bytes being
    // written and the bytes being recorded are never overwritten while in use.
    std::array<char, kReadSize> buffer{};
    std::string pending;  // bytes of a frame not yet whole
    bool broken = false;  // bytes that are no frame came: the rest is kept as it comes
    bool done = false;
  };

  void pump(Direction& d) {
    // d is a member of the session captured by reference; the self copy keeps the session, and
    // with it d, alive.
    d.from.async_read_some(asio::buffer(d.buffer), [self = shared_from_this(), &d](const asio::error_code& ec,
                                                                                  std::size_t n) {
      // Handlers that run after close do nothing more, so a closed session just loses its last
      // owners.
      if (self->closed_) return;
      if (ec) {
        // End of file counts as a clean close; any other read error counts as a failure.
        self->ended(d, ec == asio::error::eof);
        return;
      }
      asio::async_write(d.to, asio::buffer(d.buffer.data(), n),
                        [self, &d](const asio::error_code& wec, std::size_t) {
                          if (self->closed_) return;
                          if (wec) return self->ended(d, false);
                          self->pump(d);
                        });
      // Recording happens after the write is queued, so decoding never delays forwarding.
      self->record(d, std::string_view(d.buffer.data(), n));
    });
  }

  // Bytes gather in pending until decode finds a whole frame. Each whole frame becomes a Frame
  // event with its exact bytes, and the loop takes every frame in a chunk. After one Bad result
  // the direction stays broken, and each later chunk is stored raw as a Broken event.
  void record(Direction& d, std::string_view bytes) {
    const std::int64_t now = nowMicros();
    if (d.broken) return add(d, What::Broken, std::string(bytes), now, "after bytes that were no frame");
    d.pending += bytes;
    for (;;) {
      kp::DecodeResult r = kp::decode(d.pending);
      if (r.state == kp::DecodeResult::State::NeedMore) return;
      if (r.state == kp::DecodeResult::State::Bad) {
        d.broken = true;
        // Only the bytes from the bad frame onward are still pending, because whole frames were
        // already erased. They go out as one event, with the decoder's description as the note.
        // The moved-from string is then cleared so it is known to be empty.
        add(d, What::Broken, std::move(d.pending), now, kp::describe(r.error));
        d.pending.clear();
        return;
      }
      // The frame's bytes are copied out before they are erased from pending.
      Event e = event(d, What::Frame, d.pending.substr(0, r.size), now);
      e.frame = std::move(r.frame);
      cassette_.add(std::move(e));
      d.pending.erase(0, r.size);
    }
  }

  Event event(const Direction& d, What what, std::string bytes, std::int64_t time) const {
    Event e;
    e.connection = connection_;
    e.side = d.side;
    e.what = what;
    e.time = time;
    e.bytes = std::move(bytes);
    return e;
  }

  void add(const Direction& d, What what, std::string bytes, std::int64_t time, std::string note = {}) {
    Event e = event(d, what, std::move(bytes), time);
    e.note = std::move(note);
    cassette_.add(std::move(e));
  }

  // A side closed (cleanly or not): what it left of a frame and its close go to the
  // cassette, its close goes on to the other side, and once both sides are done, or
  // either failed, the session ends.
  void ended(Direction& d, bool cleanly) {
    // A failed read and a failed write can both report the same direction's end; done turns the
    // second report into a no-op.
    if (d.done) return;
    d.done = true;
    const std::int64_t now = nowMicros();
    if (!d.pending.empty()) add(d, What::Partial, std::move(d.pending), now, "cut short by the close");
    add(d, What::Close, {}, now, cleanly ? "" : "connection failed");
    asio::error_code ignored;
    // Only the sending half of the destination is shut, so the opposite direction keeps flowing
    // until it ends too.
    d.to.shutdown(tcp::socket::shutdown_send, ignored);
    // For example: the till closes cleanly, so toService_ is done and the service sees the
    // half-close. When the service then closes, toTill_ is done as well, and the session closes.
    if (!cleanly || (toService_.done && toTill_.done)) close();
  }

  tcp::socket till_, service_;
  Sessions& sessions_;
  CassetteWriter& cassette_;
  const std::function<void(const std::string&)>& log_;
  std::string client_;
  // The cassette's id for this connection, set once the service is reached, before either pump
  // starts.
  std::int64_t connection_ = 0;
  bool closed_ = false;
  // These are declared after the sockets, so the references they hold point to sockets that are
  // already built. The side names where the bytes come from.
  Direction toService_{Side::Till, till_, service_};
  Direction toTill_{Side::Service, service_, till_};
};

}  // namespace

struct Proxy::Impl {
  ProxyOptions options;
  asio::io_context io;
  tcp::acceptor acceptor{io};
  tcp::resolver::results_type service;
  std::string serviceName;
  CassetteWriter cassette;
  asio::signal_set signals{io};
  Sessions sessions;
  std::thread thread;

  // options is declared before cassette, so the cassette is built from the moved options. The
  // synchronous resolve throws if the host cannot be resolved, which makes construction fail. The
  // service address is resolved only this once.
  explicit Impl(ProxyOptions o) : options(std::move(o)), cassette(options.cassette) {
    if (!options.log) options.log = [](const std::string& line) { std::cout << line << std::endl; };
    serviceName = options.serviceHost + ":" + std::to_string(options.servicePort);
    service = tcp::resolver(io).resolve(options.serviceHost, std::to_string(options.servicePort));
    acceptor = listening(io, options.address, options.port);
    accept();
    if (options.stopOnSignals) stopOnSignals(signals, [this] { shutDown(); });
  }

  void accept() {
    acceptor.async_accept([this](const asio::error_code& ec, tcp::socket socket) {
      // Once shutDown closes the acceptor, the pending accept completes with an error, and this
      // check keeps the loop from starting again.
      if (!acceptor.is_open()) return;
      if (!ec) {
        auto session = std::make_shared<Session>(std::move(socket), sessions, cassette, options.log);
        sessions.insert(session);
        session->start(service, serviceName);
        accept();
      } else {
        // Out of descriptors and the like: try again shortly, the client waits in the queue.
        auto timer = std::make_shared<asio::steady_timer>(io, std::chrono::milliseconds(50));
        // The handler holds a copy of the timer pointer, which keeps the timer alive until it
        // fires.
        timer->async_wait([this, timer](const asio::error_code&) { accept(); });
      }
    });
  }

  void shutDown() {
    asio::error_code ignored;
    acceptor.close(ignored);
    signals.cancel(ignored);
    // The loop walks a copy of the set, because each close erases its own session from the set.
    for (const auto& session : Sessions(sessions)) session->close();
    io.stop();
  }
};

Proxy::Proxy(ProxyOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}

Proxy::~Proxy() {
  stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

std::uint16_t Proxy::port() const { return impl_->acceptor.local_endpoint().port(); }

void Proxy::run() { impl_->io.run(); }

void Proxy::start() {
  impl_->thread = std::thread([this] { impl_->io.run(); });
}

// The shutdown is posted so that it runs on the io thread among the handlers. If the context has
// already stopped, stop returns without waiting. Otherwise it joins the start() thread, except
// when called from that thread, where joining would deadlock.
void Proxy::stop() {
  asio::post(impl_->io, [impl = impl_.get()] { impl->shutDown(); });
  if (impl_->io.stopped()) return;
  if (impl_->thread.joinable() && impl_->thread.get_id() != std::this_thread::get_id()) impl_->thread.join();
}

void Proxy::flush() { impl_->cassette.flush(); }

}  // namespace zenthor::record
