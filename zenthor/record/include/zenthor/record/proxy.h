#pragma once
// The recording proxy: listens like Zenthor, forwards every byte of every connection to a
// payment service and back unchanged and as soon as it arrives, and writes what went over
// the wire to a cassette (cassette.h). docs/zenthor-record.md.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace zenthor::record {

struct ProxyOptions {
  std::string address = "127.0.0.1";
  std::uint16_t port = 2000;  // 0 picks a free one; see Proxy::port()
  std::string serviceHost;    // where the real service listens
  std::uint16_t servicePort = 0;
  std::string cassette;  // a new file
  // One line per connection event (UTF-8, no line end), on the serving thread; unset: stdout.
  std::function<void(const std::string&)> log;
  bool stopOnSignals = false;  // run() also ends on SIGINT and SIGTERM
};

class Proxy {
 public:
  // Resolves the service, binds, listens and makes the cassette. Throws std::system_error
  // for the address, port or service name, CassetteError for the cassette.
  explicit Proxy(ProxyOptions options);
  ~Proxy();  // stop(), join, and everything recorded is committed
  Proxy(const Proxy&) = delete;
  Proxy& operator=(const Proxy&) = delete;

  std::uint16_t port() const;
  void run();    // on the calling thread until stop()
  void start();  // on a thread of its own
  void stop();   // closes every connection; from any thread
  // Blocks until everything seen so far is committed to the cassette.
  void flush();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zenthor::record
