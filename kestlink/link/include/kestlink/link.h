#pragma once
// The client end of the payment link: one TCP connection to the payment service, one
// request/response exchange at a time, under a time limit, cancellable.
//
// Representation: a request and a response are protocol::Fields, field ID -> value, where a
// value is a std::string of Windows-1251 bytes (text fields) or an std::int32_t (integer
// fields); protocol::fieldType(id) tells which. Only the IDs present are sent; the response
// holds exactly the fields the service returned.
//
// Waiting: with a QCoreApplication and on its thread, a wait (connecting, sending,
// receiving) that lasts more than a few milliseconds runs a nested QEventLoop, so the
// program's timers, painting and input go on and a handler may call cancel(); the first
// 5 ms, in which a nearby service has usually answered, it watches the socket alone.
// Elsewhere it is a plain poll(). Either way there is no busy polling.
//
// Not copyable, not movable. Do not destroy a Link while one of its calls is waiting further
// up the same stack (call cancel() or close() instead; they take effect on return).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "kestlink/protocol.h"

namespace kestlink {

// Error codes of the link (above 0; 0 = no error). The service's own codes arrive as it
// sent them in the frame-level field ErrorCode.
enum LinkError : std::int32_t {
  kErrNone = 0,
  kErrBadPort = 1001,          // port text not a number in 1..65535
  kErrResolve = 1002,          // host name does not resolve
  kErrConnect = 1003,          // refused, unreachable, or no answer within the limit
  kErrNotConnected = 1004,     // exchange before any connect()
  kErrConnectionLost = 1005,   // closed or failed while sending or receiving
  kErrTimeout = 1006,          // time limit reached
  kErrMalformedReply = 1007,   // bytes that are not a valid frame, or a wrong kind/sequence
  kErrBusy = 1008,             // exchange() called while another one waits
  kErrBadRequest = 1009,       // request fields this version cannot send (wrong type, unknown ID)
  kErrService = 1010,          // the service answered with an error frame without a code
};

struct Error {
  std::int32_t code = kErrNone;
  std::string text;  // Windows-1251
  explicit operator bool() const { return code != kErrNone; }
};

// What one exchange ended in.
//   status     Status of the response when one arrived (1, 13, 16, 17, 2, ...), otherwise
//              status::kNoConnection (unreachable, lost), status::kUndetermined (time
//              limit, malformed reply) or status::kCancelled. A response without Status
//              gives 0.
//   errorCode  0, or a LinkError, or the service's ErrorCode; errorText (Windows-1251)
//              explains it. Cancel gives status 53 with errorCode 0.
//   response   the fields of the response (empty when none arrived); Status included when
//              the service sent it.
struct Outcome {
  std::int32_t status = protocol::status::kUndetermined;
  std::int32_t errorCode = kErrNone;
  std::string errorText;
  protocol::Fields response;
};

class Link {
 public:
  Link();
  ~Link();
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  // Resolves `host` (name or address) and connects to `port` (decimal text), waiting at most
  // `limit`. Closes an earlier connection first. On failure the error is also kept: a later
  // exchange() then ends in status 34 with it (and retries the connection when the address
  // was valid).
  Error connect(std::string_view host, std::string_view port,
                std::chrono::milliseconds limit = std::chrono::seconds(10));

  // Sends `request` and waits for its response, at most `limit` in all (reconnecting first
  // when an earlier exchange closed the connection). Any exchange that does not end with a
  // complete response closes the connection; on time limit and cancel the service is told
  // with a cancel frame first.
  Outcome exchange(const protocol::Fields& request, std::chrono::milliseconds limit);

  // Makes a waiting exchange() return promptly with status 53. Callable from an event
  // handler running inside the wait, or from any other thread; without a waiting exchange
  // it does nothing.
  void cancel();

  // Closes the connection. Inside a wait (from a handler) it ends the exchange like cancel().
  void close();

  bool connected() const;

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace kestlink
