#pragma once
// How the simulator, the recording proxy and the replay take their port and their stop signal.
#include <asio.hpp>
#include <csignal>
#include <cstdint>
#include <functional>
#include <string>

namespace zenthor {

// Bound to address:port (port 0 picks one) and listening; reuse_address, so that a restart
// need not wait for the old connections' TIME_WAIT.
inline asio::ip::tcp::acceptor listening(asio::io_context& io, const std::string& address, std::uint16_t port) {
  const asio::ip::tcp::endpoint endpoint(asio::ip::make_address(address), port);
  asio::ip::tcp::acceptor acceptor(io);
  acceptor.open(endpoint.protocol());
  acceptor.set_option(asio::ip::tcp::acceptor::reuse_address(true));
  acceptor.bind(endpoint);
  acceptor.listen();
  return acceptor;
}

// Runs `stop` on the loop's thread at the first SIGINT or SIGTERM.
inline void stopOnSignals(asio::signal_set& signals, std::function<void()> stop) {
  signals.add(SIGINT);
  signals.add(SIGTERM);
  signals.async_wait([stop = std::move(stop)](const asio::error_code& ec, int) {
    if (!ec) stop();
  });
}

}  // namespace zenthor
