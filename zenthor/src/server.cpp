#include "zenthor/server.h"

#include <asio.hpp>
#include <atomic>
#include <deque>
#include <iostream>
#include <mutex>
#include <thread>

#include "answer.h"
#include "host/codec.h"

namespace zenthor {

namespace kp = kestlink::protocol;
using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// What every session shares.
struct Service {
  Options options;
  std::atomic<std::uint32_t> stan{0};
  std::mutex logMutex;

  void log(const std::string& line) {
    if (options.log) return options.log(line);
    std::lock_guard lock(logMutex);
    std::cout << line << std::endl;  // flushed: scripts read the lines as they come
  }
};

std::string peerOf(const tcp::socket& socket) {
  asio::error_code ec;
  const tcp::endpoint peer = socket.remote_endpoint(ec);
  return ec ? "?" : peer.address().to_string() + ":" + std::to_string(peer.port());
}

std::tm localNow() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  ::localtime_r(&now, &tm);
  return tm;
}

std::string timestamp(const std::tm& tm = localNow()) {
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &tm);
  return buffer;
}

std::string describeRequest(const kp::Fields& request) {
  std::string out;
  if (const auto op = request.find(25); op != request.end())
    out += " op=" + std::to_string(std::get<std::int32_t>(op->second));
  if (const auto amount = request.find(0); amount != request.end())
    out += " amount=" + host::cp1251::toUtf8(std::get<std::string>(amount->second));
  return out;
}

const char* malformationName(Malformation kind) {
  switch (kind) {
    case Malformation::BadMagic: return "bad-magic";
    case Malformation::Partial: return "partial";
    case Malformation::Truncated: return "truncated";
    case Malformation::Oversize: return "oversize";
    case Malformation::LongText: return "long-text";
    case Malformation::UnknownId: return "unknown-id";
    case Malformation::BadInteger: return "bad-integer";
    case Malformation::WrongSeq: return "wrong-seq";
  }
  return "?";
}

// One client connection. It keeps itself alive through its pending handlers; all of it runs
// on the server's one I/O thread, so a session that is silent or sends garbage only ever
// holds its own socket.
class Session : public std::enable_shared_from_this<Session> {
  static constexpr std::size_t kMaxQueuedReplies = 64;

 public:
  Session(Service& server, tcp::socket socket)
      : server_(server), socket_(std::move(socket)), peer_(peerOf(socket_)),
        idle_(socket_.get_executor()), delay_(socket_.get_executor()) {}

  void start() {
    armIdle();
    read();
  }

 private:
  struct Pending {
    std::uint32_t seq;
    kp::Fields request;
    const Rule* rule;
    Clock::time_point started;
  };

  void read() {
    socket_.async_read_some(asio::buffer(buffer_), [self = shared_from_this()](asio::error_code ec, std::size_t n) {
      if (ec || self->closed_) return self->close();
      self->inbox_.append(self->buffer_.data(), n);
      self->process();
      if (!self->closed_) self->read();
    });
  }

  void process() {
    while (!closed_ && !closing_) {
      const kp::DecodeResult r = kp::decode(inbox_);
      if (r.state == kp::DecodeResult::State::NeedMore) return;
      if (r.state == kp::DecodeResult::State::Bad) {
        // The stream has lost its frame boundaries: say why, then hang up.
        const std::string why = kp::describe(r.error);
        server_.log(timestamp() + " " + peer_ + " bad frame: " + why);
        kp::Frame error{kp::Kind::Error, 0, {{kp::kErrorCode, 1}, {kp::kErrorText, why}}};
        send(kp::encode(error));
        closing_ = true;
        return;
      }
      inbox_.erase(0, r.size);
      armIdle();
      handle(r.frame);
    }
  }

  void handle(const kp::Frame& frame) {
    switch (frame.kind) {
      case kp::Kind::Request: {
        if (pending_) {
          send(kp::encode({kp::Kind::Error, frame.seq,
                           {{kp::kErrorCode, 2}, {kp::kErrorText, "exchange already in progress"}}}));
          return;
        }
        const Rule& rule = server_.options.rules.pick(frame.fields);
        pending_ = Pending{frame.seq, frame.fields, &rule, Clock::now()};
        if (rule.delay.count() == 0) return act();
        delay_.expires_after(rule.delay);
        delay_.async_wait([self = shared_from_this()](asio::error_code ec) {
          if (!ec && !self->closed_) self->act();
        });
        return;
      }
      case kp::Kind::Cancel:
        if (pending_ && pending_->seq == frame.seq) {
          delay_.cancel();
          logDone("status=53 cancelled");
          send(kp::encode({kp::Kind::Response, frame.seq, cancelledResponse(pending_->request)}));
          pending_.reset();
        }
        return;
      case kp::Kind::Response:
      case kp::Kind::Error:
        server_.log(timestamp() + " " + peer_ + " unexpected frame kind " +
                    std::to_string(static_cast<int>(frame.kind)));
        send(kp::encode({kp::Kind::Error, frame.seq,
                         {{kp::kErrorCode, 3}, {kp::kErrorText, "a client sends requests and cancels"}}}));
        closing_ = true;
        return;
    }
  }

