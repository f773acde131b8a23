#pragma once
// Zenthor's control API: HTTP/1.1 and JSON on an address of its own, served from a thread
// of its own so that no HTTP client touches the wire service's I/O thread. The OpenAPI
// document docs/zenthor-control.openapi.json defines it (served at /openapi.json);
// docs/zenthor-control.md shows its use.
//
//   zenthor::control::Plane plane;
//   zenthor::Options options;
//   plane.hook(options);                       // staged answers, deciders
//   zenthor::Server server(std::move(options));
//   zenthor::control::ControlServer control(server, plane, {});  // serves at once
//   ...                                        // control goes before server
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "zenthor/control/plane.h"
#include "zenthor/server.h"

namespace zenthor::control {

struct ControlOptions {
  std::string address = "127.0.0.1";
  std::uint16_t port = 0;  // 0 picks a free port; see ControlServer::port()
  // The bearer token every request must carry; empty: none is asked for (loopback only).
  std::string token;
  // A request must arrive whole within this; a connection idle for as long is closed.
  std::chrono::milliseconds deadline{std::chrono::seconds(5)};
};

// Bodies above this get 413.
inline constexpr std::size_t kMaxBody = 64 * 1024;

class ControlServer {
 public:
  // Binds and serves; throws std::system_error when the address cannot be had. `server` and
  // `plane` must outlive it.
  ControlServer(Server& server, Plane& plane, ControlOptions options);
  ~ControlServer();  // answers the journal's work in flight, then stops and joins
  ControlServer(const ControlServer&) = delete;
  ControlServer& operator=(const ControlServer&) = delete;

  std::uint16_t port() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

struct Route {
  const char* method;
  const char* path;  // "/staged/{id}"
};
// Every route the server answers.
std::span<const Route> routes();

// An address of the loopback network (127.0.0.0/8, ::1).
bool isLoopback(const std::string& address);

// The OpenAPI document, built into the program from docs/.
std::string_view openApiDocument();

}  // namespace zenthor::control
