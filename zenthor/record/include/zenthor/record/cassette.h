#pragma once
// A cassette: what went over the wire between tills and a payment service, as the recording
// proxy saw it (docs/zenthor-record.md). An SQLite file with the journal's conventions: an
// application ID and a schema version in the file, WAL mode, written through commits by a
// thread of its own, readable while it is written.
//
// The file holds events: every frame either side sent, with its bytes, decoded fields, the
// connection and the time; bytes that are no frame; a frame cut short by a close; and the
// closes themselves. Exchanges (a till's request and what the service sent for it) are read
// from the events, so the file keeps exactly what happened, also what fits no exchange.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "kestlink/protocol.h"

namespace zenthor::record {

inline constexpr std::int64_t kApplicationId = 0x5A4E5443;  // "ZNTC"
inline constexpr std::int64_t kCassetteVersion = 1;

// The cassette cannot be made, read or written; the text names the file and the fault.
class CassetteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class Side { Till, Service };  // who sent it
enum class What {
  Frame,    // a whole, valid frame
  Broken,   // bytes that cannot start a frame; the sender's stream is no use after them
  Partial,  // the start of a frame, then the sender closed
  Close,    // the sender closed its end (no bytes)
};

struct Event {
  std::int64_t connection = 0;
  Side side = Side::Till;
  What what = What::Frame;
  std::int64_t time = 0;  // microseconds since the Unix epoch
  std::string bytes;
  kestlink::protocol::Frame frame;  // when What::Frame
  std::string note;                 // why bytes are Broken
};

struct Connection {
  std::int64_t id = 0;
  std::string client;   // address:port of the till
  std::string service;  // host:port it was forwarded to
  std::int64_t opened = 0;
};

// A till's request (or bytes that were no frame) and what the service did until the till's
// next one on that connection.
struct Exchange {
  std::size_t number = 0;  // 1, 2, ... in the order the requests came, over all connections
  const Connection* connection = nullptr;
  Event request;
  std::optional<std::int64_t> cancelled;  // when the till cancelled it
  std::vector<Event> answers;             // the service's frames, broken and partial bytes
  std::optional<std::int64_t> serviceClosed, tillClosed;
  // The service closed first, on its own: a close that answers the till's is no behaviour of
  // the service's, and comes sooner or later depending on when the recording stopped.
  bool serviceHungUp = false;
  std::size_t refersTo = 0;  // a cancel's or refund's original: the exchange whose answer
                             // gave its AuthorizationCode or ReferenceNumber; 0 for none
  bool isRequest() const { return request.what == What::Frame && request.frame.kind == kestlink::protocol::Kind::Request; }
};

struct Recording {
  std::vector<Connection> connections;
  std::vector<Exchange> exchanges;
};

// Reads a cassette, also one that is being written (what is committed so far). Throws
// CassetteError naming the file: missing, no cassette, another version.
Recording readCassette(const std::string& path);

// Pairs the events of each connection into exchanges (readCassette does this).
std::vector<Exchange> exchangesOf(const std::vector<Connection>& connections, const std::vector<Event>& events);

// Writes events on a thread of its own, many per commit, so that the proxy never waits for
// the disk. Everything handed over before the destructor returns is committed.
class CassetteWriter {
 public:
  // Makes `path` a new cassette. Throws CassetteError when the file exists (a recording is
  // never written over) or cannot be made.
  explicit CassetteWriter(const std::string& path);
  ~CassetteWriter();
  CassetteWriter(const CassetteWriter&) = delete;
  CassetteWriter& operator=(const CassetteWriter&) = delete;

  // From any thread. Returns the connection's id.
  std::int64_t open(const std::string& client, const std::string& service, std::int64_t time);
  void add(Event event);
  // Blocks until everything handed over so far is committed.
  void flush();
  // The first failure of the writing thread ("" while all is well); events after it are lost.
  std::string failure() const;

 private:
  struct Store;
  void work();

  std::unique_ptr<Store> store_;
  mutable std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::deque<Connection> connections_;
  std::deque<Event> events_;
  std::int64_t nextConnection_ = 1;
  std::uint64_t handed_ = 0, committed_ = 0;
  bool stopping_ = false;
  std::string failure_;
  std::thread thread_;
};

// Microseconds since the Unix epoch, now.
std::int64_t nowMicros();

}  // namespace zenthor::record