  void act() {
    const Pending p = std::move(*pending_);
    const Rule& rule = *p.rule;
    pending_.reset();
    if (rule.action == Action::Silent) return logDone(p, "silent");
    if (rule.action == Action::Drop) {
      logDone(p, "dropped");
      return close();
    }
    const HostNumbers numbers{++server_.stan, localNow()};
    const kp::Fields fields = respond(p.request, rule, numbers);
    const std::string good = kp::encode({kp::Kind::Response, p.seq, fields});
    // The line goes out before the reply, so a client that has its reply finds it logged.
    if (rule.action == Action::Malformed) {
      logDone(p, std::string("malformed ") + malformationName(rule.malformation), numbers.when);
      send(malformedReply(rule.malformation, p.seq, good));
      if (rule.malformation == Malformation::Truncated) closing_ = true;
      return;
    }
    std::string line = "status=" + std::to_string(rule.status);
    for (const auto& [id, name] : {std::pair{14, "rrn"}, {13, "auth"}})
      if (const auto it = fields.find(id); it != fields.end())
        line += std::string(" ") + name + "=" + std::get<std::string>(it->second);
    logDone(p, line, numbers.when);
    send(good);
  }

  void logDone(const Pending& p, const std::string& result, const std::tm& when = localNow()) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - p.started);
    server_.log(timestamp(when) + " " + peer_ + " #" + std::to_string(p.seq) + describeRequest(p.request) +
                " -> " + result + " " + std::to_string(ms.count()) + "ms");
  }
  void logDone(const std::string& result) { logDone(*pending_, result); }

  void send(std::string bytes) {
    // A client that keeps sending without reading its replies would make the queue grow.
    if (outbox_.size() >= kMaxQueuedReplies) {
      server_.log(timestamp() + " " + peer_ + " not reading its replies, closed");
      return close();
    }
    outbox_.push_back(std::move(bytes));
    if (outbox_.size() == 1) write();
  }

  void write() {
    asio::async_write(socket_, asio::buffer(outbox_.front()),
                      [self = shared_from_this()](asio::error_code ec, std::size_t) {
                        if (ec || self->closed_) return self->close();
                        self->outbox_.pop_front();
                        if (!self->outbox_.empty()) return self->write();
                        if (self->closing_) return self->close();
                        self->armIdle();
                      });
  }

  // A client gets `idleTimeout` for each frame it sends and each reply it takes; the time
  // the service itself spends on a delayed answer does not count.
  void armIdle() {
    idle_.expires_after(server_.options.idleTimeout);
    idle_.async_wait([self = shared_from_this()](asio::error_code ec) {
      if (ec || self->closed_) return;
      if (self->pending_ && self->outbox_.empty()) return self->armIdle();
      self->server_.log(timestamp() + " " + self->peer_ + " idle, closed");
      self->close();
    });
  }

  void close() {
    if (closed_) return;
    closed_ = true;
    asio::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
    idle_.cancel();
    delay_.cancel();
  }

  Service& server_;
  tcp::socket socket_;
  std::string peer_;
  asio::steady_timer idle_;
  asio::steady_timer delay_;
  std::array<char, 16 * 1024> buffer_;
  std::string inbox_;
  std::deque<std::string> outbox_;
  std::optional<Pending> pending_;
  bool closing_ = false;  // close once the outbox is written
  bool closed_ = false;
};

}  // namespace

struct Server::Impl {
  Service service;
  asio::io_context io;
  tcp::acceptor acceptor{io};
  asio::signal_set signals{io};
  std::thread thread;

  void accept() {
    acceptor.async_accept([this](asio::error_code ec, tcp::socket socket) {
      if (!acceptor.is_open()) return;
      if (!ec) {
        asio::error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);
        std::make_shared<Session>(service, std::move(socket))->start();
      }
      accept();
    });
  }
};

Server::Server(Options options) : impl_(std::make_unique<Impl>()) {
  impl_->service.options = std::move(options);
  const tcp::endpoint endpoint(asio::ip::make_address(impl_->service.options.address), impl_->service.options.port);
  impl_->acceptor.open(endpoint.protocol());
  impl_->acceptor.set_option(tcp::acceptor::reuse_address(true));
  impl_->acceptor.bind(endpoint);
  impl_->acceptor.listen();
  impl_->accept();
  if (impl_->service.options.stopOnSignals) {
    impl_->signals.add(SIGINT);
    impl_->signals.add(SIGTERM);
    impl_->signals.async_wait([this](asio::error_code ec, int) {
      if (!ec) stop();
    });
  }
}

Server::~Server() {
  stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

std::uint16_t Server::port() const { return impl_->acceptor.local_endpoint().port(); }

void Server::run() { impl_->io.run(); }

void Server::start() {
  impl_->thread = std::thread([this] { impl_->io.run(); });
}

void Server::stop() { impl_->io.stop(); }

}  // namespace zenthor
