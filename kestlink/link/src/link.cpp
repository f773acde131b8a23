#include "kestlink/link.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "host/codec.h"
#include "wait.h"

namespace kestlink {

namespace kp = protocol;
using detail::Clock;
using detail::Wait;

namespace {

Error error(std::int32_t code, const std::string& utf8) {
  return {code, host::cp1251::fromUtf8(utf8)};
}

Outcome outcome(std::int32_t status, const Error& e) {
  Outcome o;
  o.status = status;
  o.errorCode = e.code;
  o.errorText = e.text;
  return o;
}

std::string systemText(int err) { return std::strerror(err); }

// A year stands for "no limit" and keeps the deadline from overflowing.
Clock::time_point deadlineAfter(std::chrono::milliseconds limit) {
  return Clock::now() + std::min<std::chrono::milliseconds>(limit, std::chrono::hours(24 * 365));
}

// One name lookup, shared by the thread that makes it and the caller that may stop
// waiting for it.
struct Lookup {
  int doneFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  std::atomic<bool> done{false};
  int rc = EAI_FAIL;
  addrinfo* list = nullptr;
  Lookup() {
    if (doneFd < 0) throw std::runtime_error("eventfd: " + systemText(errno));
  }
  ~Lookup() {
    if (list) ::freeaddrinfo(list);
    ::close(doneFd);
  }
};

// What one wait-driven step ended in.
enum class Step { Done, Failed, Cancelled, TimedOut };

}  // namespace

struct Link::Impl {
  int fd = -1;
  int wakeFd = -1;
  std::vector<sockaddr_storage> addresses;
  std::vector<socklen_t> addressSizes;
  std::string target;  // "host:port" for texts
  Error connectError;
  std::uint32_t seq = 0;
  std::string inbox;  // bytes received past the last whole frame
  bool waiting = false;
  std::atomic<bool> cancelRequested{false};
  std::atomic<bool> wakePending{false};  // wakeFd may hold a count: read it before waiting
  bool closeRequested = false;

  Impl() {
    wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd < 0) throw std::runtime_error("eventfd: " + systemText(errno));
    connectError = error(kErrNotConnected, "Соединение с сервером не установлено");
  }
  ~Impl() {
    closeSocket();
    ::close(wakeFd);
  }

  void closeSocket() {
    if (fd >= 0) ::close(fd);
    fd = -1;
    inbox.clear();
  }

  void drainWake() {
    wakePending = false;
    std::uint64_t n;
    while (::read(wakeFd, &n, sizeof n) > 0) {
    }
  }

  // Starts a wait of connect() or exchange(): an earlier cancel no longer counts.
  void beginWait() {
    waiting = true;
    cancelRequested = false;
    if (wakePending) drainWake();
  }

  // One wait, with the outcome of a cancel folded in.
  Step wait(bool forWrite, Clock::time_point deadline) {
    for (;;) {
      if (cancelRequested) return Step::Cancelled;
      switch (detail::waitFor(fd, forWrite, wakeFd, deadline)) {
        case Wait::Ready: return Step::Done;
        case Wait::TimedOut: return Step::TimedOut;
        case Wait::Woken: drainWake(); break;  // the loop head looks at the flag
      }
    }
  }

  Error resolve(std::string_view host, std::string_view port, Clock::time_point deadline) {
    addresses.clear();
    addressSizes.clear();
    target = std::string(host) + ":" + std::string(port);
    int number = 0;
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), number);
    if (port.empty() || ec != std::errc() || end != port.data() + port.size() || number < 1 ||
        number > 65535)
      return error(kErrBadPort, "Неверный номер порта: \"" + std::string(port) + "\"");
    const std::string hostText(host);
    if (hostText.empty()) return error(kErrResolve, "Не удаётся найти адрес сервера \"\": " + std::string(::gai_strerror(EAI_NONAME)));

    // The resolver may take long (a name server that does not answer): it runs on a thread
    // of its own while this one waits like any other step, so the time limit, a cancel and
    // the host program's events all go on. A lookup given up on finishes unseen.
    auto lookup = std::make_shared<Lookup>();
    std::thread([lookup, hostText, portText = std::to_string(number)] {
      addrinfo hints{};
      hints.ai_family = AF_UNSPEC;
      hints.ai_socktype = SOCK_STREAM;
      hints.ai_flags = AI_NUMERICSERV;
      lookup->rc = ::getaddrinfo(hostText.c_str(), portText.c_str(), &hints, &lookup->list);
      lookup->done.store(true, std::memory_order_release);
      const std::uint64_t one = 1;
      [[maybe_unused]] ssize_t n = ::write(lookup->doneFd, &one, sizeof one);
    }).detach();
    while (!lookup->done.load(std::memory_order_acquire)) {
      if (cancelRequested) return error(kErrConnect, "Операция прервана");
      switch (detail::waitFor(lookup->doneFd, false, wakeFd, deadline)) {
        case Wait::Ready: break;  // the loop head sees the lookup done
        case Wait::Woken: drainWake(); break;
        case Wait::TimedOut: return error(kErrResolve, "Нет ответа при поиске адреса сервера \"" + hostText + "\"");
      }
    }
    if (lookup->rc != 0)
      return error(kErrResolve, "Не удаётся найти адрес сервера \"" + hostText + "\": " + ::gai_strerror(lookup->rc));
    for (const addrinfo* a = lookup->list; a; a = a->ai_next) {
      sockaddr_storage s{};
      std::memcpy(&s, a->ai_addr, a->ai_addrlen);
      addresses.push_back(s);
      addressSizes.push_back(a->ai_addrlen);
    }
    return {};
  }

  // Tries every resolved address in turn until one accepts.
  Error open(Clock::time_point deadline) {
    closeSocket();
    std::string reason = "нет адресов";
    for (std::size_t i = 0; i < addresses.size(); ++i) {
      const auto* addr = reinterpret_cast<const sockaddr*>(&addresses[i]);
      fd = ::socket(addr->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      if (fd < 0) {
        reason = systemText(errno);
        continue;
      }
      int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      int err = ::connect(fd, addr, addressSizes[i]) == 0 ? 0 : errno;
      if (err == EINPROGRESS) {
        switch (wait(true, deadline)) {
          case Step::Done: {
            socklen_t len = sizeof err;
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
            break;
          }
          case Step::Cancelled:
            closeSocket();
            return error(kErrConnect, "Операция прервана");
          case Step::TimedOut:
          case Step::Failed:
            closeSocket();
            return error(kErrConnect, "Нет ответа от сервера " + target);
        }
      }
      if (err == 0) return {};
      reason = systemText(err);
      closeSocket();
    }
    return error(kErrConnect, "Нет соединения с сервером " + target + ": " + reason);
  }

  Step sendAll(std::string_view bytes, Clock::time_point deadline) {
    while (!bytes.empty()) {
      const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return Step::Failed;
      if (Step s = wait(true, deadline); s != Step::Done) return s;
    }
    return Step::Done;
  }

  // Tells the service to abandon the exchange, when the socket takes it at once.
  void sendCancel() {
    if (fd < 0) return;
    const std::string bytes = kp::encode({kp::Kind::Cancel, seq, {}});
    [[maybe_unused]] ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  }

  // Receives until a whole frame is in `frame`.
  Outcome receive(kp::Frame& frame, Clock::time_point deadline, bool& complete) {
    complete = false;
    char buffer[16 * 1024];
    for (;;) {
      kp::DecodeResult r = kp::decode(inbox);
      if (r.state == kp::DecodeResult::State::Complete) {
        inbox.erase(0, r.size);
        frame = std::move(r.frame);
        complete = true;
        return {};
      }
      if (r.state == kp::DecodeResult::State::Bad)
        return outcome(kp::status::kUndetermined,
                       error(kErrMalformedReply, "Некорректный ответ сервера: " + kp::describe(r.error)));
      // Waiting first saves a read that could only fail while the service works.
      switch (wait(false, deadline)) {
        case Step::Done: break;
        case Step::Cancelled: return cancelled();
        case Step::TimedOut: return timedOut();
        case Step::Failed: return lost();
      }
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n > 0) {
        inbox.append(buffer, static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
      const std::string why = n == 0 ? "" : ": " + systemText(errno);
      return outcome(kp::status::kNoConnection,
                     error(kErrConnectionLost, inbox.empty()
                                                   ? "Соединение с сервером разорвано" + why
                                                   : "Соединение с сервером разорвано посреди ответа" + why));
    }
  }

  Outcome cancelled() {
    sendCancel();
    Outcome o;
    o.status = kp::status::kCancelled;
    o.errorText = host::cp1251::fromUtf8("Операция прервана");
    return o;
  }

  Outcome timedOut() {
    sendCancel();
    return outcome(kp::status::kUndetermined, error(kErrTimeout, "Истекло время ожидания ответа сервера"));
  }

  Outcome lost() {
    return outcome(kp::status::kNoConnection,
                   error(kErrConnectionLost, "Соединение с сервером разорвано: " + systemText(errno)));
  }

  // The response's fields become the outcome's as they were decoded; the frame-level
  // error fields leave them for the outcome's error.
  Outcome answer(kp::Frame& frame) {
    Outcome o;
    o.response = std::move(frame.fields);
    if (auto c = o.response.extract(kp::kErrorCode)) o.errorCode = std::max(0, std::get<std::int32_t>(c.mapped()));
    if (auto t = o.response.extract(kp::kErrorText)) o.errorText = std::move(std::get<std::string>(t.mapped()));
    if (const auto* s = kp::valueOf<std::int32_t>(o.response, kp::field::kStatus)) o.status = *s;
    if (frame.kind == kp::Kind::Error && o.errorCode == 0) {
      o.errorCode = kErrService;
      if (o.errorText.empty()) o.errorText = host::cp1251::fromUtf8("Сервер отклонил запрос");
    }
    return o;
  }

  Outcome exchange(const kp::Fields& request, Clock::time_point deadline) {
    // Sequence 0 stands for the connection as a whole in error frames.
    const std::uint32_t next = seq == UINT32_MAX ? 1 : seq + 1;
    std::string bytes;
    try {
      bytes = kp::encode({kp::Kind::Request, next, request});
    } catch (const std::invalid_argument& e) {
      return outcome(kp::status::kUndetermined, error(kErrBadRequest, std::string("Некорректный запрос: ") + e.what()));
    }
    if (fd < 0) {
      if (addresses.empty()) return outcome(kp::status::kNoConnection, connectError);
      if (Error e = open(deadline)) {
        if (cancelRequested) return cancelled();
        return outcome(kp::status::kNoConnection, e);
      }
    }
    seq = next;
    switch (sendAll(bytes, deadline)) {
      case Step::Done: break;
      case Step::Cancelled: return cancelled();
      case Step::TimedOut: return timedOut();
      case Step::Failed: return lost();
    }
    for (;;) {
      kp::Frame frame;
      bool complete = false;
      Outcome o = receive(frame, deadline, complete);
      if (!complete) return o;
      if (frame.kind != kp::Kind::Response && frame.kind != kp::Kind::Error)
        return outcome(kp::status::kUndetermined,
                       error(kErrMalformedReply, "Некорректный ответ сервера: кадр вида " +
                                                     std::to_string(static_cast<int>(frame.kind))));
      if (frame.seq == seq) return answer(frame);
      // An answer to an exchange given up earlier; an error frame without a sequence
      // number (0) concerns this connection as a whole.
      if (frame.seq == 0 && frame.kind == kp::Kind::Error) return answer(frame);
    }
  }
};

Link::Link() : impl_(new Impl) {}

Link::~Link() { delete impl_; }

Error Link::connect(std::string_view host, std::string_view port, std::chrono::milliseconds limit) {
  impl_->closeSocket();
  impl_->closeRequested = false;
  const Clock::time_point deadline = deadlineAfter(limit);
  impl_->beginWait();
  Error e = impl_->resolve(host, port, deadline);
  if (!e) e = impl_->open(deadline);
  impl_->waiting = false;
  impl_->connectError = e ? e : error(kErrNotConnected, "Соединение с сервером не установлено");
  if (impl_->closeRequested) {
    impl_->closeSocket();
    impl_->closeRequested = false;
  }
  return e;
}

Outcome Link::exchange(const protocol::Fields& request, std::chrono::milliseconds limit) {
  Impl& d = *impl_;
  if (d.waiting)
    return outcome(kp::status::kUndetermined, error(kErrBusy, "Предыдущий обмен ещё не завершён"));
  const Clock::time_point deadline = deadlineAfter(limit);
  d.beginWait();
  d.closeRequested = false;
  Outcome o = d.exchange(request, deadline);
  d.waiting = false;
  // Only a whole response leaves the stream at a frame boundary worth keeping.
  if (o.errorCode == kErrTimeout || o.errorCode == kErrConnectionLost ||
      o.errorCode == kErrMalformedReply || o.status == kp::status::kCancelled || d.closeRequested) {
    d.closeSocket();
    d.closeRequested = false;
  }
  return o;
}

void Link::cancel() {
  impl_->cancelRequested = true;
  impl_->wakePending = true;
  const std::uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(impl_->wakeFd, &one, sizeof one);
}

void Link::close() {
  if (impl_->waiting) {
    impl_->closeRequested = true;
    cancel();
    return;
  }
  impl_->closeSocket();
}

bool Link::connected() const { return impl_->fd >= 0; }

}  // namespace kestlink
